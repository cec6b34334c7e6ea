#include "portfolio/totleearn.h"

#include "quote/defines.h"
#include "quote/maininfo.h"

#include <limits>

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Hand-edited holdings can be absurd; they must not wrap a total around.
int64_t Mul(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) != (b < 0) ? kMin : kMax;
    return r;
}

int64_t Sub(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? kMax : kMin;
    return r;
}

void Add(int64_t& sum, int64_t v) {
    if (__builtin_add_overflow(sum, v, &sum))
        sum = v < 0 ? kMin : kMax;
}

}  // namespace

void TPortfolioSums::AddRow(int64_t costMilli, int64_t priceMilli, int64_t prevCloseMilli,
                            int64_t count, int64_t gainMilli) {
    Add(totalCost_, Mul(costMilli, count));
    Add(marketValue_, Mul(priceMilli, count));
    Add(dayChange_, DayChangeOf(priceMilli, prevCloseMilli, count));
    Add(totalGain_, gainMilli);
}

int64_t TPortfolioSums::DayChangeOf(int64_t priceMilli, int64_t prevCloseMilli, int64_t count) {
    return Mul(Sub(priceMilli, prevCloseMilli), count);
}

void TPortfolioSums::AddRecord(const TMainInfo& record) {
    int64_t priceMilli = 0;
    int64_t prevCloseMilli = 0;
    record.Read([&](const TQuoteData& q) {
        priceMilli = q.PriceMilli;
        prevCloseMilli = PriceToMilli(q.PrevClose);
    });
    AddRow(record.CostMilli, priceMilli, prevCloseMilli, record.Count, record.GainMilli);
}

TTotleEarn TPortfolioSums::Totals() const {
    TTotleEarn t;
    t.TotalAmount = FormatThousands(totalCost_ / 1000.0, 0);
    t.MarketValue = FormatThousands(marketValue_ / 1000.0, 0);
    t.DayChange = FormatThousands(dayChange_ / 1000.0, 2);
    t.TotalGain = FormatThousands(totalGain_ / 1000.0, 0);
    if (totalCost_ != 0) {
        // In hundredths of a percent, cut toward zero before it is printed.
        const __int128 basisPoints = static_cast<__int128>(totalGain_) * 10000 / totalCost_;
        t.GainRate = FormatFixed(static_cast<double>(basisPoints) * 0.01, 2) + "%";
    }
    return t;
}

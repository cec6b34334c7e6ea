#include "portfolio/gains.h"

#include "store/recordstore.h"

#include "portfolio/calcgain.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/marketrules.h"
#include "quote/recordlists.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

namespace {

const std::string kNone = "-";

// Thousandths of a calculator result, cut toward zero. Absurd holdings can
// make the float huge or infinite; the integer then stops at its limits.
// Through the decimal the float stands for: 4.78f times 1000 is 4779.9997
// and would be cut to 4779.
int64_t TruncMilli(float value) {
    if (std::isnan(value))
        return 0;
    if (static_cast<double>(value) * 1000 >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (static_cast<double>(value) * 1000 <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return MilliFromFloat(value);
}

void ClearGains(TMainInfo& record) {
    record.GainMilli = 0;
    record.GainPctMilli = 0;
    record.GainText = kNone;
    record.GainPctText = kNone;
    record.TodayGainText = kNone;
}

}  // namespace

void ApplyRowGains(TMainInfo& record, const TCalcGain& calculator, TPortfolioSums& sums) {
    if (record.Code == kSeparatorCode)
        return;
    std::string name;
    std::string prevClose;
    int64_t priceMilli = 0;
    record.Read([&](const TQuoteData& q) {
        name = q.Name;
        prevClose = q.PrevClose.Str();
        priceMilli = q.PriceMilli;
    });

    LimitPrices(record.Code, name, prevClose, record.LimitDownText, record.LimitUpText);

    if (priceMilli == 0) {
        ClearGains(record);
        return;
    }
    const int64_t prevCloseMilli = PriceToMilli(prevClose);
    if (record.CostMilli == 0 || record.Count == 0) {
        // Shares known by their count alone still make up the portfolio's
        // value and day change; only a gain needs the cost.
        ClearGains(record);
        sums.AddRow(record.CostMilli, priceMilli, prevCloseMilli, record.Count, 0);
        return;
    }
    const int64_t dayMilli = TPortfolioSums::DayChangeOf(priceMilli, prevCloseMilli, record.Count);
    record.TodayGainText = FormatFixed(static_cast<double>(dayMilli) / 1000, 2);

    // The calculator counts shares in 32 bits; a count beyond that has no
    // gain it could work out.
    if (record.Count >= INT32_MIN && record.Count <= INT32_MAX) {
        float gain = 0;
        float gainPct = 0;
        calculator.HoldingGain(record.Code,
                               static_cast<float>(static_cast<double>(record.CostMilli) / 1000),
                               static_cast<float>(static_cast<double>(priceMilli) / 1000),
                               static_cast<int32_t>(record.Count), gain, gainPct);
        record.GainMilli = TruncMilli(gain);
        record.GainPctMilli = TruncMilli(gainPct);
        record.GainText = FormatThousands(gain, 0);
        record.GainPctText = FormatFixed(gainPct, 2) + "%";
    } else {
        record.GainMilli = 0;
        record.GainPctMilli = 0;
        record.GainText = kNone;
        record.GainPctText = kNone;
    }
    sums.AddRow(record.CostMilli, priceMilli, prevCloseMilli, record.Count, record.GainMilli);
}

TTotleEarn ApplyGains(const TRecordLists& lists, const TCalcGain& calculator) {
    TPortfolioSums sums;
    std::lock_guard<std::recursive_mutex> lock(lists.ListLock());
    for (const auto& record : lists.StockRecords())
        ApplyRowGains(*record, calculator, sums);
    return sums.Totals();
}

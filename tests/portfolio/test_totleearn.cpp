#include "portfolio/totleearn.h"

#include "quote/defines.h"
#include "quote/maininfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TMainInfo> Row(const std::string& code, int64_t costMilli, int64_t count,
                               const std::string& price, const std::string& prevClose,
                               int64_t gainMilli) {
    auto r = std::make_unique<TMainInfo>();
    r->Code = code;
    r->CostMilli = costMilli;
    r->Count = count;
    r->GainMilli = gainMilli;
    r->Update([&](TQuoteData& q) {
        q.Price = price;
        q.PriceMilli = PriceToMilli(price);
        q.PrevClose = prevClose;
    });
    return r;
}

TEST(TotleEarnTest, SumsHoldingsAndSkipsSeparatorsAndEmptyRows) {
    std::vector<std::unique_ptr<TMainInfo>> rows;
    rows.push_back(Row("600000", 10000, 10000, "11.000", "10.500", 9'770'000));
    rows.push_back(Row(kSeparatorCode, 0, 0, "", "", 0));
    // Watched without a holding: the quote moves, the totals do not.
    rows.push_back(Row("000002", 0, 0, "8.20", "7.90", 0));
    rows.push_back(Row("000001", 5500, 200, "5.00", "5.20", -1'200'000));

    TPortfolioSums sums;
    for (const auto& r : rows)
        sums.AddRecord(*r);
    EXPECT_EQ(sums.TotalCost(), 101'100'000);
    EXPECT_EQ(sums.MarketValue(), 111'000'000);
    EXPECT_EQ(sums.DayChange(), 4'960'000);
    EXPECT_EQ(sums.TotalGain(), 8'570'000);

    const TTotleEarn t = sums.Totals();
    EXPECT_EQ(t.TotalAmount, "101,100");
    EXPECT_EQ(t.MarketValue, "111,000");
    EXPECT_EQ(t.DayChange, "4,960.00");
    EXPECT_EQ(t.TotalGain, "8,570");
    // 847.67 hundredths of a percent, cut to 847.
    EXPECT_EQ(t.GainRate, "8.47%");
}

TEST(TotleEarnTest, GainRateIsCutToHundredthsOfAPercent) {
    struct Case {
        int64_t Gain;
        const char* Rate;
        const char* Total;
    };
    for (const Case& c : {Case{1'234'567, "12.34%", "1,235"}, Case{-1'234'567, "-12.34%", "-1,235"},
                          Case{999, "0.00%", "1"}}) {
        TPortfolioSums sums;
        sums.AddRow(10'000, 10'000, 10'000, 1000, c.Gain);  // cost 10000 yuan
        const TTotleEarn t = sums.Totals();
        EXPECT_EQ(t.GainRate, c.Rate) << c.Gain;
        EXPECT_EQ(t.TotalGain, c.Total) << c.Gain;
        EXPECT_EQ(t.DayChange, "0.00");
    }
}

TEST(TotleEarnTest, WithoutAnyHoldingTheRateIsEmpty) {
    TPortfolioSums sums;
    sums.AddRow(0, 12'340, 12'000, 0, 0);
    const TTotleEarn t = sums.Totals();
    EXPECT_EQ(t.GainRate, "");
    EXPECT_EQ(t.TotalAmount, "0");
    EXPECT_EQ(t.MarketValue, "0");
    EXPECT_EQ(t.DayChange, "0.00");
    EXPECT_EQ(t.TotalGain, "0");
}

TEST(TotleEarnTest, AbsurdHoldingsStopAtTheLimitInsteadOfWrapping) {
    TPortfolioSums sums;
    constexpr int64_t big = std::numeric_limits<int64_t>::max() / 2;
    sums.AddRow(big, big, 0, 4, 0);
    sums.AddRow(big, big, 0, 4, 0);
    EXPECT_EQ(sums.TotalCost(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(sums.DayChange(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(sums.MarketValue(), std::numeric_limits<int64_t>::max());
}

}  // namespace

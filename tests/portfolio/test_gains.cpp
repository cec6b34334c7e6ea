#include "portfolio/gains.h"

#include "portfolio/calcgain.h"
#include "portfolio/feeparams.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

struct TRowCase {
    const char* Label;
    // The record as the loader and the parser leave it.
    const char* Code;
    const char* Name;
    const char* Price;  // also PriceMilli; "" leaves PriceMilli 0 (not priced yet)
    const char* PrevClose;
    int64_t CostMilli;
    int64_t Count;
    // What the refresh's gain step makes of it.
    const char* LimitUp;
    const char* LimitDown;
    const char* TodayGain;
    const char* Gain;
    const char* GainPct;
    int64_t GainMilli;
    int64_t GainPctMilli;
};

std::unique_ptr<TMainInfo> Record(const TRowCase& c) {
    auto r = std::make_unique<TMainInfo>();
    r->Code = c.Code;
    r->CostMilli = c.CostMilli;
    r->Count = c.Count;
    // What a previous refresh left behind must not survive this one.
    r->GainText = r->GainPctText = r->TodayGainText = "stale";
    r->GainMilli = r->GainPctMilli = 77;
    r->Update([&](TQuoteData& q) {
        q.Name = c.Name;
        q.Price = c.Price;
        q.PriceMilli = PriceToMilli(c.Price);
        q.PrevClose = c.PrevClose;
    });
    return r;
}

// Default fees: stamp 1 per mille on sales, commission 1 per mille (at
// least 5), Shanghai transfer 1 per thousand shares (at least 1).
const TRowCase kRows[] = {
    // 11000 - 10031 - (11 stamp + 11 commission + 1 transfer) = 946.
    {"ShanghaiHolding", "600000", "浦发银行", "11.00", "10.50", 10031, 1000, "11.55", "9.45",
     "500.00", "946", "9.43%", 946000, 9430},
    {"NoHolding", "000002", "万科Ａ", "8.20", "7.90", 0, 0, "8.69", "7.11", "-", "-", "-", 0, 0},
    {"CostWithoutShares", "000002", "万科Ａ", "8.20", "7.90", 8000, 0, "8.69", "7.11", "-", "-",
     "-", 0, 0},
    // Main-board risk-warning names: 10 % since 2025-07-07 (5 % before).
    {"StNameOnTheMainBoardHasTenPerCentLimits", "600001", "ST邯钢", "10.00", "10.00", 10000, 100,
     "11.00", "9.00", "0.00",
     // 1000 - 1000 - (1 + 5 + 1). The percentage is a float, the one
     // nearest -0.7 (-0.69999999): its thousandths come from the decimal
     // it stands for, -700, not from cutting -699.99.
     "-7", "-0.70%", -7000, -700},
    // No limits and no transfer fee: 64000 - 60000 - (64 + 64) = 3872.
    {"HongKong", "00700", "腾讯控股", "320.000", "318.000", 300000, 200, "-", "-", "400.00",
     "3,872", "6.45%", 3872000, 6453},
    // The parser shows the previous close as the price of a stock not
    // traded today: no day change, the gain at that price.
    {"NotTradedToday", "000001", "平安银行", "10.00", "10.00", 9000, 1000, "11.00", "9.00", "0.00",
     "980", "10.89%", 980000, 10888},
    // Shares entered without a cost: no gain of its own, but the shares
    // are worth something and moved today (see ListsAndTotals).
    {"SharesWithoutCost", "600036", "招商银行", "15.60", "15.20", 0, 500, "16.72", "13.68", "-",
     "-", "-", 0, 0},
    // Not priced yet (no reply so far): no loss of the whole holding.
    {"NotPricedYet", "600000", "浦发银行", "", "10.50", 10031, 1000, "11.55", "9.45", "-", "-", "-",
     0, 0},
    // A day change beyond the 32-bit range of thousandths.
    {"LargeHolding", "000001", "平安银行", "11.00", "10.00", 10000, 5000000, "11.00", "9.00",
     "5000000.00",
     // 55,000,000 - 50,000,000 - 2 x 55,000; 9.78 as a float is 9.7799997,
     // which stands for 9.78.
     "4,890,000", "9.78%", 4890000000, 9780},
};

class GainsTest : public ::testing::Test {
protected:
    std::unique_ptr<TCalcGain> calc_ = MakeCalcGain(TFeeParams());
};

TEST_F(GainsTest, RowFigures) {
    for (const TRowCase& c : kRows) {
        SCOPED_TRACE(c.Label);
        const auto r = Record(c);
        TPortfolioSums sums;
        ApplyRowGains(*r, *calc_, sums);
        EXPECT_EQ(r->LimitUpText, c.LimitUp);
        EXPECT_EQ(r->LimitDownText, c.LimitDown);
        EXPECT_EQ(r->TodayGainText, c.TodayGain);
        EXPECT_EQ(r->GainText, c.Gain);
        EXPECT_EQ(r->GainPctText, c.GainPct);
        EXPECT_EQ(r->GainMilli, c.GainMilli);
        EXPECT_EQ(r->GainPctMilli, c.GainPctMilli);
        // Every priced row with shares enters the value and the day change.
        const bool priced = *c.Price != '\0';
        EXPECT_EQ(sums.TotalCost(), priced ? c.CostMilli * c.Count : 0);
        EXPECT_EQ(sums.MarketValue(), priced ? PriceToMilli(c.Price) * c.Count : 0);
        EXPECT_EQ(sums.TotalGain(), c.GainMilli);
    }
}

TEST_F(GainsTest, SeparatorIsLeftAlone) {
    auto r = std::make_unique<TMainInfo>();
    r->Code = kSeparatorCode;
    r->GainText = "";
    r->CostMilli = 1000;  // nonsense a hand-edited store could hold
    r->Count = 100;
    r->Update([](TQuoteData& q) {
        q.PriceMilli = 5000;
        q.PrevClose = "4.00";
    });
    TPortfolioSums sums;
    ApplyRowGains(*r, *calc_, sums);
    EXPECT_EQ(r->GainText, "");
    EXPECT_EQ(r->LimitUpText, "");
    EXPECT_EQ(sums.TotalCost(), 0);
    EXPECT_EQ(sums.MarketValue(), 0);
}

TEST_F(GainsTest, ListsAndTotals) {
    TRecordLists lists;
    lists.AppendStock(Record(kRows[0]));  // 600000
    auto separator = std::make_unique<TMainInfo>();
    separator->Code = kSeparatorCode;
    lists.AppendStock(std::move(separator));
    lists.AppendStock(Record(kRows[1]));  // no holding
    lists.AppendStock(Record(kRows[4]));  // Hong Kong
    TRowCase unpriced = kRows[7];
    unpriced.Code = "600016";
    lists.AppendStock(Record(unpriced));
    lists.AppendStock(Record(kRows[6]));  // 500 shares, no cost

    const TTotleEarn t = ApplyGains(lists, *calc_);
    // Cost 10031 + 60000, value 11000 + 64000 + 7800, day 500 + 400 + 200,
    // gain 946 + 3872: the shares without a cost count in the value and
    // the day change, not in the cost or the gain.
    EXPECT_EQ(t.TotalAmount, "70,031");
    EXPECT_EQ(t.MarketValue, "82,800");
    EXPECT_EQ(t.DayChange, "1,100.00");
    EXPECT_EQ(t.TotalGain, "4,818");
    EXPECT_EQ(t.GainRate, "6.87%");  // 687.98 hundredths of a percent, cut
    EXPECT_EQ(lists.Stock(0)->GainText, "946");
    EXPECT_EQ(lists.Stock(3)->GainText, "3,872");
    EXPECT_EQ(lists.Stock(4)->GainText, "-");
    EXPECT_EQ(lists.Stock(5)->GainText, "-");

    TRecordLists none;
    none.AppendStock(Record(kRows[1]));
    const TTotleEarn empty = ApplyGains(none, *calc_);
    EXPECT_EQ(empty.GainRate, "");
    EXPECT_EQ(empty.TotalGain, "0");
    EXPECT_EQ(empty.DayChange, "0.00");
}

TEST_F(GainsTest, FeesOfTheCalculatorInForce) {
    // Without fees the gain is the plain price difference.
    TFeeParams free;
    free.StampPerMille = free.CommissionPerMille = free.CommissionMin = 0;
    free.TransferPerThousand = free.TransferMin = 0;
    const auto calc = MakeCalcGain(free);
    const auto r = Record(kRows[0]);
    TPortfolioSums sums;
    ApplyRowGains(*r, *calc, sums);
    EXPECT_EQ(r->GainText, "969");
    EXPECT_EQ(r->GainMilli, 969000);
}

}  // namespace

#include "portfolio/calcgain.h"
#include "portfolio/feeparams.h"

#include "quote/defines.h"

#include <gtest/gtest.h>

#include <QDate>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string F3(float v) {
    return FormatFixed(v, 3);
}
std::string F2(float v) {
    return FormatFixed(v, 2);
}

struct TTradeStep {
    bool Sell;
    std::string Code;
    float Price;
    int32_t Count;
};

struct TFeeCase {
    const char* Name;
    TFeeParams Fees;
    std::vector<TTradeStep> Trades;
    // Holding after the last trade.
    int32_t Count;
    const char* TradePrice;
    const char* CostPrice;
    const char* Breakeven;
    // Fees of the last trade: stamp, commission, transfer, total, net.
    std::vector<std::string> LastFees;
};

TFeeParams Fees(bool oneWay, float other = 0) {
    TFeeParams p;
    p.OneWay = oneWay;
    p.OtherFee = other;
    return p;
}

const TFeeParams kDefault;
// A new store's fees: stamp 0.5 per mille on sells, commission 0.25 per
// mille at least 5 yuan, transfer 0.01 per mille of the amount.
const TFeeParams kToday = FeesInForce(QDate(2026, 3, 2));

TFeeParams TodayWithTransferMin(float min) {
    TFeeParams p = kToday;
    p.TransferMin = min;
    return p;
}

const std::vector<TFeeCase> kFeeCases = {
    {"FirstBuyShanghaiPaysBothMinimums",
     kDefault,
     {{false, "600000", 10.00f, 100}},
     100,
     "10.000",
     "10.060",
     "10.130",
     {"0.00", "5.00", "1.00", "6.00", "1006.00"}},
    {"FirstBuyShenzhenPaysNoTransferFee",
     kDefault,
     {{false, "000001", 10.00f, 100}},
     100,
     "10.000",
     "10.050",
     "10.110",
     {"0.00", "5.00", "0.00", "5.00", "1005.00"}},
    {"FirstBuyOfAThousand",
     kDefault,
     {{false, "600000", 10.00f, 1000}},
     1000,
     "10.000",
     "10.011",
     "10.032",
     {"0.00", "10.00", "1.00", "11.00", "10011.00"}},
    {"RepeatedBuyMergesCostAndTakesSaleFeesOnTheWhole",
     kDefault,
     {{false, "600000", 10.00f, 1000}, {false, "600000", 12.00f, 1000}},
     2000,
     "11.000",
     "11.012",
     "11.045",
     {"0.00", "12.00", "1.00", "13.00", "12013.00"}},
    {"PartialSellLowersCostByTheNetProceeds",
     kDefault,
     {{false, "600000", 10.00f, 1000}, {true, "600000", 11.00f, 400}},
     600,
     "9.333",
     "9.369",
     "9.399",
     {"4.40", "5.00", "1.00", "10.40", "4389.60"}},
    {"SellOfTheWholeHoldingZeroesIt",
     kDefault,
     {{false, "600000", 10.00f, 1000}, {true, "600000", 11.00f, 1000}},
     0,
     "0.000",
     "0.000",
     "0.000",
     {"11.00", "11.00", "1.00", "23.00", "10977.00"}},
    {"TwoWayChargingTaxesTheBuy",
     Fees(false),
     {{false, "600000", 10.00f, 1000}},
     1000,
     "10.000",
     "10.021",
     "10.052",
     {"10.00", "10.00", "1.00", "21.00", "10021.00"}},
    {"OtherFeeIsAddedToEveryTrade",
     Fees(true, 2),
     {{false, "000001", 10.00f, 100}},
     100,
     "10.000",
     "10.070",
     "10.150",
     {"0.00", "5.00", "0.00", "7.00", "1007.00"}},
    {"TodayShanghaiPaysTransferOnTheAmount",
     kToday,
     {{false, "600000", 10.00f, 1000}},
     1000,
     "10.000",
     "10.005",
     "10.020",
     {"0.00", "5.00", "0.10", "5.10", "10005.10"}},
    {"TodayShenzhenPaysItToo",
     kToday,
     {{false, "000001", 10.00f, 1000}},
     1000,
     "10.000",
     "10.005",
     "10.020",
     {"0.00", "5.00", "0.10", "5.10", "10005.10"}},
    {"TodayBeijingPaysNoTransferFee",
     kToday,
     {{false, "430047", 10.00f, 1000}},
     1000,
     "10.000",
     "10.005",
     "10.020",
     {"0.00", "5.00", "0.00", "5.00", "10005.00"}},
    {"TodayPartialSellPaysHalfTheOldStampTax",
     kToday,
     {{false, "600000", 10.00f, 1000}, {true, "600000", 11.00f, 400}},
     600,
     "9.333",
     "9.354",
     "9.377",
     {"2.20", "5.00", "0.04", "7.24", "4392.76"}},
    {"TransferOnTheAmountStillHasItsMinimum",
     TodayWithTransferMin(1),
     {{false, "000001", 10.00f, 100}},
     100,
     "10.000",
     "10.060",
     "10.130",
     {"0.00", "5.00", "1.00", "6.00", "1006.00"}},
    {"BuyAfterSellingOutIsARepeatedBuyOfNothing",
     kDefault,
     {{false, "600000", 10.00f, 1000},
      {true, "600000", 11.00f, 1000},
      {false, "600000", 12.00f, 1000}},
     1000,
     "12.000",
     "12.013",
     "12.048",
     {"0.00", "12.00", "1.00", "13.00", "12013.00"}},
};

void PrintTo(const TFeeCase& c, std::ostream* out) {
    *out << c.Name;
}

class FeeTable : public ::testing::TestWithParam<TFeeCase> {};

TEST_P(FeeTable, HoldingAndFeesComeOutAsShown) {
    const TFeeCase& c = GetParam();
    auto calc = MakeCalcGain(c.Fees);
    TTradeFees fees;
    for (const TTradeStep& t : c.Trades)
        calc->Trade(t.Sell, t.Code, t.Price, t.Count, fees);
    EXPECT_EQ(calc->Count(), c.Count);
    EXPECT_EQ(F3(calc->TradePrice()), c.TradePrice);
    EXPECT_EQ(F3(calc->CostPrice()), c.CostPrice);
    EXPECT_EQ(F3(calc->BreakevenPrice()), c.Breakeven);
    EXPECT_EQ(calc->Code(), c.Trades.back().Code);
    const std::vector<std::string> got = {F2(fees.StampTax), F2(fees.Commission),
                                          F2(fees.TransferFee), F2(fees.TotalFee),
                                          F2(fees.NetAmount)};
    EXPECT_EQ(got, c.LastFees);
}

INSTANTIATE_TEST_SUITE_P(Examples, FeeTable, ::testing::ValuesIn(kFeeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

std::string Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

TEST(CalcGainTest, FailedSellsKeepTheHolding) {
    auto calc = MakeCalcGain(kDefault);
    calc->Trade(false, "600000", 10.00f, 1000);
    calc->Trade(true, "600000", 11.00f, 400);

    EXPECT_EQ(Raised([&] { calc->Trade(true, "600000", 11.00f, 1000); }),
              "欲卖出的股票数1000大于拥有的股票数600。");
    EXPECT_EQ(Raised([&] { calc->Trade(true, "000001", 11.00f, 100); }),
              "企图在 600000 股票中卖出 000001。");
    EXPECT_EQ(calc->Count(), 600);
    EXPECT_EQ(F3(calc->CostPrice()), "9.369");
    EXPECT_EQ(F3(calc->BreakevenPrice()), "9.399");
    EXPECT_EQ(F3(calc->TradePrice()), "9.333");

    calc->Reset();
    EXPECT_EQ(Raised([&] { calc->Trade(true, "600000", 11.00f, 100); }),
              "企图在  股票中卖出 600000。");
}

TEST(CalcGainTest, TradesThatAreNoTradeChangeNothing) {
    auto calc = MakeCalcGain(kDefault);
    TTradeFees fees;
    calc->Trade(false, "600000", 10.00f, 100, fees);
    const TTradeFees before = fees;
    calc->Trade(false, "", 10.00f, 100, fees);
    calc->Trade(false, "600000", 0.0f, 100, fees);
    calc->Trade(false, "600000", 10.00f, 0, fees);
    // Not typeable, but a stored holding can say so.
    calc->Trade(false, "600000", -10.00f, 100, fees);
    calc->Trade(true, "600000", 10.00f, -100, fees);
    EXPECT_EQ(calc->Count(), 100);
    EXPECT_EQ(F3(calc->CostPrice()), "10.060");
    EXPECT_EQ(fees.NetAmount, before.NetAmount);
    EXPECT_EQ(fees.Commission, before.Commission);
}

TEST(CalcGainTest, RepeatedBuyBeyondTheShareRangeIsRefused) {
    auto calc = MakeCalcGain(kDefault);
    calc->Trade(false, "000001", 1.00f, 2'000'000'000);
    EXPECT_FALSE(Raised([&] { calc->Trade(false, "000001", 1.00f, 2'000'000'000); }).empty());
    EXPECT_EQ(calc->Count(), 2'000'000'000);
}

TEST(CalcGainTest, HoldingGainDeductsTheWholeSaleFee) {
    auto calc = MakeCalcGain(kDefault);
    calc->Trade(false, "600000", 10.00f, 100);
    float gain = 0;
    float pct = 0;
    calc->HoldingGain("600000", 10.031f, 11.00f, 1000, gain, pct);
    EXPECT_EQ(FormatThousands(gain, 0), "946");
    EXPECT_EQ(F2(pct), "9.43");
    // Stamp tax is charged even with one-way charging; no transfer fee here.
    calc->HoldingGain("000001", 10.031f, 11.00f, 1000, gain, pct);
    EXPECT_EQ(FormatThousands(gain, 0), "947");
    // The holding is not touched.
    EXPECT_EQ(calc->Count(), 100);
    EXPECT_EQ(calc->Code(), "600000");

    calc->HoldingGain("600000", 0.0f, 11.00f, 1000, gain, pct);
    EXPECT_EQ(pct, 0.0f);
}

TEST(CalcGainTest, BreakevenFromCostTakesTheFeeOnTheCost) {
    auto calc = MakeCalcGain(kDefault);
    // 1005 + (1.005 stamp + 5 commission) = 1011.005 over 100 shares.
    EXPECT_EQ(F3(calc->BreakevenFromCost("000001", 10.05f, 100)), "10.120");
    EXPECT_EQ(F3(calc->BreakevenFromCost("600000", 10.05f, 100)), "10.130");
    EXPECT_EQ(calc->BreakevenFromCost("600000", 10.05f, 0), 0.0f);
    EXPECT_TRUE(calc->Code().empty());
}

}  // namespace

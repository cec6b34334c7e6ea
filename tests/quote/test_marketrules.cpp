#include "quote/marketrules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const QDate kToday(2026, 3, 2);

}  // namespace

TEST(LimitPrices, OneRowPerBoardAndRiskWarning) {
    const struct {
        const char* code;
        const char* name;
        const char* prev;
        const char* down;
        const char* up;
    } cases[] = {
        {"600000", "浦发银行", "10.00", "9.00", "11.00"},
        {"600000", "浦发银行", "7.33", "6.60", "8.06"},
        {"600604", "*ST某某", "5.00", "4.50", "5.50"},  // main board ST: 10 % since 2025-07
        {"000613", "ST某某", "5.00", "4.50", "5.50"},
        {"300750", "宁德时代", "200.00", "160.00", "240.00"},
        {"301001", "ST创业", "10.00", "8.00", "12.00"},  // ChiNext ST too
        {"688981", "中芯国际", "50.00", "40.00", "60.00"},
        {"689009", "*ST科创", "10.00", "8.00", "12.00"},
        {"430047", "诺思兰德", "10.00", "7.00", "13.00"},
        {"830799", "艾融软件", "10.00", "7.00", "13.00"},
        {"920002", "万达轴承", "10.00", "7.00", "13.00"},
        {"510300", "沪深300ETF", "3.912", "3.521", "4.303"},
        {"159915", "创业板ETF", "0.600", "0.540", "0.660"},
        {"161725", "白酒LOF", "1.234", "1.111", "1.357"},
        {"900901", "某B股", "0.583", "0.525", "0.641"},
        {"200002", "万科B", "5.00", "4.50", "5.50"},
        {"123456", "某转债", "100.00", "90.00", "110.00"},  // unknown board: main board's
        {"399001", "深证成指", "10.00", "9.00", "11.00"},
    };
    for (const auto& c : cases) {
        std::string down, up;
        EXPECT_TRUE(LimitPrices(c.code, c.name, c.prev, down, up, kToday)) << c.code;
        EXPECT_EQ(down, c.down) << c.code;
        EXPECT_EQ(up, c.up) << c.code;
    }

    const struct {
        const char* code;
        const char* name;
        std::string prev;
    } none[] = {
        {"030001", "某权证", "1.00"},
        {"580001", "某权证", "1.00"},
        {"N00001", "某新股", "10.00"},
        {"603999", "N某新股", "10.00"},  // first day of a listing
        {"600000", "浦发银行", "0.00"},
        {"600000", "", "10.00"},
        {"00700", "腾讯控股", "300.0"},
        {"sh000001", "上证指数", "3000.00"},
        // Limits too large for whole units in 64 bits: no real close.
        {"600000", "浦发银行", "100000000000000000"},
        {"510300", "沪深300ETF", "1000000000000000"},
        {"600000", "浦发银行", "1" + std::string(400, '0')},
    };
    for (const auto& c : none) {
        std::string down = "x", up = "x";
        EXPECT_FALSE(LimitPrices(c.code, c.name, c.prev, down, up, kToday)) << c.code << c.prev;
        EXPECT_EQ(up, "-");
        EXPECT_EQ(down, "-");
    }
}

TEST(LimitPrices, RatesFollowTheDayTheyTookEffect) {
    const struct {
        const char* code;
        const char* name;
        QDate day;
        int percent;
    } cases[] = {
        {"600604", "*ST某某", QDate(2025, 7, 4), 5},
        {"600604", "*ST某某", QDate(2025, 7, 7), 10},
        {"300750", "宁德时代", QDate(2020, 8, 21), 10},
        {"300750", "宁德时代", QDate(2020, 8, 24), 20},
        {"300001", "ST特锐", QDate(2020, 8, 21), 5},
        {"300001", "ST特锐", QDate(2020, 8, 24), 20},
        {"688981", "中芯国际", QDate(2019, 7, 22), 20},
        {"920002", "万达轴承", QDate(2026, 1, 5), 30},
        // Before a board's first row, its earliest rate.
        {"688981", "中芯国际", QDate(2010, 1, 4), 20},
    };
    for (const auto& c : cases) {
        const bool st = std::string(c.name).find("ST") != std::string::npos;
        EXPECT_EQ(LimitPercent(BoardOf(c.code), st, c.day), c.percent)
            << c.code << " " << c.day.toString(Qt::ISODate).toStdString();
    }
    std::string down, up;
    ASSERT_TRUE(LimitPrices("000001", "*ST平安", "10.00", down, up, QDate(2024, 6, 3)));
    EXPECT_EQ(down, "9.50");
    EXPECT_EQ(up, "10.50");
}

TEST(PriceDecimals, FundsAndShanghaiBSharesHaveThree) {
    for (const char* code : {"510300", "159915", "161725", "184688", "500001", "588000", "900901"})
        EXPECT_EQ(PriceDecimals(code), 3) << code;
    for (const char* code : {"600000", "000001", "300750", "688981", "920002", "200002", "00700"})
        EXPECT_EQ(PriceDecimals(code), 2) << code;
}

namespace {

std::string UnitsText(int64_t units, int decimals) {
    char text[32];
    const int64_t scale = decimals == 3 ? 1000 : 100;
    std::snprintf(text, sizeof text, "%lld.%0*lld", static_cast<long long>(units / scale), decimals,
                  static_cast<long long>(units % scale));
    return text;
}

}  // namespace

TEST(LimitPrices, RoundHalfUpToThePriceUnit) {
    // Closes whose limits fall on a half unit, where binary arithmetic puts
    // a limit a cent off.
    const struct {
        const char* prev;
        const char* down;
        const char* up;
    } examples[] = {
        {"10.25", "9.23", "11.28"}, {"13.25", "11.93", "14.58"}, {"2.05", "1.85", "2.26"},
        {"0.45", "0.41", "0.50"},   {"4.45", "4.01", "4.90"},    {"0.65", "0.59", "0.72"},
        {"8.65", "7.79", "9.52"},   {"10.00", "9.00", "11.00"},
    };
    for (const auto& e : examples) {
        std::string down, up;
        ASSERT_TRUE(LimitPrices("600000", "浦发银行", e.prev, down, up, kToday)) << e.prev;
        EXPECT_EQ(down, e.down) << e.prev;
        EXPECT_EQ(up, e.up) << e.prev;
    }

    // Every close up to 500.00 (funds: 50.000) on each board's rate.
    const struct {
        const char* code;
        const char* name;
        QDate day;
        int percent;
        int decimals;
    } boards[] = {
        {"600000", "浦发银行", kToday, 10, 2},   {"600604", "*ST某某", QDate(2024, 1, 2), 5, 2},
        {"300750", "宁德时代", kToday, 20, 2},   {"920002", "万达轴承", kToday, 30, 2},
        {"510300", "沪深300ETF", kToday, 10, 3},
    };
    std::vector<std::string> wrong;
    for (const auto& b : boards) {
        // Whole units times (100 +- percent), half a hundred up, in hundreds.
        const auto exact = [&](int64_t units, int sign) {
            return (units * (100 + sign * b.percent) + 50) / 100;
        };
        for (int64_t units = 1; units <= 50000; ++units) {
            const std::string prev = UnitsText(units, b.decimals);
            std::string down, up;
            if (!LimitPrices(b.code, b.name, prev, down, up, b.day) ||
                down != UnitsText(exact(units, -1), b.decimals) ||
                up != UnitsText(exact(units, +1), b.decimals))
                wrong.push_back(std::string(b.code) + " " + prev + ": " + down + " " + up);
        }
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " closes, first " << wrong.front();
}

#include "quote/defines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

TEST(PriceToMilli, CutsExtraDecimalsAndReadsTolerantly) {
    const struct {
        const char* text;
        int64_t milli;
    } cases[] = {
        {"8.5", 8500},
        {"12.3456", 12345},
        {".5", 500},
        {"7.", 7000},
        {"15", 15000},
        {"", 0},
        {"abc", 0},
        {"-0.05", -50},
        {"3.1415", 3141},
        {"0", 0},
        {"0.00", 0},
        {"10.060", 10060},
        {"1.2.3", 0},
        {"12a", 0},
        {"+2.5", 2500},
        {"99999999999999999999", 0},  // does not fit: unreadable, not wrapped
        {"1.23a", 0},
        {"1.23456789", 1234},
        {"123456789012345", 123456789012345000},
        {"9223372036854775", 9223372036854775000},
        {"9223372036854776", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PriceToMilli(c.text), c.milli) << c.text;
}

TEST(TradingHours, BoundariesOfBothMarkets) {
    const struct {
        int h, m, s;
        bool preOpen, trading, hk;
    } cases[] = {
        {9, 14, 59, false, false, false}, {9, 15, 0, true, false, false},
        {9, 29, 59, true, false, false},  {9, 30, 0, false, true, true},
        {9, 30, 40, false, true, true},   {11, 30, 59, false, true, true},
        {11, 31, 0, false, false, true},  {12, 0, 59, false, false, true},
        {12, 1, 0, false, false, false},  {12, 59, 59, false, false, false},
        {13, 0, 0, false, true, true},    {13, 10, 0, false, true, true},
        {13, 30, 0, false, true, true},   {15, 0, 59, false, true, true},
        {15, 1, 0, false, false, true},   {16, 0, 59, false, false, true},
        {16, 1, 0, false, false, false},
    };
    for (const auto& c : cases) {
        const QTime t(c.h, c.m, c.s);
        SCOPED_TRACE(t.toString().toStdString());
        EXPECT_EQ(IsPreOpen(t), c.preOpen);
        EXPECT_EQ(IsTradingTime(t), c.trading);
        EXPECT_EQ(IsHKTradingTime(t), c.hk);
    }
    EXPECT_EQ(MinuteOfDay(QTime(9, 30, 59)), 570);

    // Hong Kong's closing auction belongs to the 16:00 minute.
    EXPECT_EQ(HKSeriesMinute(790), 790);
    EXPECT_EQ(HKSeriesMinute(960), 960);
    EXPECT_EQ(HKSeriesMinute(965), 960);
    EXPECT_EQ(HKSeriesMinute(970), 960);
    EXPECT_EQ(HKSeriesMinute(971), -1);
    EXPECT_EQ(HKSeriesMinute(750), -1);
}

TEST(ParseQuoteMinute, ReadsServiceTimesOnly) {
    EXPECT_EQ(ParseQuoteMinute("09:30:40"), 570);
    EXPECT_EQ(ParseQuoteMinute("9:05:01"), 545);
    EXPECT_EQ(ParseQuoteMinute("15:00"), 900);
    EXPECT_EQ(ParseQuoteMinute("23:59:59"), 1439);
    EXPECT_EQ(ParseQuoteMinute("00:00:00"), 0);
    EXPECT_EQ(ParseQuoteMinute("18:28:37"), 1108);  // every digit's value reaches the result
    for (const char* bad :
         {"", "abc", "24:00:00", "25:00:00", "09:61:00", "09:30:60", "09:30:00x", "0930",
          "09:30:", "-9:30:00", "09:3a:00", "0a:30:00", "09:30:0a", "09-30-00"})
        EXPECT_EQ(ParseQuoteMinute(bad), -1) << bad;
}

TEST(SecurityKind, ClassifiesByPrefix) {
    const struct {
        const char* code;
        TSecurityKind kind;
    } cases[] = {
        {"600000", TSecurityKind::AShare},     {"000001", TSecurityKind::AShare},
        {"300001", TSecurityKind::AShare},     {"900901", TSecurityKind::BShare},
        {"200002", TSecurityKind::BShare},     {"399001", TSecurityKind::Index},
        {"159901", TSecurityKind::ETF},        {"510050", TSecurityKind::ETF},
        {"030001", TSecurityKind::Warrant},    {"580001", TSecurityKind::Warrant},
        {"184688", TSecurityKind::ClosedFund}, {"500001", TSecurityKind::ClosedFund},
        {"N00001", TSecurityKind::NewListing}, {"00700", TSecurityKind::Other},
        {"123456", TSecurityKind::Other},      {"sh600000", TSecurityKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecurityKind(c.code), c.kind) << c.code;
}

TEST(IsValidCode, OnlyWhatACodeCanBe) {
    for (const char* ok : {"600000", "00700", "sh000001", "hkHSI", "------"})
        EXPECT_TRUE(IsValidCode(ok)) << ok;
    for (const char* bad : {"", "../etc", "60/000", "a b", "sh000001\\", "-----", "x.dat", "浦发",
                            "12345678901234567"})
        EXPECT_FALSE(IsValidCode(bad)) << bad;
}

TEST(Scramble, RoundTripsAndMatchesTheStoredForm) {
    EXPECT_EQ(ScrambleText(""), "");
    EXPECT_EQ(ScrambleText("a").size(), 2u);
    std::string text;
    for (int len = 0; len <= 40; ++len) {
        const std::string s = ScrambleText(text);
        EXPECT_EQ(s.size(), text.size() * 2);
        EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(UnscrambleText(s), text);
        text.push_back(static_cast<char>(0x20 + (len * 37) % 0xDF));  // high bytes too
    }
    // Upper-case hex reads the same; an odd last character is ignored.
    const std::string s = ScrambleText("secret");
    std::string upper = s;
    for (char& c : upper)
        c = static_cast<char>(toupper(c));
    EXPECT_EQ(UnscrambleText(upper + "f"), "secret");
    // Each byte is shifted by the key's byte: 'a' (0x61) + 'q' (0x71) = 0xd2.
    EXPECT_EQ(ScrambleText("a"), "d2");
}

TEST(Scramble, KeyIsASetting) {
    const std::string before = ScrambleText("pw");
    EXPECT_FALSE(SetScrambleKey("short"));
    EXPECT_FALSE(SetScrambleKey("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(ScrambleText("pw"), before);
    ASSERT_TRUE(SetScrambleKey("abcdefghijklmnop"));
    EXPECT_NE(ScrambleText("pw"), before);
    EXPECT_EQ(UnscrambleText(ScrambleText("pw")), "pw");
    ASSERT_TRUE(SetScrambleKey(kDefaultScrambleKey));
}

TEST(Formatting, ThousandsSeparatorWhateverTheLocale) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0, 0, "0"},
        {999, 0, "999"},
        {1000, 0, "1,000"},
        {1234567.4, 0, "1,234,567"},
        {1234567.6, 0, "1,234,568"},
        {-1234.5, 2, "-1,234.50"},
        {123456.789, 2, "123,456.79"},
        {-0.2, 0, "0"},
        {100000, 0, "100,000"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatThousands(c.value, c.decimals), c.text) << c.value;
    EXPECT_EQ(FormatFixed(0.07, 3), "0.070");
    for (int64_t milli : {0LL, 5LL, -5LL, 60LL, -1234567LL, 10060LL, 999999999999LL})
        EXPECT_EQ(FormatMilli(milli), FormatFixed(milli * 0.001, 3)) << milli;
    EXPECT_EQ(FormatFixed(-12.345678, 2), "-12.35");
    // The fast path must print what printf prints, halves and near-halves included.
    const double samples[] = {0.125, 0.375, 2.675, 1.005, -0.001, 1e12 + 0.5, 0.045, 123.4550001};
    for (int decimals = 0; decimals <= 4; ++decimals) {
        for (double v : samples) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
            EXPECT_EQ(FormatFixed(v, decimals), expected) << v << " " << decimals;
        }
        for (int i = -3000; i <= 3000; i += 7) {
            const double v = i * 0.0137;
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
            EXPECT_EQ(FormatFixed(v, decimals), expected) << v << " " << decimals;
        }
    }
}

TEST(NumberText, CopiesAndSuffixes) {
    TNumberText percent = FixedText(-1.5, 2);
    percent.Append('%');
    const TNumberText copy = percent;  // positions, not pointers, survive the copy
    percent = ThousandsText(1234567);
    EXPECT_EQ(copy.View(), "-1.50%");
    EXPECT_EQ(percent.View(), "1,234,567");
    EXPECT_EQ(MilliText(-1234567).View(), "-1234.567");
    EXPECT_EQ(IntegerText(-42).View(), "-42");
    EXPECT_EQ(IntegerText(INT64_MIN).View(), "-9223372036854775808");
    // Past the fast path: printed exactly, or "0" when it cannot fit.
    EXPECT_EQ(FixedText(1e20, 0).View(), "100000000000000000000");
    EXPECT_EQ(FixedText(1e300, 2).View(), "0");
    EXPECT_EQ(ThousandsText(1e19).View(), "10,000,000,000,000,000,000");
    // Halves away from zero exactly as llround, near-halves and the ends of
    // the integer range included.
    for (const double v : {0.49999999999999994, 0.5, -0.5, 1.5, -2.5, 123456.5000001, -0.2,
                           4503599627370495.5, -4503599627370495.5, 8.9e18, -8.9e18}) {
        EXPECT_EQ(ThousandsText(v).View(),
                  ThousandsText(static_cast<double>(std::llround(v))).View())
            << v;
    }
}

TEST(NumberReaders, StrictAndTolerantForms) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } decimals[] = {
        {"123456789.000", true, 123456789.0},
        {"0.53", true, 0.53},
        {"-2.5", true, -2.5},
        {"+7", true, 7},
        {"7.", true, 7},
        {".5", true, 0.5},
        {"123456789012345.6", true, 123456789012345.6},  // past the exact fast form
        {"12345678901234567890123", true, 12345678901234567890123.0},
        {"", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"1.2.3", false, 0},
        {"1e5", false, 0},
        {"12a", false, 0},
        {" 1", false, 0},
        {"++1", false, 0},
        {"inf", false, 0},
    };
    for (const auto& c : decimals) {
        double v = -1;
        EXPECT_EQ(ParseDouble(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
        EXPECT_DOUBLE_EQ(ToDouble(c.text), c.ok ? c.value : 0.0) << c.text;
    }

    const struct {
        const char* text;
        bool ok;
        int64_t value;
    } integers[] = {
        {"0", true, 0},
        {"1700", true, 1700},
        {"-42", true, -42},
        {"+42", true, 42},
        {"999999999999999999", true, 999999999999999999},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"12.0", false, 0},
        {"1 ", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : integers) {
        int64_t v = -1;
        EXPECT_EQ(ParseInt64(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(ToInt64(c.text), c.ok ? c.value : 0) << c.text;
    }
}

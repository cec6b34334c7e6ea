// The grid's colour rule, colour schemes and index-row codes.

#include "mainwin/gridcolors.h"
#include "mainwin/gridtexts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ColorCase {
    int column;
    const char* change;
    const char* cell;
    const char* prevClose;
    TTextColor expected;
};

const char* Name(TTextColor c) {
    switch (c) {
        case TTextColor::Title:
            return "title";
        case TTextColor::Rise:
            return "rise";
        case TTextColor::Fall:
            return "fall";
        case TTextColor::Unchanged:
            return "unchanged";
        case TTextColor::Stale:
            return "stale";
    }
    return "?";
}

}  // namespace

TEST(GridTextColor, EachColumnFollowsItsRule) {
    const ColorCase cases[] = {
        // Columns 0-12 follow the row's change.
        {0, "", "600000", "", TTextColor::Title},
        {5, "-", "1,234", "", TTextColor::Title},
        {12, "停牌", "0.50%", "", TTextColor::Title},
        {2, "0.000", "10.000", "", TTextColor::Unchanged},
        {11, "0.00", "10.00%", "", TTextColor::Rise},  // only "0.000" is no change
        {4, "-0.100", "-0.99%", "", TTextColor::Fall},
        {1, "0.100", "浦发银行", "", TTextColor::Rise},
        // Previous close always unchanged.
        {13, "-0.100", "10.100", "10.100", TTextColor::Unchanged},
        // Open, high and low against the previous close, in thousandths.
        {14, "-0.100", "10.100", "10.100", TTextColor::Unchanged},
        {15, "-0.100", "10.110", "10.100", TTextColor::Rise},
        {16, "0.100", "10.090", "10.100", TTextColor::Fall},
        {15, "0.100", "10.1009", "10.100", TTextColor::Unchanged},  // extra decimals cut
        {16, "0.100", "-", "-", TTextColor::Unchanged},
        // Limits have fixed colours.
        {17, "-0.100", "11.11", "", TTextColor::Rise},
        {18, "0.100", "9.09", "", TTextColor::Fall},
        // Gain by its own sign; empty counts as a rise.
        {19, "0.100", "-1,250", "", TTextColor::Fall},
        {19, "-0.100", "1,250", "", TTextColor::Rise},
        {19, "", "", "", TTextColor::Rise},
        {19, "", "-", "", TTextColor::Fall},
    };
    for (const ColorCase& c : cases) {
        EXPECT_EQ(DataTextColor(c.column, c.change, c.cell, c.prevClose), c.expected)
            << "column " << c.column << " change '" << c.change << "' cell '" << c.cell
            << "' expected " << Name(c.expected);
    }
}

TEST(GridColorSchemes, DefaultAndBlackAndWhite) {
    const TColorSettings standard = ColorScheme(0);
    EXPECT_EQ(standard.NormalFont, 0u);
    EXPECT_EQ(standard.TitleFont, 0u);
    EXPECT_EQ(standard.Zhang, 255u);
    EXPECT_EQ(standard.Die, 32768u);
    EXPECT_EQ(standard.Ping, 0u);
    EXPECT_EQ(standard.Volume, 8421376u);

    const TColorSettings mono = ColorScheme(1);
    for (const uint32_t c :
         {mono.NormalFont, mono.TitleFont, mono.Zhang, mono.Die, mono.Ping, mono.Volume})
        EXPECT_EQ(c, 0u);

    // Windows colour numbers are red + 256 green + 65536 blue.
    EXPECT_EQ(TextQColor(standard, TTextColor::Rise), QColor(255, 0, 0));
    EXPECT_EQ(TextQColor(standard, TTextColor::Fall), QColor(0, 128, 0));
    EXPECT_EQ(ToQColor(kIndexRowColor), QColor(255, 251, 240));
    EXPECT_EQ(ToQColor(kIndexLineColor), QColor(255, 255, 225));
    EXPECT_EQ(ToQColor(kGridFrameColor), QColor(221, 221, 221));
}

TEST(GridTexts, IndexCodesLoseTheirMarketPrefix) {
    EXPECT_EQ(IndexCodeText("sh000001"), "000001");
    EXPECT_EQ(IndexCodeText("sz399001"), "399001");
    EXPECT_EQ(IndexCodeText("hkHSI"), "HSI");
    EXPECT_EQ(IndexCodeText("s"), "");
}

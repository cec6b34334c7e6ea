#include "quote/figure.h"

#include <gtest/gtest.h>

#include <string>

TEST(Figure, KeepsEveryShortLengthAndCutsLongOnes) {
    const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (size_t n = 0; n <= 30; ++n) {
        TFigure f("stale text in the way!!");
        f = std::string_view(digits).substr(0, n);
        EXPECT_EQ(f.View(), digits.substr(0, std::min(n, TFigure::kCapacity))) << n;
    }
    // A cut never leaves half a character: 22 ASCII bytes, then a
    // three-byte character that would end past the capacity.
    const std::string text = std::string(22, 'x') + "银行";
    EXPECT_EQ(TFigure(text).View(), std::string(22, 'x'));
    EXPECT_EQ(TFigure(std::string(20, 'x') + "银行").View(), std::string(20, 'x') + "银");
}

TEST(Figure, AssignsFromItsOwnText) {
    for (const char* text : {"ab", "10.06", "1,234,567.00", "12345678901234567890"}) {
        TFigure f(text);
        f = f.View().substr(1);
        EXPECT_EQ(f.View(), std::string_view(text).substr(1)) << text;
    }
}

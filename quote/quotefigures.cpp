#include "quote/quotefigures.h"

#include "quote/defines.h"

#include <algorithm>
#include <cstring>

namespace {

void SetChangePct(TFigure& out, int64_t diffMilli, int64_t prevCloseMilli) {
    // Without a previous close there is no percentage to show.
    if (prevCloseMilli == 0)
        out = "-";
    else
        SetPercent(out,
                   static_cast<double>(diffMilli) * 100.0 / static_cast<double>(prevCloseMilli));
}

}  // namespace

// Volume in lots of 100 for display: "%.0n" of shares × 0.01. Whole share
// counts take the exact integer way (halves away from zero, as the
// formatter rounds), which holds over the whole 64-bit range; anything
// else goes through the double.
void SetLots(TFigure& out, std::string_view sharesText, int64_t shares) {
    if (shares != 0 || sharesText == "0") {
        const int64_t rest = shares % 100;
        const int64_t lots = shares / 100 + (rest >= 50) - (rest <= -50);
        out = ThousandsText(static_cast<double>(lots));
    } else {
        out = ThousandsText(ToDouble(sharesText) * 0.01);
    }
}

// A float figure is widened exactly before formatting.
void SetPercent(TFigure& out, double value) {
    TNumberText text = FixedText(value, 2);
    text.Append('%');
    out = text;
}

// Change and percentage of a price against the previous close. Prices are
// read over the whole 64-bit range; a change that does not fit in it is
// no figure at all, so both show "-".
void SetChange(TFigure& change, TFigure& changePct, int64_t priceMilli, int64_t prevMilli) {
    int64_t diff;
    if (__builtin_sub_overflow(priceMilli, prevMilli, &diff)) {
        change = "-";
        changePct = "-";
        return;
    }
    change = MilliText(diff);
    SetChangePct(changePct, diff, prevMilli);
}

// "Order ratio": (bids - asks) / (bids + asks) over the five levels, as a
// percentage. Volumes come as text and may be anything: the sums saturate
// and the ratio is taken in floating point.
float OrderRatio(int64_t bids, int64_t asks) {
    if (asks == 0)
        return 0.0f;
    const double sum = static_cast<double>(bids) + static_cast<double>(asks);
    if (!(sum > 0))
        return 0.0f;  // only negative volumes get here: no meaningful ratio
    return static_cast<float>((static_cast<double>(bids) - static_cast<double>(asks)) * 100.0 /
                              sum);
}

// A percentage the service sends without its sign; none sent shows "-".
void SetSentPercent(TFigure& out, std::string_view number) {
    if (number.empty()) {
        out = "-";
        return;
    }
    // One byte beyond what a figure keeps, so that a cut there still sees
    // where the character it would split begins.
    char text[TFigure::kCapacity + 2];
    const size_t n = std::min(number.size(), TFigure::kCapacity + 1);
    std::memcpy(text, number.data(), n);
    text[n] = '%';
    out = std::string_view(text, n + 1);
}

float TurnoverRate(int64_t volumeShares, int64_t floatShares) {
    return floatShares == 0
               ? 0.0f
               : static_cast<float>(static_cast<double>(volumeShares) / floatShares * 0.01);
}

int32_t QuoteDayOf(std::string_view text) {
    const auto digit = [&](size_t i) {
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    };
    const auto number = [&](size_t at, size_t n) {
        int32_t v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (!digit(i))
                return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    int32_t year, month, day;
    if (text.size() >= 10 && (text[4] == '-' || text[4] == '/') && text[7] == text[4]) {
        year = number(0, 4);
        month = number(5, 2);
        day = number(8, 2);
    } else {
        year = number(0, 4);
        month = number(4, 2);
        day = number(6, 2);
    }
    if (year < 1990 || month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    return year * 10000 + month * 100 + day;
}

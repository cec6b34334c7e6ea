#pragma once

#include <cstdint>

// Value types the price model hands to the reply builders. Prices are in
// thousandths of the currency unit, volumes in shares.

// Trading sessions of a market, minutes of the day.
struct TSessionPlan {
    int open1, close1, open2, close2;

    int MorningMinutes() const { return close1 - open1; }
    // Minute marks of the day: the opening minute, every minute of the
    // morning, then every minute of the afternoon after its opening.
    int LabelCount() const { return MorningMinutes() + (close2 - open2) + 1; }
    int LabelMinute(int label) const {
        return label <= MorningMinutes() ? open1 + label : open2 + label - MorningMinutes();
    }
    // Trading minutes elapsed at a second of the day; negative before the
    // open, standing still over the lunch break and after the close.
    double Position(int second) const;
};

struct TQuoteSnapshot {
    bool traded = false;  // false before the first trade and for a suspended stock
    int64_t prevClose = 0, open = 0, price = 0, high = 0, low = 0;
    int64_t volume = 0;
    double amount = 0;
    int64_t bidPrice[5] = {}, bidVolume[5] = {}, askPrice[5] = {}, askVolume[5] = {};
    int quoteSecond = 0;  // the time of day the quote is stamped with
};

struct TMinuteBar {
    int minute = 0;      // minute of the day
    int64_t price = 0;   // last price of that minute
    int64_t volume = 0;  // cumulative volume of the day
    double amount = 0;   // cumulative amount of the day
};

struct TCandle {
    int64_t open = 0, high = 0, low = 0, close = 0;
    int64_t volume = 0;
};

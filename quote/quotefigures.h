#pragma once

#include "quote/figure.h"

#include <cstdint>
#include <string_view>

// The figures a quote reader derives for the grid, shared by every quote
// source so that the same quote shows the same texts whichever answered.

// Volume in lots of 100 for display: "%.0n" of shares x 0.01.
void SetLots(TFigure& out, std::string_view sharesText, int64_t shares);
// "%.2f%%".
void SetPercent(TFigure& out, double value);
// Change ("%.3f") and its percentage of the previous close; "-" for both
// when the change does not fit, "-" for the percentage without a close.
void SetChange(TFigure& change, TFigure& changePct, int64_t priceMilli, int64_t prevMilli);
// (bids - asks) / (bids + asks) as a percentage; 0 without asks.
float OrderRatio(int64_t bids, int64_t asks);
// Turnover in percent of the float (units of 10,000 shares); 0 without one.
float TurnoverRate(int64_t volumeShares, int64_t floatShares);
// The day of a quote's date or time stamp as yyyymmdd: "2026-12-18",
// "2026/12/18", "2026/12/18 10:00:01" or "20261218100001"; 0 for any
// other text.
int32_t QuoteDayOf(std::string_view text);
// A percentage the service sends without its sign; none sent shows "-".
void SetSentPercent(TFigure& out, std::string_view number);

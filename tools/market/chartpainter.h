#pragma once

#include "tools/market/indexedimage.h"
#include "tools/market/marketclock.h"

#include <string>
#include <string_view>
#include <vector>

class TPriceModel;
struct TSecurity;

inline constexpr int kChartWidth = 545;
inline constexpr int kChartHeight = 301;

// The kinds the chart-picture service draws: intraday, K-lines and indicators.
const std::vector<std::string>& ChartKinds();
bool IsChartKind(std::string_view kind);

// One chart picture of a security at the given simulated time: the
// intraday line, candles of the kind's period, or daily candles above an
// indicator panel. Titled with the code, the kind and the time.
TIndexedImage DrawChart(const TPriceModel& model, int index, const TSecurity& security,
                        std::string_view kind, const TSimTime& now);

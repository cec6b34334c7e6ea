#pragma once

#include "tools/market/marketdata.h"

#include <cstdint>
#include <vector>

class TMarketCatalogue;

// The seeded market: for every catalogue entry one day's path of minute
// prices and volumes, worked out once at construction. Quotes between two
// minute marks move linearly from one to the next, so a quote, its high and
// low, and the minute data agree at every second. Read-only after
// construction, so any number of threads may ask.
class TPriceModel final {
public:
    TPriceModel(const TMarketCatalogue& catalogue, uint64_t seed);
    ~TPriceModel();
    TPriceModel(const TPriceModel&) = delete;
    TPriceModel& operator=(const TPriceModel&) = delete;

    // index: position in the catalogue; second: second of the day.
    TQuoteSnapshot Quote(int index, int second) const;
    // The minute marks reached at that second, oldest first.
    std::vector<TMinuteBar> Minutes(int index, int second) const;
    // count candles of periodDays days each, ending with the day before today.
    std::vector<TCandle> History(int index, int count, int periodDays) const;

    const TSessionPlan& Plan(int index) const;
    int64_t Tick(int index) const;
    int Decimals(int index) const;

private:
    struct TPath;
    const TPath& PathOf(int index) const;

    uint64_t seed_;
    std::vector<TPath> paths_;
};

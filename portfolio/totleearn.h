#pragma once

#include <cstdint>
#include <string>

class TMainInfo;

// The portfolio totals as shown by the grid and the detail popup.
struct TTotleEarn {
    std::string DayChange;    // "%.2n"
    std::string TotalGain;    // "%.0n"
    std::string GainRate;     // "%.2f%%", empty without any cost
    std::string TotalAmount;  // total cost, "%.0n"
    std::string MarketValue;  // "%.0n"
};

// Sums over the watched rows of one refresh, in thousandths of a yuan.
// A sum that would leave the 64-bit range stops at its limit.
class TPortfolioSums final {
public:
    void AddRow(int64_t costMilli, int64_t priceMilli, int64_t prevCloseMilli, int64_t count,
                int64_t gainMilli);
    // The record's holding with its current quote (read under its lock).
    void AddRecord(const TMainInfo& record);

    int64_t TotalCost() const { return totalCost_; }
    int64_t MarketValue() const { return marketValue_; }
    int64_t DayChange() const { return dayChange_; }
    int64_t TotalGain() const { return totalGain_; }

    TTotleEarn Totals() const;

    // One row's day change, (price - previous close) x shares, held at the
    // 64-bit limits instead of wrapping.
    static int64_t DayChangeOf(int64_t priceMilli, int64_t prevCloseMilli, int64_t count);

private:
    int64_t totalCost_ = 0;
    int64_t marketValue_ = 0;
    int64_t dayChange_ = 0;
    int64_t totalGain_ = 0;
};

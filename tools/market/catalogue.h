#pragma once

#include "tools/market/security.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The simulated market's securities: a few hundred entries built in code
// from tables of name parts, the same on every run (prices depend on the
// seed, the catalogue does not).
//
// extraStocks appends that many further A shares (Shanghai 60xxxx, Shenzhen
// 00xxxx, ChiNext 30xxxx) and extraIndices further Shanghai/Shenzhen
// indices after the usual entries, which stay exactly as they are; both
// default to none. Throws std::invalid_argument beyond the maxima.
class TMarketCatalogue final {
public:
    static constexpr int kMaxExtraStocks = 5000;  // keeps a list of all in one request line
    static constexpr int kMaxExtraIndices = 60;

    explicit TMarketCatalogue(int extraStocks = 0, int extraIndices = 0);

    const std::vector<TSecurity>& All() const { return securities_; }
    // nullptr for a code the market does not list (also for a right number
    // in the wrong market, e.g. sz600000).
    const TSecurity* Find(std::string_view code) const;
    int IndexOf(std::string_view code) const;  // -1 when unknown

    // Stocks whose rising/falling/unchanged counts an index reports.
    bool IsMemberOf(const TSecurity& stock, const TSecurity& index) const;

private:
    void Add(TSecurity security);

    std::vector<TSecurity> securities_;
    std::unordered_map<std::string, int> byCode_;
};

#pragma once

#include "quote/gbk.h"
#include "tools/market/catalogue.h"
#include "tools/market/httpprobe.h"
#include "tools/market/marketoptions.h"
#include "tools/market/simmarket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The trading day every market test runs on.
inline const QDate kTestDate(2024, 3, 15);

// A market on a free port, its clock pinned to a time of kTestDate.
inline TMarketOptions PinnedAt(const char* time, uint64_t seed = 7) {
    TMarketOptions o;
    o.seed = seed;
    o.date = kTestDate;
    o.startSecond = TMarketClock::ParseTimeOfDay(time);
    o.pinned = true;
    return o;
}

inline std::unique_ptr<TSimMarket> StartMarket(TMarketOptions options) {
    auto market = std::make_unique<TSimMarket>(std::move(options));
    std::string error;
    EXPECT_TRUE(market->Start(&error)) << error;
    return market;
}

// GET on a fresh connection; fails the test unless a 200 reply arrives.
inline std::string Fetch(const TSimMarket& market, std::string_view target) {
    const TProbeReply r = ProbeGet(market.Port(), target, 5000);
    EXPECT_TRUE(r.Ok()) << target;
    EXPECT_EQ(r.status, 200) << target;
    return r.body;
}

inline std::string FetchUtf8(const TSimMarket& market, std::string_view target) {
    return DecodeGbk(Fetch(market, target));
}

inline std::vector<std::string> SplitOn(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// Every code of the catalogue, comma-terminated as the quote requests are.
inline std::string AllCodes(const TSimMarket& market) {
    std::string codes;
    for (const TSecurity& s : market.Catalogue().All())
        codes += s.code + ',';
    return codes;
}

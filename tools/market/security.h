#pragma once

#include <cstdint>
#include <string>

// What kind of security a catalogue entry is; decides its reply layout,
// price steps, daily limits and which rankings and counts it joins.
enum class TSecurityClass {
    AShare,   // Shanghai 60xxxx, Shenzhen 00xxxx/002xxx
    ChiNext,  // Shenzhen 30xxxx
    BShare,   // sh900xxx (US dollars), sz200xxx (HK dollars)
    Fund,     // sh510xxx, sh500xxx, sz1599xx, sz18xxxx
    Warrant,  // sz03xxxx, sh580xxx
    Index,    // Shanghai and Shenzhen indices
    HKStock,
    HKIndex,
};

// One simulated security. Everything here is fixed; prices come from the
// seeded model.
struct TSecurity {
    std::string code;      // with market prefix: sh600000, sz000001, hk00700, hkHSI
    std::string name;      // UTF-8
    std::string english;   // Hong Kong entries only
    std::string initials;  // pinyin initials, lower case
    TSecurityClass kind = TSecurityClass::AShare;
    bool st = false;          // "ST" name: 5% daily limit
    bool suspended = false;   // never trades: quoted with price 0.00
    int64_t floatShares = 0;  // units of 10,000 shares; for indices a volume scale
    double level = 0;         // rough price level the model starts from

    bool IsShanghai() const { return code.rfind("sh", 0) == 0; }
    bool IsShenzhen() const { return code.rfind("sz", 0) == 0; }
    bool IsHongKong() const { return code.rfind("hk", 0) == 0; }
    bool IsIndex() const {
        return kind == TSecurityClass::Index || kind == TSecurityClass::HKIndex;
    }
    // The code without its market prefix, as kept in the watched list.
    std::string ShortCode() const { return code.substr(2); }
};

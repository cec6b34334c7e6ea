#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Misbehaviour on demand, for tests of the clients' failure paths.
struct TFaultSwitches {
    int delayMs = 0;         // wait before acting
    bool stall = false;      // never answer, keep the connection open
    bool close = false;      // close the connection without a reply
    bool empty = false;      // 200 with an empty body
    int status = 0;          // 404 or 500: an error page; 403: the block page
    bool malformed = false;  // one broken line among good ones
    bool cut = false;        // the body broken off halfway, then the connection closed
    int trickleMs = 0;       // the reply sent a byte at a time, this far apart
    // The list service (/api/qt/clist/get): the middle row of each list
    // sends "-" for its figures, or the list comes with an empty "diff".
    bool dashes = false;
    bool noDiff = false;
    bool refuse = false;  // the push services refuse, each in its own form
    // The quote services (/list=, /q=) answer these full codes, comma
    // separated, as codes they do not carry: an empty statement (the
    // second service's "no match"), or a line whose figures are all zero.
    std::string absentCodes;
    std::string zeroedCodes;
    // The quote services answer the quotes of this second of the day,
    // their times included, while the clock runs on; -1: as the clock says.
    int frozenSecond = -1;
    // Hong Kong quotes of the quote services run kHongKongDelaySeconds
    // behind the clock, as the first service's do.
    bool hongKongDelay = false;
    static constexpr int kHongKongDelaySeconds = 15 * 60;
    std::string pathPrefix;  // only requests whose path starts so; empty: all
    int after = 0;           // requests let through untouched before the first disturbed
    int remaining = -1;      // requests still to disturb; -1: no limit
    // Until then the first quote service (/list=) refuses every request
    // with its block page, whatever the other switches say.
    std::chrono::steady_clock::time_point banUntil{};

    bool Banned(std::string_view path) const {
        return path.substr(0, 6) == "/list=" && std::chrono::steady_clock::now() < banUntil;
    }

    bool Active() const {
        return remaining != 0 &&
               (delayMs > 0 || stall || close || empty || status || malformed || cut ||
                trickleMs > 0 || dashes || noDiff || refuse || !absentCodes.empty() ||
                !zeroedCodes.empty() || frozenSecond >= 0 || hongKongDelay);
    }
    bool AppliesTo(std::string_view path) const {
        return Active() && path.substr(0, pathPrefix.size()) == pathPrefix;
    }

    // One switch by name, as the command line (without "--") and the
    // control path spell it: delay=MS, trickle=MS, stall, close, empty,
    // status=403|404|500, malformed, cut, dashes, nodiff, refuse,
    // path=PREFIX, after=N, count=N, ban=MINUTES
    // (0 lifts the ban), absent=CODES, zeroed=CODES, freeze=HH:MM[:SS],
    // hkdelay, none (all off). False with a reason
    // for an unknown name or a bad value.
    bool Apply(std::string_view name, std::string_view value, std::string* error);
};

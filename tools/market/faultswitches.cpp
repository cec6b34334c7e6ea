#include "tools/market/faultswitches.h"

#include "tools/market/marketclock.h"

#include <algorithm>
#include <charconv>

namespace {

bool ToInt(std::string_view text, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool TFaultSwitches::Apply(std::string_view name, std::string_view value, std::string* error) {
    const auto bad = [&](const char* why) {
        if (error)
            *error = std::string(name) + ": " + why;
        return false;
    };
    int number = 0;
    if (name == "none") {
        *this = TFaultSwitches();
    } else if (name == "delay") {
        if (!ToInt(value, number) || number < 0 || number > 600000)
            return bad("expects milliseconds, 0 to 600000");
        delayMs = number;
    } else if (name == "trickle") {
        if (!ToInt(value, number) || number < 0 || number > 60000)
            return bad("expects milliseconds between bytes, 0 to 60000");
        trickleMs = number;
    } else if (name == "stall") {
        stall = true;
    } else if (name == "close") {
        close = true;
    } else if (name == "empty") {
        empty = true;
    } else if (name == "malformed") {
        malformed = true;
    } else if (name == "cut") {
        cut = true;
    } else if (name == "dashes") {
        dashes = true;
    } else if (name == "nodiff") {
        noDiff = true;
    } else if (name == "refuse") {
        refuse = true;
    } else if (name == "status") {
        if (!ToInt(value, number) ||
            (number != 403 && number != 404 && number != 500 && number != 0))
            return bad("expects 403, 404 or 500 (0 switches it off)");
        status = number;
    } else if (name == "ban") {
        if (!ToInt(value, number) || number < 0 || number > 24 * 60)
            return bad("expects minutes, 0 to 1440");
        banUntil = number ? std::chrono::steady_clock::now() + std::chrono::minutes(number)
                          : std::chrono::steady_clock::time_point{};
    } else if (name == "absent" || name == "zeroed") {
        for (size_t start = 0; start <= value.size();) {
            const size_t comma = std::min(value.find(',', start), value.size());
            const std::string_view code = value.substr(start, comma - start);
            if (code.size() < 3 || code.size() > 16 ||
                code.find_first_not_of(
                    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") !=
                    std::string_view::npos)
                return bad("expects full codes separated by commas");
            start = comma + 1;
        }
        (name == "absent" ? absentCodes : zeroedCodes) = std::string(value);
    } else if (name == "freeze") {
        const int second = TMarketClock::ParseTimeOfDay(std::string(value));
        if (second < 0)
            return bad("expects HH:MM or HH:MM:SS");
        frozenSecond = second;
    } else if (name == "hkdelay") {
        hongKongDelay = true;
    } else if (name == "path") {
        if (!value.empty() && value[0] != '/')
            return bad("expects a path beginning with /");
        pathPrefix = std::string(value);
    } else if (name == "after") {
        if (!ToInt(value, number) || number < 0)
            return bad("expects a number of requests");
        after = number;
    } else if (name == "count") {
        if (!ToInt(value, number) || number < -1)
            return bad("expects a number of requests, -1 for no limit");
        remaining = number;
    } else {
        return bad("no such fault");
    }
    return true;
}

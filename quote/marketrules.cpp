#include "quote/marketrules.h"

#include "quote/clock.h"
#include "quote/defines.h"

#include <cstdint>

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

struct TLimitRule {
    TBoard Board;
    bool St;
    int From;  // yyyymmdd, the first trading day the rate held
    int Percent;
};

// Every daily limit with the day it took effect; for a board and ST form
// the latest row not after the day holds. Before a board's first row its
// earliest rate is used.
constexpr TLimitRule kLimitRules[] = {
    {TBoard::Main, false, 19961216, 10},     {TBoard::Main, true, 19980422, 5},
    {TBoard::Main, true, 20250707, 10},      {TBoard::BShareSH, false, 19961216, 10},
    {TBoard::BShareSH, true, 19980422, 5},   {TBoard::BShareSH, true, 20250707, 10},
    {TBoard::BShareSZ, false, 19961216, 10}, {TBoard::BShareSZ, true, 19980422, 5},
    {TBoard::BShareSZ, true, 20250707, 10},  {TBoard::ChiNext, false, 20091030, 10},
    {TBoard::ChiNext, true, 20091030, 5},    {TBoard::ChiNext, false, 20200824, 20},
    {TBoard::ChiNext, true, 20200824, 20},   {TBoard::Star, false, 20190722, 20},
    {TBoard::Star, true, 20190722, 20},      {TBoard::Beijing, false, 20211115, 30},
    {TBoard::Beijing, true, 20211115, 30},   {TBoard::Fund, false, 19961216, 10},
    {TBoard::Fund, true, 19961216, 10},
};

int DayNumber(const QDate& day) {
    return day.year() * 10000 + day.month() * 100 + day.day();
}

}  // namespace

TBoard BoardOf(std::string_view code) {
    if (code.size() != 6)
        return TBoard::NotListed;
    if (code[0] == 'N')
        return TBoard::NewListing;
    struct TPrefix {
        std::string_view Prefix;
        TBoard Board;
    };
    // Longer prefixes before the shorter ones they begin with.
    static constexpr TPrefix kPrefixes[] = {
        {"688", TBoard::Star},     {"689", TBoard::Star},    {"580", TBoard::Warrant},
        {"900", TBoard::BShareSH}, {"920", TBoard::Beijing}, {"200", TBoard::BShareSZ},
        {"60", TBoard::Main},      {"00", TBoard::Main},     {"30", TBoard::ChiNext},
        {"03", TBoard::Warrant},   {"15", TBoard::Fund},     {"16", TBoard::Fund},
        {"18", TBoard::Fund},      {"5", TBoard::Fund},      {"4", TBoard::Beijing},
        {"8", TBoard::Beijing},
    };
    for (const TPrefix& p : kPrefixes) {
        if (StartsWith(code, p.Prefix))
            return p.Board;
    }
    // An unknown six-digit code still trades under some limit: the main
    // board's is the usual one.
    return TBoard::Main;
}

int LimitPercent(TBoard board, bool st, const QDate& day) {
    const int today = DayNumber(day);
    const TLimitRule* best = nullptr;
    const TLimitRule* earliest = nullptr;
    for (const TLimitRule& rule : kLimitRules) {
        if (rule.Board != board || rule.St != st)
            continue;
        if (!earliest || rule.From < earliest->From)
            earliest = &rule;
        if (rule.From <= today && (!best || rule.From > best->From))
            best = &rule;
    }
    if (!best)
        best = earliest;
    return best ? best->Percent : 0;
}

int PriceDecimals(TBoard board) {
    return board == TBoard::Fund || board == TBoard::BShareSH ? 3 : 2;
}

bool LimitPrices(std::string_view code, std::string_view name, std::string_view prevClose,
                 std::string& limitDown, std::string& limitUp, const QDate& day) {
    limitDown = "-";
    limitUp = "-";
    // The exchanges' rule, in exact decimals: the close times (1 +- the
    // rate), rounded half up to the board's price unit (0.01, funds 0.001).
    // Past this close (milli) the products would leave the 64-bit range; no
    // real close comes near it, so such a line gets no limits.
    constexpr int64_t kMaxCloseMilli = 1'000'000'000'000'000;
    const int64_t close = PriceToMilli(prevClose);
    const TBoard board = BoardOf(code);
    if (close <= 0 || close > kMaxCloseMilli || name.empty() || name.front() == 'N')
        return false;
    const int percent = LimitPercent(board, name.find("ST") != std::string_view::npos, day);
    if (percent == 0)
        return false;
    const int decimals = PriceDecimals(board);
    const int64_t milliPerUnit = decimals == 3 ? 1 : 10;
    const double unitsPerYuan = decimals == 3 ? 1000.0 : 100.0;
    auto limit = [&](int ratePercent) {
        const int64_t denominator = 100 * milliPerUnit;
        const int64_t units = (close * (100 + ratePercent) + denominator / 2) / denominator;
        return FormatFixed(static_cast<double>(units) / unitsPerYuan, decimals);
    };
    limitUp = limit(percent);
    limitDown = limit(-percent);
    return true;
}

bool LimitPrices(std::string_view code, std::string_view name, std::string_view prevClose,
                 std::string& limitDown, std::string& limitUp) {
    return LimitPrices(code, name, prevClose, limitDown, limitUp, Clock::Today());
}

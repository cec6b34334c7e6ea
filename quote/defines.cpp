#include "quote/defines.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

std::string g_scrambleKey = kDefaultScrambleKey;
QString g_dataDir;
QString g_tempDir;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseInt64(std::string_view text, int64_t& value) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool ParseDouble(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

int64_t ToInt64(std::string_view text) {
    int64_t v = 0;
    return ParseInt64(text, v) ? v : 0;
}

double ToDouble(std::string_view text) {
    double v = 0;
    return ParseDouble(text, v) ? v : 0;
}

int64_t PriceToMilli(std::string_view text) {
    if (text == "0")
        return 0;
    const size_t point = text.find('.');
    if (point == std::string_view::npos) {
        int64_t v = 0;
        if (!ParseInt64(text, v))
            return 0;
        constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 1000;
        if (v > limit || v < -limit)
            return 0;  // would not fit in thousandths
        return v * 1000;
    }
    // Digits after the point: cut beyond three, pad below three.
    std::array<char, 40> buf;
    const std::string_view whole = text.substr(0, point);
    std::string_view decimals = text.substr(point + 1);
    if (decimals.size() > 3)
        decimals = decimals.substr(0, 3);
    if (whole.size() + 3 > buf.size())
        return 0;
    size_t n = 0;
    for (char c : whole)
        buf[n++] = c;
    for (char c : decimals)
        buf[n++] = c;
    for (size_t i = decimals.size(); i < 3; ++i)
        buf[n++] = '0';
    int64_t v = 0;
    return ParseInt64(std::string_view(buf.data(), n), v) ? v : 0;
}

int MinuteOfDay(const QTime& time) {
    return time.hour() * 60 + time.minute();
}

bool IsPreOpen(const QTime& time) {
    const int m = MinuteOfDay(time);
    return m >= kPreOpenMinute && m < kOpenMinute;
}

bool IsTradingTime(const QTime& time) {
    const int m = MinuteOfDay(time);
    return (m >= kOpenMinute && m <= kMorningClose) || (m >= kAfternoonOpen && m <= kClose);
}

bool IsHKTradingTime(const QTime& time) {
    const int m = MinuteOfDay(time);
    return (m >= kOpenMinute && m <= kHKMorningClose) || (m >= kHKAfternoonOpen && m <= kHKClose);
}

QTime ParseQuoteTime(std::string_view text) {
    // H:MM[:SS] or HH:MM[:SS]; anything else is unreadable.
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (count < 3) {
        const size_t start = i;
        int v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 2)
            v = v * 10 + (text[i++] - '0');
        if (i == start)
            return {};
        parts[count++] = v;
        if (i == text.size())
            break;
        if (text[i] != ':')
            return {};
        ++i;
    }
    if (count < 2 || i != text.size())
        return {};
    return QTime(parts[0], parts[1], parts[2]);  // invalid when out of range
}

TSecurityKind SecurityKind(std::string_view code) {
    if (code.size() != 6)
        return TSecurityKind::Other;
    switch (code[0]) {
        case '6':
            return TSecurityKind::AShare;
        case '9':
            return TSecurityKind::BShare;
        case 'N':
            return TSecurityKind::NewListing;
        default:
            break;
    }
    struct Rule {
        std::string_view prefix;
        TSecurityKind kind;
    };
    // Shorter prefixes first: every code beginning 00 is an A share.
    static constexpr Rule rules[] = {
        {"00", TSecurityKind::AShare},   {"30", TSecurityKind::AShare},
        {"20", TSecurityKind::BShare},   {"03", TSecurityKind::Warrant},
        {"39", TSecurityKind::Index},    {"18", TSecurityKind::ClosedFund},
        {"580", TSecurityKind::Warrant}, {"500", TSecurityKind::ClosedFund},
        {"510", TSecurityKind::ETF},     {"1599", TSecurityKind::ETF},
    };
    for (const Rule& r : rules) {
        if (StartsWith(code, r.prefix))
            return r.kind;
    }
    return TSecurityKind::Other;
}

bool LimitPrices(std::string_view code, std::string_view name, std::string_view prevClose,
                 std::string& limitDown, std::string& limitUp) {
    limitDown = "-";
    limitUp = "-";
    const float p = static_cast<float>(ToDouble(prevClose));
    const TSecurityKind kind = SecurityKind(code);
    if (kind == TSecurityKind::Warrant || kind == TSecurityKind::NewListing ||
        kind == TSecurityKind::Other || !(p > 0) || name.empty())
        return false;
    const float r = name.find("ST") != std::string_view::npos ? 0.05f : 0.1f;
    // The float rounding before the cut is what makes 10.00 give 11.00 and
    // 9.00 instead of 10.99 and 8.99.
    auto limit = [p](float factor) {
        const float cents = static_cast<float>((factor * p + 0.005) * 100);
        return FormatFixed(static_cast<int64_t>(cents) * 0.01, 2);
    };
    limitUp = limit(1.0f + r);
    limitDown = limit(1.0f - r);
    return true;
}

bool IsValidCode(std::string_view code) {
    if (code == kSeparatorCode)
        return true;
    if (code.empty() || code.size() > 16)
        return false;
    for (char c : code) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!ok)
            return false;
    }
    return true;
}

std::string ScrambleText(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(static_cast<uint8_t>(text[i]) +
                                            static_cast<uint8_t>(g_scrambleKey[i % 16]));
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

std::string UnscrambleText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            break;  // not a scrambled text past this point
        const auto b = static_cast<uint8_t>((hi << 4 | lo) -
                                            static_cast<uint8_t>(g_scrambleKey[(i / 2) % 16]));
        if (b == 0)
            break;
        out.push_back(static_cast<char>(b));
    }
    return out;
}

bool SetScrambleKey(std::string_view key) {
    if (key.size() != 16)
        return false;
    for (char c : key) {
        if (c < 'a' || c > 'z')
            return false;
    }
    g_scrambleKey = key;
    return true;
}

std::string FormatFixed(double value, int decimals) {
    std::array<char, 64> buf;
    auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    return std::string(buf.data(), ptr);
}

std::string FormatThousands(double value, int decimals) {
    // Halves round away from zero, as the locale formatter does (2.5 lots
    // shows as 3).
    const double scale = std::pow(10.0, decimals);
    const std::string plain = FormatFixed(std::round(value * scale) / scale, decimals);
    size_t digitsStart = (!plain.empty() && plain[0] == '-') ? 1 : 0;
    size_t point = plain.find('.');
    if (point == std::string::npos)
        point = plain.size();
    // "-0" after rounding a small negative: show "0" like the locale formatter.
    std::string out;
    out.reserve(plain.size() + plain.size() / 3);
    const bool allZero = plain.find_first_not_of("0.", digitsStart) == std::string::npos;
    if (digitsStart == 1 && !allZero)
        out.push_back('-');
    for (size_t i = digitsStart; i < point; ++i) {
        out.push_back(plain[i]);
        const size_t left = point - i - 1;
        if (left > 0 && left % 3 == 0)
            out.push_back(',');
    }
    out.append(plain, point, std::string::npos);
    return out;
}

const QString& DataDir() {
    return g_dataDir;
}
const QString& TempDir() {
    return g_tempDir;
}

void SetDataDirs(const QString& dataDir, const QString& tempDir) {
    auto withSlash = [](const QString& d) {
        return d.isEmpty() || d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/');
    };
    g_dataDir = withSlash(dataDir);
    g_tempDir = withSlash(tempDir);
}

#include "quote/defines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

namespace detail {

bool ParseInt64General(std::string_view text, int64_t& value) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p == end)
        return false;
    uint64_t v = 0;
    constexpr uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
    // Eighteen digits cannot overflow; only longer texts need the check.
    const bool mayOverflow = end - p > 18;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9 || (mayOverflow && v > (limit - d) / 10))
            return false;
        v = v * 10 + d;
    }
    if (!negative && v == limit)
        return false;
    value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

}  // namespace detail

bool ParseDouble(std::string_view text, double& value) {
    // Plain decimals ("123456.789") are read exactly and fast: all digits
    // as one integer divided once by a power of ten rounds correctly while
    // both fit a double's mantissa. Anything else goes the general way.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    {
        const char* p = text.data();
        const char* const end = p + text.size();
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        uint64_t mantissa = 0;  // may wrap past 19 digits, which go the general way
        auto readDigits = [&] {
            for (; p < end; ++p) {
                const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
                if (d > 9)
                    break;
                mantissa = mantissa * 10 + d;
            }
        };
        const char* const wholeAt = p;
        readDigits();
        const ptrdiff_t whole = p - wholeAt;
        ptrdiff_t decimals = 0;
        if (p < end && *p == '.') {
            const char* const decimalsAt = ++p;
            readDigits();
            decimals = p - decimalsAt;
        }
        if (p == end && whole + decimals > 0 && whole + decimals <= 15) {
            const double v = static_cast<double>(mantissa) / kPow10[decimals];
            value = negative ? -v : v;
            return true;
        }
    }
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

double ToDouble(std::string_view text) {
    double v = 0;
    return ParseDouble(text, v) ? v : 0;
}

int64_t PriceToMilli(std::string_view text) {
    // Prices as the services send them ("10.060", "3.5", "12"): digits, at
    // most one point. Read straight; anything else takes the general way.
    if (!text.empty() && text.size() <= 15) {
        uint64_t whole = 0;
        size_t i = 0;
        for (; i < text.size(); ++i) {
            const unsigned d = static_cast<unsigned char>(text[i]) - unsigned{'0'};
            if (d > 9)
                break;
            whole = whole * 10 + d;
        }
        if (i > 0 && (i == text.size() || text[i] == '.')) {
            uint64_t milli = whole * 1000;
            uint64_t scale = 100;
            bool plain = true;
            for (size_t j = i + 1; j < text.size(); ++j) {
                const unsigned d = static_cast<unsigned char>(text[j]) - unsigned{'0'};
                if (d > 9) {
                    plain = false;
                    break;
                }
                milli += d * scale;  // a fourth decimal and later add nothing
                scale /= 10;
            }
            if (plain)
                return static_cast<int64_t>(milli);
        }
    }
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
    return IsPreOpen(MinuteOfDay(time));
}

bool IsTradingTime(const QTime& time) {
    return IsTradingTime(MinuteOfDay(time));
}

bool IsHKTradingTime(const QTime& time) {
    return IsHKTradingTime(MinuteOfDay(time));
}

int ParseQuoteMinute(std::string_view text) {
    // Nearly every quote carries "HH:MM:SS": read that shape directly.
    if (text.size() == 8 && text[2] == ':' && text[5] == ':') {
        auto digit = [&](size_t at) {
            return static_cast<unsigned char>(text[at]) - unsigned{'0'};
        };
        const unsigned d[6] = {digit(0), digit(1), digit(3), digit(4), digit(6), digit(7)};
        if (std::all_of(std::begin(d), std::end(d), [](unsigned v) { return v <= 9; })) {
            const unsigned hour = d[0] * 10 + d[1], minute = d[2] * 10 + d[3];
            if (hour > 23 || minute > 59 || d[4] > 5)
                return -1;
            return static_cast<int>(hour * 60 + minute);
        }
    }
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
            return -1;
        parts[count++] = v;
        if (i == text.size())
            break;
        if (text[i] != ':')
            return -1;
        ++i;
    }
    if (count < 2 || i != text.size() || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return -1;
    return parts[0] * 60 + parts[1];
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

namespace {

// Digits of u into the space before end, at least minDigits of them.
char* WriteDigits(char* end, uint64_t u, int minDigits = 1) {
    char* p = end;
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u || end - p < minDigits);
    return p;
}

}  // namespace

void TNumberText::Assign(std::string_view text) {
    const size_t n = std::min(text.size(), sizeof buf_);
    std::memcpy(buf_, text.data(), n);
    begin_ = 0;
    end_ = static_cast<uint8_t>(n);
}

TNumberText FixedText(double value, int decimals) {
    TNumberText out;
    // The quote figures are small and formatted by the thousand per refresh:
    // scale, round, and print the integer, unless the scaled value sits so
    // close to a half that only the exact binary expansion can tell.
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    if (decimals >= 0 && decimals <= 4 && std::fabs(value) < 1e13) {
        const double scaled = value * kScale[decimals];
        // Truncation and the fraction are exact below 1e17.
        const auto whole = static_cast<int64_t>(scaled);
        const double fraction = std::fabs(scaled - static_cast<double>(whole));
        if (std::fabs(fraction - 0.5) > 1e-6) {
            const int64_t units = whole + (fraction > 0.5 ? (scaled < 0 ? -1 : 1) : 0);
            const uint64_t u =
                units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
            const auto div = static_cast<uint64_t>(kScale[decimals]);
            char* p = out.End();
            if (decimals > 0) {
                p = WriteDigits(p, u % div, decimals);
                *--p = '.';
            }
            p = WriteDigits(p, u / div);
            // A negative value that rounds to zero prints "-0.00", as printf does.
            if (std::signbit(value))
                *--p = '-';
            out.SetFrom(p);
            return out;
        }
    }
    // Leaves room for a suffix; what does not fit prints "0".
    auto [ptr, ec] = std::to_chars(out.buf_, out.buf_ + sizeof out.buf_ - 8, value,
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        out.Assign("0");
        return out;
    }
    out.begin_ = 0;
    out.end_ = static_cast<uint8_t>(ptr - out.buf_);
    return out;
}

std::string FormatFixed(double value, int decimals) {
    return std::string(FixedText(value, decimals).View());
}

TNumberText MilliText(int64_t milli) {
    TNumberText out;
    const uint64_t u = milli < 0 ? 0 - static_cast<uint64_t>(milli) : static_cast<uint64_t>(milli);
    char* p = WriteDigits(out.End(), u % 1000, 3);
    *--p = '.';
    p = WriteDigits(p, u / 1000);
    if (milli < 0)
        *--p = '-';
    out.SetFrom(p);
    return out;
}

std::string FormatMilli(int64_t milli) {
    return std::string(MilliText(milli).View());
}

TNumberText IntegerText(int64_t value) {
    TNumberText out;
    const uint64_t u = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char* p = WriteDigits(out.End(), u);
    if (value < 0)
        *--p = '-';
    out.SetFrom(p);
    return out;
}

namespace {

// Digits of |v| grouped by three, with the sign, into the space before end.
char* WriteGrouped(char* end, int64_t v) {
    char* p = end;
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    int n = 0;
    do {
        if (n > 0 && n % 3 == 0)
            *--p = ',';
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
        ++n;
    } while (u);
    if (v < 0)
        *--p = '-';
    return p;
}

std::string GroupFixed(double value, int decimals) {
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

}  // namespace

TNumberText ThousandsText(double value) {
    TNumberText out;
    // Halves round away from zero, as the locale formatter does (2.5 lots
    // shows as 3).
    if (std::fabs(value) < 9e18) {
        // llround without the library call: the fraction left after
        // truncation is exact, and so is the comparison with a half.
        const auto whole = static_cast<int64_t>(value);
        const double fraction = value - static_cast<double>(whole);
        out.SetFrom(WriteGrouped(out.End(), whole + (fraction >= 0.5) - (fraction <= -0.5)));
    } else {
        out.Assign(GroupFixed(value, 0));
    }
    return out;
}

std::string FormatThousands(double value, int decimals) {
    if (decimals == 0)
        return std::string(ThousandsText(value).View());
    return GroupFixed(value, decimals);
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

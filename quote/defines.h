#pragma once

#include "quote/version.h"  // kVersionText, kVersionNumber from the project version

#include <QString>
#include <QTime>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// Constants and small helpers shared by every subsystem.

inline constexpr const char* kBuildText = "build 110922";
inline constexpr const char* kReplyPrefix = "var hq_str";

// Fixed paths of the remote services; hosts come from the settings.
inline constexpr const char* kQuoteListPath = "/list=";
inline constexpr const char* kMinuteDataPath = "/flashdata/hushen/minute/";
inline constexpr const char* kMinuteQueryPath = "/appstock/app/minute/query?code=";
inline constexpr const char* kFloatSharePath = "/php/getltgb.php?stock=";
inline constexpr const char* kVersionCheckPath = "/getnewver.php?ver=";
inline constexpr const char* kInstallerPath = "/down.php?file=down/Setup.exe";
inline constexpr const char* kLookupPath = "/searchFile/ajax.xml";
inline constexpr const char* kIndexCataloguePath = "/down/zs.txt";

inline constexpr const char* kModifierNames[] = {"CTRL", "ALT", "SHIFT"};
inline constexpr const char* kMarketPrefixes[] = {"sh", "sz", "hk"};
inline constexpr const char* kDefaultColumns =
    ",0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,";
inline constexpr const char* kSeparatorCode = "------";

// Trading-period boundaries, minutes of the day.
inline constexpr int kPreOpenMinute = 555;    // 09:15
inline constexpr int kOpenMinute = 570;       // 09:30, both markets
inline constexpr int kMorningClose = 690;     // 11:30
inline constexpr int kAfternoonOpen = 780;    // 13:00
inline constexpr int kClose = 900;            // 15:00
inline constexpr int kHKMorningClose = 720;   // 12:00
inline constexpr int kHKAfternoonOpen = 780;  // 13:00 (13:30 until 2012)
inline constexpr int kHKClose = 960;          // 16:00
inline constexpr int kHKAuctionEnd = 970;     // 16:10, end of the closing auction

// A decimal price text in thousandths; extra decimals are cut, not rounded.
// Text that is not a number gives 0.
int64_t PriceToMilli(std::string_view text);

int MinuteOfDay(const QTime& time);
bool IsPreOpen(const QTime& time);        // 09:15 <= t < 09:30
bool IsTradingTime(const QTime& time);    // 09:30-11:30, 13:00-15:00 (whole end minutes)
bool IsHKTradingTime(const QTime& time);  // 09:30-12:00, 13:00-16:00
// The same on a minute of the day (hours * 60 + minutes).
constexpr bool IsPreOpen(int minute) {
    return minute >= kPreOpenMinute && minute < kOpenMinute;
}
constexpr bool IsTradingTime(int minute) {
    return (minute >= kOpenMinute && minute <= kMorningClose) ||
           (minute >= kAfternoonOpen && minute <= kClose);
}
constexpr bool IsHKTradingTime(int minute) {
    return (minute >= kOpenMinute && minute <= kHKMorningClose) ||
           (minute >= kHKAfternoonOpen && minute <= kHKClose);
}
// The minute a Hong Kong quote belongs to in the day's series: the closing
// auction's prices (up to 16:10) set the close, so they update 16:00; -1
// outside the sessions.
constexpr int HKSeriesMinute(int minute) {
    if (IsHKTradingTime(minute))
        return minute;
    return minute > kHKClose && minute <= kHKAuctionEnd ? kHKClose : -1;
}

// Sums and differences of numbers that came from outside text: a wild one
// stops at the end of the range instead of overflowing.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    if (!__builtin_add_overflow(a, b, &r))
        return r;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
inline int64_t SaturatingSub(int64_t a, int64_t b) {
    int64_t r;
    if (!__builtin_sub_overflow(a, b, &r))
        return r;
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

namespace detail {
// ParseInt64 for signs, long texts and failures.
bool ParseInt64General(std::string_view text, int64_t& value);
}  // namespace detail

// Strict decimal readers: optional sign and digits (and one point for the
// float reader), nothing else; false when the text is not such a number.
inline bool ParseInt64(std::string_view text, int64_t& value) {
    // The parser reads a dozen numbers per quote line, nearly all of them
    // short runs of digits: those are read here, the rest out of line.
    if (text.empty() || text.size() > 18)
        return detail::ParseInt64General(text, value);
    uint64_t v = 0;
    for (const char c : text) {
        const unsigned d = static_cast<unsigned char>(c) - unsigned{'0'};
        if (d > 9)
            return detail::ParseInt64General(text, value);
        v = v * 10 + d;
    }
    value = static_cast<int64_t>(v);
    return true;
}
bool ParseDouble(std::string_view text, double& value);
// The tolerant forms used on service replies: 0 for anything unreadable.
inline int64_t ToInt64(std::string_view text) {
    int64_t v = 0;
    return ParseInt64(text, v) ? v : 0;
}
double ToDouble(std::string_view text);

// The minute of the day of "HH:MM:SS" (or "H:MM", seconds optional) as
// sent by the quote service; -1 when unreadable or not a time of day.
int ParseQuoteMinute(std::string_view text);

enum class TSecurityKind : int {
    AShare = 0,
    BShare = 1,
    Warrant = 2,
    Index = 3,
    ClosedFund = 4,
    ETF = 5,
    NewListing = 7,  // code beginning with N
    Other = 8,
};
TSecurityKind SecurityKind(std::string_view code);

// A security code reaches file names, so only what a code can be is
// accepted: ASCII letters and digits, or the separator "------".
bool IsValidCode(std::string_view code);

// Reversible scrambling of stored passwords (not encryption: it only keeps
// them from being read at a glance in the settings file). The key is a
// setting whose default is kDefaultScrambleKey; texts longer than the key
// reuse it from its start.
inline constexpr const char* kDefaultScrambleKey = "qmtzkfwnrhxbjdvp";
std::string ScrambleText(std::string_view text);
std::string UnscrambleText(std::string_view text);
// Must be 16 lower-case letters; anything else leaves the key unchanged.
bool SetScrambleKey(std::string_view key);

// "%.0n" and "%.2n": thousands separated by "," whatever the locale.
std::string FormatThousands(double value, int decimals);
// "%.3f", "%.2f" and friends without locale influence.
std::string FormatFixed(double value, int decimals);
// Thousandths as "%.3f" would print them, without going through a double.
std::string FormatMilli(int64_t milli);

// The same texts held on the stack, for the figures a refresh writes by the
// thousand: no allocation, and room for a suffix such as '%'.
class TNumberText {
public:
    std::string_view View() const { return std::string_view(buf_ + begin_, end_ - begin_); }
    operator std::string_view() const { return View(); }  // NOLINT: a text by design
    void Append(char c) {
        if (end_ < sizeof buf_)
            buf_[end_++] = c;
    }

private:
    friend TNumberText FixedText(double value, int decimals);
    friend TNumberText ThousandsText(double value);
    friend TNumberText MilliText(int64_t milli);
    friend TNumberText IntegerText(int64_t value);
    void Assign(std::string_view text);
    // Numbers are written backwards from kEnd, leaving room for a sign.
    static constexpr uint8_t kEnd = 48;
    char* End() { return buf_ + kEnd; }
    void SetFrom(const char* begin) {
        begin_ = static_cast<uint8_t>(begin - buf_);
        end_ = kEnd;
    }

    char buf_[96];  // the longest "%.0n" of a double fits
    uint8_t begin_ = 0;
    uint8_t end_ = 0;
};
TNumberText FixedText(double value, int decimals);  // FormatFixed
TNumberText ThousandsText(double value);            // FormatThousands(value, 0)
TNumberText MilliText(int64_t milli);               // FormatMilli
TNumberText IntegerText(int64_t value);             // std::to_string

// Folders beside the executable (or in the user's data folder when that one
// is not writable). Set once at start-up, before any worker runs.
const QString& DataDir();  // ends with '/'
const QString& TempDir();  // ends with '/'
void SetDataDirs(const QString& dataDir, const QString& tempDir);

// The quote, ranking and chart-picture services refuse requests without a
// referrer of their finance site.
inline constexpr const char* kFinanceReferer = "https://finance.sina.com.cn/";
// The stock pages the Tencent services' own requests come from.
inline constexpr const char* kTencentReferer = "https://gu.qq.com/";

#include "quote/staleness.h"

#include "quote/defines.h"
#include "quote/maininfo.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr int64_t kLeastStaleMs = 15000;
constexpr int64_t kLagSeconds = 180;

}  // namespace

bool InSession(bool hongKong, const QDateTime& now) {
    if (now.date().dayOfWeek() > 5)
        return false;
    const int minute = now.time().hour() * 60 + now.time().minute();
    constexpr int kAfternoon = 13 * 60;
    if (hongKong)
        return (minute >= 9 * 60 && minute < kHKMorningClose) ||
               (minute >= kAfternoon && minute < kHKClose);
    return (minute >= kPreOpenMinute && minute < kMorningClose) ||
           (minute >= kAfternoon && minute < kClose);
}

TQuoteAge QuoteAge(const TQuoteData& q, bool hongKong, const QDateTime& now, int intervalMs) {
    TQuoteAge age;
    if (!InSession(hongKong, now))
        return age;
    const int quoteMinute = ParseQuoteMinute(q.QuoteTime);
    // Quoted in the session but never traded: a suspension, not a delay.
    if (q.Change == "-" && quoteMinute >= kOpenMinute) {
        age.Suspended = true;
        return age;
    }
    const int64_t nowMs = now.toMSecsSinceEpoch();
    int64_t sinceGood = q.ReceivedMs > 0 ? (nowMs - q.ReceivedMs) / 1000 : 0;
    int64_t lag = 0;
    if (quoteMinute >= 0) {
        // "HH:MM:SS": the seconds are the last two digits.
        const std::string_view text = q.QuoteTime.View();
        int second = 0;
        if (text.size() >= 3 && text[text.size() - 3] == ':')
            second = (text[text.size() - 2] - '0') * 10 + (text[text.size() - 1] - '0');
        if (second < 0 || second > 59)
            second = 0;
        lag = now.time().msecsSinceStartOfDay() / 1000 - (quoteMinute * 60 + second);
    }
    const int64_t limitMs = std::max<int64_t>(3 * static_cast<int64_t>(intervalMs), kLeastStaleMs);
    age.Stale = (q.ReceivedMs > 0 && nowMs - q.ReceivedMs > limitMs) || lag > kLagSeconds ||
                q.ReceivedMs == 0;
    age.Seconds = age.Stale ? std::max(sinceGood, lag) : 0;
    return age;
}

QString DelayText(int64_t seconds) {
    if (seconds < 60)
        return QStringLiteral("行情延迟 %1 秒").arg(seconds);
    return QStringLiteral("行情延迟 %1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
}

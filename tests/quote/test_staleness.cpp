// When a row's figures count as stale, on a clock the test sets.

#include "quote/maininfo.h"
#include "quote/staleness.h"

#include <gtest/gtest.h>

namespace {

const QDate kFriday(2026, 12, 18);

QDateTime At(int h, int m, int s, QDate day = kFriday) {
    return QDateTime(day, QTime(h, m, s));
}

TEST(Staleness, RowsGoStaleOnlyInTheirSession) {
    struct TCase {
        const char* Name;
        QDateTime Now;
        int SecondsSinceQuote;  // since the last good quote came
        const char* QuoteTime;
        const char* Change;
        bool HongKong;
        int IntervalMs;
        bool Stale;
        bool Suspended;
        int64_t Seconds;
    } cases[] = {
        {"fresh", At(10, 30, 20), 10, "10:30:10", "0.010", false, 3000, false, false, 0},
        {"15 s at least", At(10, 30, 20), 16, "10:30:04", "0.010", false, 3000, true, false, 16},
        {"3 x a long interval", At(10, 30, 20), 25, "10:29:55", "0.010", false, 10000, false, false,
         0},
        {"past 3 x interval", At(10, 30, 20), 31, "10:29:49", "0.010", false, 10000, true, false,
         31},
        {"time lags 3:20", At(10, 30, 20), 3, "10:27:00", "0.010", false, 3000, true, false, 200},
        {"lag of 3:00 is not yet", At(10, 30, 20), 3, "10:27:20", "0.010", false, 3000, false,
         false, 0},
        {"pre-open counts", At(9, 20, 0), 20, "09:19:40", "-", false, 3000, true, false, 20},
        {"suspended", At(10, 30, 20), 100, "10:28:00", "-", false, 3000, false, true, 0},
        {"mainland lunch", At(12, 0, 0), 1800, "11:30:00", "0.010", false, 3000, false, false, 0},
        {"after the close", At(15, 30, 0), 1800, "15:00:00", "0.010", false, 3000, false, false, 0},
        {"Saturday", At(10, 30, 0, kFriday.addDays(1)), 86400, "15:00:00", "0.010", false, 3000,
         false, false, 0},
        {"Hong Kong at 11:50", At(11, 50, 0), 60, "11:49:00", "1.000", true, 3000, true, false, 60},
        {"Hong Kong after 16:00", At(16, 5, 0), 600, "15:55:00", "1.000", true, 3000, false, false,
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TQuoteData q;
        q.QuoteTime = c.QuoteTime;
        q.Change = c.Change;
        q.ReceivedMs = c.Now.toMSecsSinceEpoch() - c.SecondsSinceQuote * 1000LL;
        const TQuoteAge age = QuoteAge(q, c.HongKong, c.Now, c.IntervalMs);
        EXPECT_EQ(age.Stale, c.Stale);
        EXPECT_EQ(age.Suspended, c.Suspended);
        EXPECT_EQ(age.Seconds, c.Seconds);
    }
}

TEST(Staleness, AgeInTheDetailWindowsWords) {
    EXPECT_EQ(DelayText(200), QStringLiteral("行情延迟 3 分 20 秒"));
    EXPECT_EQ(DelayText(16), QStringLiteral("行情延迟 16 秒"));
}

}  // namespace

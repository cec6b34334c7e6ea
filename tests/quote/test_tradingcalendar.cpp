#include "portfolio/stockcatalogue.h"
#include "quote/maininfo.h"
#include "quote/pollschedule.h"
#include "quote/quotefigures.h"
#include "quote/recordlists.h"
#include "quote/servicesetup.h"
#include "quote/tradingcalendar.h"
#include "services/servicehub.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QDateTime At(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TTradingCalendar Shipped() {
    QString error;
    TTradingCalendar calendar = TTradingCalendar::Standard(QString(), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return calendar;
}

}  // namespace

TEST(TradingCalendar, ShippedHolidaysAndWeekends) {
    const TTradingCalendar c = Shipped();
    const struct {
        QDate day;
        bool mainland;
        bool hongKong;
    } days[] = {
        {QDate(2026, 12, 16), true, true},    // a Wednesday
        {QDate(2026, 12, 19), false, false},  // Saturday
        {QDate(2026, 12, 20), false, false},  // Sunday
        {QDate(2026, 10, 1), false, false},  {QDate(2026, 10, 7), false, true},
        {QDate(2026, 10, 8), true, true},    {QDate(2026, 2, 16), false, true},
        {QDate(2026, 2, 23), false, true},   {QDate(2026, 4, 3), true, false},  // Good Friday
        {QDate(2026, 7, 1), true, false},    {QDate(2026, 9, 25), false, true},
    };
    for (const auto& d : days) {
        SCOPED_TRACE(d.day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(c.IsTradingDay(TExchange::Mainland, d.day), d.mainland);
        EXPECT_EQ(c.IsTradingDay(TExchange::HongKong, d.day), d.hongKong);
    }
}

TEST(TradingCalendar, SessionsOfBothMarkets) {
    const TTradingCalendar c = Shipped();
    const struct {
        QDateTime at;
        bool mainland;
        bool hongKong;
    } cases[] = {
        {At(2026, 12, 16, 8, 59, 59), false, false},
        {At(2026, 12, 16, 9, 0), false, true},
        {At(2026, 12, 16, 9, 14, 59), false, true},
        {At(2026, 12, 16, 9, 15), true, true},
        {At(2026, 12, 16, 11, 30, 59), true, true},
        {At(2026, 12, 16, 11, 31), false, true},
        {At(2026, 12, 16, 12, 0, 59), false, true},
        {At(2026, 12, 16, 12, 1), false, false},
        {At(2026, 12, 16, 12, 59, 59), false, false},
        {At(2026, 12, 16, 13, 0), true, true},
        {At(2026, 12, 16, 15, 0, 59), true, true},
        {At(2026, 12, 16, 15, 1), false, true},
        {At(2026, 12, 16, 16, 10, 59), false, true},
        {At(2026, 12, 16, 16, 11), false, false},
        {At(2026, 10, 1, 10, 0), false, false},
        // Christmas Eve: Hong Kong trades the morning and its closing auction.
        {At(2026, 12, 24, 12, 10, 59), false, true},
        {At(2026, 12, 24, 12, 11), false, false},
        {At(2026, 12, 24, 13, 30), true, false},
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(x.at.toString().toStdString());
        EXPECT_EQ(c.InSession(TExchange::Mainland, x.at), x.mainland);
        EXPECT_EQ(c.InSession(TExchange::HongKong, x.at), x.hongKong);
    }
    EXPECT_EQ(c.NextOpen(TExchange::Mainland, At(2026, 9, 30, 15, 30)), At(2026, 10, 8, 9, 15));
    EXPECT_EQ(c.NextOpen(TExchange::HongKong, At(2026, 9, 30, 16, 30)), At(2026, 10, 2, 9, 0));
    EXPECT_EQ(c.NextOpen(TExchange::Mainland, At(2026, 12, 16, 11, 40)), At(2026, 12, 16, 13, 0));
    EXPECT_EQ(c.NextOpen(TExchange::Mainland, At(2026, 12, 18, 20, 0)), At(2026, 12, 21, 9, 15));
    EXPECT_EQ(c.NextOpen(TExchange::HongKong, At(2026, 12, 24, 12, 30)), At(2026, 12, 28, 9, 0));
    EXPECT_EQ(c.SessionsOn(TExchange::HongKong, QDate(2026, 12, 31)).size(), 1u);
    EXPECT_EQ(c.SessionsOn(TExchange::Mainland, QDate(2026, 12, 31)).size(), 2u);
}

TEST(TradingCalendar, UserFileAddsYearsABadOneIsIgnoredWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("holidays.txt"));
    auto write = [&](const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };

    write("# next year\ncn 2027-01-01  # New Year\n\nhk 2027-01-01\r\n");
    QString error;
    TTradingCalendar c = TTradingCalendar::Standard(path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_FALSE(c.IsTradingDay(TExchange::Mainland, QDate(2027, 1, 1)));
    EXPECT_FALSE(c.IsTradingDay(TExchange::HongKong, QDate(2027, 1, 1)));

    write("cn 2027-01-01\ncn 2027-02-30\n");
    c = TTradingCalendar::Standard(path, &error);
    EXPECT_TRUE(error.contains(QStringLiteral("第2行"))) << error.toStdString();
    EXPECT_TRUE(c.IsTradingDay(TExchange::Mainland, QDate(2027, 1, 1)));  // nothing of it taken
    EXPECT_FALSE(
        c.IsTradingDay(TExchange::Mainland, QDate(2026, 10, 1)));  // the shipped list holds

    for (const QByteArray& bad : {QByteArray("xx 2027-01-01\n"), QByteArray("cn\n"),
                                  QByteArray("cn 2027-01-01 2027-01-02\n")}) {
        TTradingCalendar other;
        EXPECT_FALSE(other.AddHolidays(bad, nullptr)) << bad.toStdString();
    }
}

TEST(TradingCalendar, TheHubReportsAnUnreadableFileOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile f(dir.filePath(QStringLiteral("holidays.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("holiday on new year's day\n");
    }
    TRecordLists lists;
    TStockCatalogue catalogue;
    TServiceHub hub(lists, catalogue);
    TServiceSetup setup;
    setup.DataDir = dir.path() + QLatin1Char('/');
    setup.PollAlways = false;
    hub.SetSetup(setup);
    EXPECT_TRUE(hub.TakeCalendarError().contains(QStringLiteral("holidays.txt")));
    EXPECT_TRUE(hub.TakeCalendarError().isEmpty());
    hub.SetSetup(setup);  // a settings reload: the same reason is not told again
    EXPECT_TRUE(hub.TakeCalendarError().isEmpty());
    // With "PollAlways" the calendar is not consulted.
    setup.PollAlways = true;
    hub.SetSetup(setup);
    EXPECT_TRUE(hub.MarketsOpen());
    EXPECT_TRUE(hub.MarketStateHint().isEmpty());
}

TEST(PollSchedule, StartRefreshThenSessionsOnly) {
    QDateTime now = At(2026, 12, 16, 20, 0);
    TPollSchedule s([&now] { return now; });
    s.SetCalendar(Shipped());
    s.SetMarkets({true, false});
    EXPECT_TRUE(s.Due());  // the refresh at start
    EXPECT_FALSE(s.Trading());
    now = now.addSecs(3);
    EXPECT_FALSE(s.Due());
    EXPECT_EQ(s.NextOpen(), At(2026, 12, 17, 9, 15));

    s.SetPollAlways(true);
    EXPECT_TRUE(s.Due());
    EXPECT_TRUE(s.Trading());
    s.SetPollAlways(false);

    // A machine waking long after the close makes up for nothing; one
    // shortly after it catches the close once.
    now = At(2026, 12, 17, 11, 31, 10);
    EXPECT_FALSE(s.Due());
    now = At(2026, 12, 17, 11, 31, 40);
    EXPECT_TRUE(s.Due());
    now = At(2026, 12, 17, 11, 31, 43);
    EXPECT_FALSE(s.Due());
    now = At(2026, 12, 17, 15, 20);
    EXPECT_FALSE(s.Due());
    // No watched market: only the start.
    TPollSchedule none([&now] { return now; });
    now = At(2026, 12, 17, 10, 0);
    EXPECT_TRUE(none.Due());
    EXPECT_FALSE(none.Due());
}

// A weekday whose quotes still carry the day before, five minutes into the
// session, is a closure the calendar did not know: no more asking today.
TEST(PollSchedule, QuotesStuckOnAnEarlierDayCloseTheMarketForTheDay) {
    TRecordLists lists;
    ASSERT_TRUE(lists.AddStock("600000", "浦发银行"));
    ASSERT_TRUE(lists.AddStock("00700", "腾讯控股"));
    const auto day = [&](int pos, int32_t d) {
        lists.Stock(pos)->Update([d](TQuoteData& q) { q.QuoteDay = d; });
    };
    QDateTime now = At(2026, 12, 18, 9, 34);
    TPollSchedule s([&now] { return now; });
    s.SetCalendar(Shipped());
    s.SetMarkets({true, true});
    day(0, 20261217);
    day(1, 20261218);

    s.NoteQuoteDays(lists);  // too early to tell
    EXPECT_TRUE(s.Calendar().IsTradingDay(TExchange::Mainland, now.date()));
    now = At(2026, 12, 18, 9, 40);
    s.NoteQuoteDays(lists);
    EXPECT_FALSE(s.Calendar().IsTradingDay(TExchange::Mainland, now.date()));
    EXPECT_TRUE(s.Calendar().IsTradingDay(TExchange::HongKong, now.date()));
    EXPECT_TRUE(s.Calendar().IsTradingDay(TExchange::Mainland, now.date().addDays(3)));

    // A reply form without the day teaches nothing.
    day(1, 0);
    s.NoteQuoteDays(lists);
    EXPECT_TRUE(s.Calendar().IsTradingDay(TExchange::HongKong, now.date()));
    lists.Clear();
}

TEST(QuoteDay, DatesAndStampsInEveryForm) {
    const std::pair<const char*, int32_t> cases[] = {
        {"2026-12-18", 20261218},
        {"2026/12/18", 20261218},
        {"2026/12/18 10:00:01", 20261218},
        {"20261218100001", 20261218},
        {"", 0},
        {"10:00:01", 0},
        {"2026-13-01", 0},
        {"2026-12-1x", 0},
    };
    for (const auto& [text, day] : cases)
        EXPECT_EQ(QuoteDayOf(text), day) << text;
}

// Between sessions the timer sleeps until the next thing that can be due,
// a minute at most, and wakes in time for the open and the close.
TEST(PollSchedule, SleepsUntilTheNextOpenOrCloseAMinuteAtMost) {
    QDateTime now;
    TPollSchedule s([&now] { return now; });
    s.SetCalendar(Shipped());
    s.SetMarkets({true, false});
    constexpr qint64 kCap = 60000;
    const struct {
        QDateTime At;
        qint64 Sleep;
    } cases[] = {
        {At(2026, 12, 17, 10, 0), 0},           // in session
        {At(2026, 12, 17, 9, 14, 50), 10000},   // the auction opens at 09:15
        {At(2026, 12, 17, 11, 31, 10), 20000},  // the morning's close is fetched at 11:31:30
        {At(2026, 12, 17, 12, 10), kCap},       // lunch
        {At(2026, 12, 17, 12, 59, 30), 30000},  // the afternoon opens at 13:00
        {At(2026, 12, 17, 20, 0), kCap},        // evening
        {At(2026, 12, 19, 10, 0), kCap},        // Saturday
        {At(2026, 10, 1, 10, 0), kCap},         // a holiday
    };
    for (const auto& c : cases) {
        now = c.At;
        s.Due();
        EXPECT_EQ(s.SleepMs(kCap), c.Sleep) << c.At.toString().toStdString();
    }
    s.SetPollAlways(true);
    now = At(2026, 12, 17, 20, 0);
    s.Due();
    EXPECT_EQ(s.SleepMs(kCap), 0);
    s.SetPollAlways(false);

    // A Hong Kong half day: the close is fetched after 12:10, and nothing
    // after that until the next trading day.
    s.SetMarkets({false, true});
    now = At(2026, 12, 24, 12, 11, 5);
    EXPECT_FALSE(s.Due());
    EXPECT_EQ(s.SleepMs(kCap), 25000);
    now = At(2026, 12, 24, 12, 11, 30);
    EXPECT_TRUE(s.Due());
    now = At(2026, 12, 24, 13, 30);
    EXPECT_FALSE(s.Due());
    EXPECT_EQ(s.SleepMs(kCap), kCap);
}

/*
 * Drives TRealTimeData, a series of points by minute backed by a file, through its life: live
 * quotes enter by AddPoint, history text by ReplaceWithHistory, and Save or the destructor writes
 * the points out for a later instance to load. Prices are in thousandths and volumes are running
 * day totals, from which the series derives the volume of a single minute. Results are read
 * through the view that Lock returns. The day comes from Clock, which the fixture pins, so a test
 * changes the day by pinning again. The saved-file tests share one three-record file and its
 * matching points.
 */
#include "intraday/realtimedata.h"

#include "quote/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the global
// namespace with MinutePoint. Inside the unnamed namespace below it would not be found, and a
// failed comparison would print raw bytes.
void PrintTo(const MinutePoint& p, std::ostream* os) {
    *os << "{price " << p.Price << ", volume " << p.Volume << ", minute volume " << p.MinuteVolume
        << ", minute " << p.Minute << "}";
}

namespace {

const QDate kDay(2024, 3, 15);  // the day of the saved-file fixture

// The lambda keeps its own copy of the day because the clock calls it long after this function has
// returned. Quotes bring their own time, so what matters here is the date.
void PinDay(const QDate& day) {
    Clock::SetNowForTesting([day] { return QDateTime(day, QTime(10, 0)); });
}

// A file that cannot be opened gives the same empty array as an empty file, so callers that care
// must compare against known contents.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves this helper but not the
// test that called it.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The hex fixture: byte pairs, blanks and "#" comments.
QByteArray SavedFixture() {
    QFile f(QStringLiteral(TICKWELL_TEST_DATA "/intraday/gg600000_20240315.hex"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QByteArray hex;
    while (!f.atEnd()) {
        QByteArray line = f.readLine();
        // The comment must go before decoding: fromHex skips characters that are not hex digits
        // but would take the letters a to f in a comment as data, such as the "ade" in "header".
        const qsizetype comment = line.indexOf('#');
        if (comment >= 0)
            line.truncate(comment);
        hex += line.simplified().replace(' ', "");
    }
    return QByteArray::fromHex(hex);
}

// What the saved file holds, with minutes counted from midnight: 570 is 9:30. The second minute
// volume is 150000 - 100000 = 50000; the third is 0 because the running total fell to 140000.
const std::vector<MinutePoint> kFixturePoints = {
    {10500, 100000, 100000, 570},
    {10520, 150000, 50000, 571},
    {10490, 140000, 0, 572},
};

// Returns a copy, so the view is gone before the caller compares or changes the series.
std::vector<MinutePoint> PointsOf(const TRealTimeData& s) {
    return s.Lock().Points();
}

class SeriesTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        PinDay(kDay);
    }
    // The clock setting is static and would otherwise carry the pinned day into the tests that run
    // next.
    void TearDown() override { Clock::SetNowForTesting(nullptr); }

    QString PathOf(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // Series made as locals in a test body are destroyed before TearDown and before this member,
    // so their final Save still finds both the folder and the pinned day.
    QTemporaryDir dir_;
};

// Seven characters mean Hong Kong and the eight-character names are A shares, whatever the prefix:
// hk00700x counts as an A share. The dot in the folder /da.ta checks that the name is cut from the
// last path part.
TEST(SeriesName, MarketFollowsTheNameLength) {
    const struct {
        const char* path;
        const char* name;
        TMarket market;
    } cases[] = {
        {"/data/gg00700.dat", "gg00700", TMarket::HongKong},
        {"/data/gg600000.dat", "gg600000", TMarket::AShare},
        {"/data/sh000001.dat", "sh000001", TMarket::AShare},
        {"/da.ta/hk00700x.dat", "hk00700x", TMarket::AShare},
    };
    for (const auto& c : cases) {
        const TRealTimeData s(QString::fromLatin1(c.path));
        EXPECT_EQ(s.SeriesName(), QString::fromLatin1(c.name)) << c.path;
        EXPECT_EQ(s.Market(), c.market) << c.path;
        EXPECT_EQ(s.OpenMinute(), 570) << c.path;
        EXPECT_EQ(s.FilePath(), QString::fromLatin1(c.path));
        // Lock already counts as a use and looks for the file; a missing one leaves points and day
        // empty.
        EXPECT_TRUE(s.Lock().Points().empty());
        EXPECT_TRUE(s.Lock().Day().isEmpty());
    }
}

struct Quote {
    int64_t price;
    int64_t volume;
    QTime time;
};

// A quote in the minute of the last point updates that point, and one in another minute appends.
// In the first case 10:01 gets 1000 - 400 = 600, then 1500 - 1000 = 500 more, which makes 1100.
// The first quote of a series gets its full volume at the open, but 0 later, because the total
// then covers minutes that were not seen.
TEST_F(SeriesTest, AddPointKeepsOnePointPerMinute) {
    const struct {
        const char* name;
        std::vector<Quote> quotes;
        std::vector<MinutePoint> points;
        // The largest minute volume so far. Starting over at the open resets it too: the 100000
        // traded at 15:00 gives way to 3000.
        int64_t maxMinuteVolume;
    } cases[] = {
        {"same minute adds the volume difference, takes the newer price",
         {{10000, 400, QTime(10, 0)},
          {10000, 1000, QTime(10, 1, 5)},
          {10100, 1500, QTime(10, 1, 40)}},
         {{10000, 400, 0, 600}, {10100, 1500, 1100, 601}},
         1100},
        {"lower volume in the same minute changes only the price",
         {{10000, 400, QTime(10, 0)}, {10000, 1000, QTime(10, 1)}, {9900, 900, QTime(10, 1, 30)}},
         {{10000, 400, 0, 600}, {9900, 1000, 600, 601}},
         600},
        {"first quote at the open takes the whole volume",
         {{10000, 5000, QTime(9, 30, 10)}},
         {{10000, 5000, 5000, 570}},
         5000},
        {"first quote after the open takes none",
         {{10000, 5000, QTime(9, 31)}},
         {{10000, 5000, 0, 571}},
         0},
        {"second quote of the opening minute updates it",
         {{10000, 5000, QTime(9, 30)}, {10010, 7000, QTime(9, 30, 30)}},
         {{10010, 7000, 7000, 570}},
         7000},
        {"opening minute after other minutes starts over",
         {{9000, 800000, QTime(14, 59)}, {9010, 900000, QTime(15, 0)}, {10000, 3000, QTime(9, 30)}},
         {{10000, 3000, 3000, 570}},
         3000},
        {"price of zero or below adds nothing",
         {{10000, 100, QTime(10, 0)}, {0, 200, QTime(10, 1)}, {-1, 300, QTime(10, 2)}},
         {{10000, 100, 0, 600}},
         0},
        {"price beyond 32 bits adds nothing", {{int64_t{1} << 31, 100, QTime(10, 0)}}, {}, 0},
        {"falling volume trades nothing in its minute",
         {{10000, 1000, QTime(10, 0)}, {10000, 800, QTime(10, 1)}},
         {{10000, 1000, 0, 600}, {10000, 800, 0, 601}},
         0},
        // Fuzz finding: a service whose day volume collapses must not leave
        // a minute of -1e18 for the chart's bars.
        {"collapsed day volume leaves no negative minute",
         {{10000, 1000000000000000000, QTime(10, 0)},
          {10000, 0, QTime(10, 1)},
          {10000, 100, QTime(10, 2)}},
         {{10000, 1000000000000000000, 0, 600}, {10000, 0, 0, 601}, {10000, 100, 100, 602}},
         100},
        {"negative volume at the open is no minute volume",
         {{10000, -5000, QTime(9, 30)}},
         {{10000, -5000, 0, 570}},
         0},
        {"an earlier minute is appended, not sorted in",
         {{10000, 1000, QTime(10, 5)}, {10000, 1500, QTime(10, 2)}},
         {{10000, 1000, 0, 605}, {10000, 1500, 500, 602}},
         500},
    };
    for (const auto& c : cases) {
        // Without this the new series would load the points that the previous one saved in its
        // destructor, and the first quote would continue them.
        QFile::remove(PathOf("gg600000.dat"));  // left by the case before
        TRealTimeData s(PathOf("gg600000.dat"));
        for (const Quote& q : c.quotes)
            s.AddPoint(q.price, q.volume, q.time);
        const auto view = s.Lock();
        EXPECT_EQ(view.Points(), c.points) << c.name;
        EXPECT_EQ(view.MaxMinuteVolume(), c.maxMinuteVolume) << c.name;
    }
}

// Fuzz finding: quotes going back and forth between two minutes appended a
// point each, so a live day could grow a series without end. No source
// takes more points than a day has minutes.
TEST_F(SeriesTest, NeverMorePointsThanADayHasMinutes) {
    constexpr size_t kDayMinutes = 24 * 60;
    TRealTimeData s(PathOf("gg600000.dat"));
    // Two alternating minutes never match the last point, so without the cap this would append
    // 4000 points instead of stopping at 1440.
    for (int i = 0; i < 4000; ++i)
        s.AddPoint(10000, 1000 + i, i % 2 ? QTime(10, 1) : QTime(10, 0));
    EXPECT_EQ(PointsOf(s).size(), kDayMinutes);

    std::string history;
    for (int i = 0; i < 4000; ++i)
        history += i % 2 ? "1001,10.00,1;" : "1000,10.00,1;";
    s.ReplaceWithHistory(history);
    EXPECT_EQ(PointsOf(s).size(), kDayMinutes);

    s.Save();
    QByteArray longFile = ReadBytes(PathOf("gg600000.dat"));
    // Appends the records a second time behind the single header, giving 2880 whole records, so
    // loading has to apply the cap as well.
    longFile += longFile.mid(10);
    WriteBytes(PathOf("gg600000.dat"), longFile);
    EXPECT_EQ(PointsOf(TRealTimeData(PathOf("gg600000.dat"))).size(), kDayMinutes);
}

TEST_F(SeriesTest, NewDayStartsOverClearKeepsDayAndMaximum) {
    TRealTimeData s(PathOf("gg600000.dat"));
    s.AddPoint(10000, 1000, QTime(9, 30));
    s.AddPoint(10100, 1600, QTime(9, 31));
    EXPECT_EQ(s.Lock().Day(), QStringLiteral("20240315"));

    s.Clear();
    {
        const auto view = s.Lock();
        EXPECT_TRUE(view.Points().empty());
        EXPECT_EQ(view.Day(), QStringLiteral("20240315"));
        // The opening minute's 1000 outlasts Clear, although no remaining point has that volume.
        EXPECT_EQ(view.MaxMinuteVolume(), 1000);
    }

    s.AddPoint(10000, 1000, QTime(9, 32));
    s.AddPoint(10000, 1900, QTime(9, 33));
    PinDay(kDay.addDays(1));
    // The day now differs from the one the series holds, so the old points go first. Had they
    // stayed, this minute would show 2000 - 1900 = 100 instead of 0.
    s.AddPoint(10200, 2000, QTime(10, 0));
    const auto view = s.Lock();
    EXPECT_EQ(view.Points(), (std::vector<MinutePoint>{{10200, 2000, 0, 600}}));
    EXPECT_EQ(view.Day(), QStringLiteral("20240316"));
}

TEST_F(SeriesTest, SavedFileMatchesTheFormatByteForByte) {
    {
        TRealTimeData s(PathOf("gg600000.dat"));
        s.AddPoint(10500, 100000, QTime(9, 30, 5));
        s.AddPoint(10520, 150000, QTime(9, 31));
        s.AddPoint(10490, 140000, QTime(9, 32, 59));
        s.Save();
    }
    const QByteArray expected = SavedFixture();
    // A 10-byte header, "YT" and the date, then three records of 32 bytes: 10 + 96 = 106. This
    // also stops the test if the fixture could not be read.
    ASSERT_EQ(expected.size(), 106);
    EXPECT_EQ(ReadBytes(PathOf("gg600000.dat")).toHex(' '), expected.toHex(' '));
}

TEST_F(SeriesTest, LoadTakesOnlyTodaysWholeRecords) {
    const QByteArray file = SavedFixture();
    // Works on a copy and sets the low two bytes of the little-endian price at the start of a
    // record. The fixture prices fit in two bytes, so the upper ones are already 0 and low becomes
    // the whole price.
    const auto withPrice = [](QByteArray b, int record, char low) {
        b[10 + 32 * record] = low;
        b[10 + 32 * record + 1] = 0;
        return b;
    };
    // Fuzz finding: a corrupted minute volume of about -1e18 reached the
    // chart's bar arithmetic.
    QByteArray wildVolume = file;
    // Skips the header and the first record to reach the minute volume, 16 bytes into the second
    // record.
    qToLittleEndian<int64_t>(-1000000000000000000, wildVolume.data() + 10 + 32 + 16);
    std::vector<MinutePoint> wildPoints = kFixturePoints;
    wildPoints[1].MinuteVolume = 0;
    QByteArray reservedSet = file;
    // Bytes 4 to 7 and 28 to 31 of a record carry no value, so filling them must not change what
    // is loaded.
    for (int record = 0; record < 3; ++record)
        for (int at : {4, 5, 6, 7, 28, 29, 30, 31})
            reservedSet[10 + 32 * record + at] = char(0xff);
    const std::vector<MinutePoint> none;
    const std::vector<MinutePoint> firstTwo(kFixturePoints.begin(), kFixturePoints.begin() + 2);

    const struct {
        const char* name;
        QByteArray bytes;
        QDate today;
        std::vector<MinutePoint> points;
        int64_t maxMinuteVolume;
    } cases[] = {
        {"today's file", file, kDay, kFixturePoints, 100000},
        {"yesterday's file", file, kDay.addDays(1), none, 0},
        {"tomorrow's file", file, kDay.addDays(-1), none, 0},
        {"last record cut short", file.left(file.size() - 5), kDay, firstTwo, 100000},
        {"header only", file.left(10), kDay, none, 0},
        {"shorter than the header", file.left(9), kDay, none, 0},
        {"reserved bytes are ignored", reservedSet, kDay, kFixturePoints, 100000},
        {"negative minute volume loads as none", wildVolume, kDay, wildPoints, 100000},
        {"price below 1 is skipped",
         withPrice(withPrice(file, 0, 0), 1, char(0xff)),  // 0 and 255
         kDay,
         {{255, 150000, 50000, 571}, kFixturePoints[2]},
         50000},
    };
    // A bad record does not end the load: with the first price at 0, the other two records still
    // come in and the maximum drops to 50000. The file cut by 5 bytes has 91 bytes after the
    // header, enough for two whole records.
    for (const auto& c : cases) {
        const QString path = PathOf("gg600000.dat");
        WriteBytes(path, c.bytes);
        PinDay(c.today);
        {
            TRealTimeData s(path);
            const auto view = s.Lock();
            EXPECT_EQ(view.Points(), c.points) << c.name;
            EXPECT_EQ(view.MaxMinuteVolume(), c.maxMinuteVolume) << c.name;
        }
        // Whatever was not loaded is left on disk as it was.
        if (c.points.empty()) {
            // The series has been destroyed by now, so this covers the destructor's Save too.
            EXPECT_EQ(ReadBytes(path), c.bytes) << c.name;
        }
    }
}

TEST_F(SeriesTest, MissingFileGivesEmptySeries) {
    TRealTimeData s(PathOf("sh000001.dat"));
    EXPECT_TRUE(s.Lock().Points().empty());
}

TEST_F(SeriesTest, UnreadableFileIsSkippedAtFirstUseAndNeverWrittenOver) {
    // A directory where the file should be cannot be opened, even by root.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("gg600000.dat")));
    TRealTimeData s(PathOf("gg600000.dat"));
    // The first use may be a paint: it goes on with an empty series.
    EXPECT_TRUE(PointsOf(s).empty());
    EXPECT_THROW(s.Load(), std::runtime_error) << "an explicit read still reports it";
    // Live quotes still work in memory after the failed read; the series just does not write them
    // to a path it could not read.
    s.AddPoint(10600, 170000, QTime(10, 0));
    EXPECT_EQ(PointsOf(s).size(), 1u);
    EXPECT_NO_THROW(s.Save());
    EXPECT_TRUE(QFileInfo(PathOf("gg600000.dat")).isDir());
}

// The file is read when the series is first used, whichever use that is,
// and the series then behaves as if it had been read at its making.
TEST_F(SeriesTest, FileIsReadAtTheFirstUse) {
    const struct {
        const char* name;
        std::function<void(TRealTimeData&)> firstUse;
        std::vector<MinutePoint> points;
        QString day;
    } cases[] = {
        {"a live quote continues the day",
         [](TRealTimeData& s) { s.AddPoint(10600, 170000, QTime(10, 0)); },
         {kFixturePoints[0], kFixturePoints[1], kFixturePoints[2], {10600, 170000, 30000, 600}},
         QStringLiteral("20240315")},
        {"clearing keeps the file's day",
         [](TRealTimeData& s) { s.Clear(); },
         {},
         QStringLiteral("20240315")},
        {"reading", [](TRealTimeData&) {}, kFixturePoints, QStringLiteral("20240315")},
        {"a history replaces the points",
         [](TRealTimeData& s) { s.ReplaceWithHistory("0930,10.00,100;"); },
         {{10000, 10000, 10000, 570}},
         QStringLiteral("20240315")},
    };
    for (const auto& c : cases) {
        const QString path = PathOf("gg600000.dat");
        // The constructor must find no file, or an early read in it could pass unnoticed.
        QFile::remove(path);
        TRealTimeData s(path);
        // Written after the series was made: only a later read sees it.
        WriteBytes(path, SavedFixture());
        // For the "reading" case this does nothing, and PointsOf below is the first use. In the
        // quote case the file's last total counts: 170000 - 140000 = 30000.
        c.firstUse(s);
        EXPECT_EQ(PointsOf(s), c.points) << c.name;
        EXPECT_EQ(s.Lock().Day(), c.day) << c.name;
    }
}

// A series nobody used writes nothing, at exit neither.
TEST_F(SeriesTest, UnusedSeriesLeavesItsFileAlone) {
    const QString path = PathOf("gg600000.dat");
    WriteBytes(path, SavedFixture());
    {
        // Had the constructor read the file, Save or the destructor would write the points back
        // and the removed file would reappear.
        TRealTimeData s(path);
        QFile::remove(path);
        s.Save();
    }
    EXPECT_FALSE(QFile::exists(path));
}

// A list rebuild recreates every series from its file; the next live quote
// must continue the day, not wipe the morning.
TEST_F(SeriesTest, LiveQuoteContinuesTodaysLoadedPoints) {
    WriteBytes(PathOf("gg600000.dat"), SavedFixture());
    TRealTimeData s(PathOf("gg600000.dat"));
    // The day comes from the file header. It equals the pinned day, which is why the next quote
    // appends instead of starting over.
    EXPECT_EQ(s.Lock().Day(), QStringLiteral("20240315"));
    s.AddPoint(10600, 170000, QTime(10, 0));
    std::vector<MinutePoint> expected = kFixturePoints;
    expected.push_back({10600, 170000, 30000, 600});
    EXPECT_EQ(PointsOf(s), expected);
}

TEST_F(SeriesTest, EmptySeriesDoesNotOverwriteTheFile) {
    const QString path = PathOf("gg600000.dat");
    WriteBytes(path, SavedFixture());
    PinDay(kDay.addDays(1));
    {
        TRealTimeData s(path);  // yesterday's: not loaded
        s.Save();
        // Gives the series a day but, after Clear, no points: having a day alone must not be
        // enough for Save to write.
        s.AddPoint(10000, 100, QTime(10, 0));
        s.Clear();
        s.Save();
    }  // and the destructor's Save
    EXPECT_EQ(ReadBytes(path), SavedFixture());
}

TEST_F(SeriesTest, DestructorSavesPointsWithoutLiveQuoteUnderToday) {
    const QString path = PathOf("sh000001.dat");
    {
        TRealTimeData s(path);
        s.ReplaceWithHistory("0930,10.00,100;0931,10.05,250;");
        // History text does not set the day, so Save has to take the date for the header from the
        // clock.
        EXPECT_TRUE(s.Lock().Day().isEmpty());
    }
    EXPECT_TRUE(ReadBytes(path).startsWith("YT20240315"));
    TRealTimeData reloaded(path);
    EXPECT_EQ(PointsOf(reloaded),
              (std::vector<MinutePoint>{{10000, 10000, 10000, 570}, {10050, 25000, 15000, 571}}));
}

TEST_F(SeriesTest, SaveIntoVanishedFolderThrowsWithPath) {
    const QString folder = PathOf("Data");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/gg600000.dat");
    // Held by pointer so that the destructor can be run inside EXPECT_NO_THROW below. An exception
    // leaving a destructor would normally end the process.
    auto s = std::make_unique<TRealTimeData>(path);
    s->AddPoint(10000, 100, QTime(10, 0));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    try {
        s->Save();
        ADD_FAILURE() << "Save reported success";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(s.reset());  // the destructor drops the same failure
}

// A disk that fills up in the middle of the write: the old file stays whole
// and no partial file is left beside it. The file-size limit makes the
// write fail even for root.
TEST_F(SeriesTest, FailedWriteKeepsThePreviousFile) {
    const QString path = PathOf("gg600000.dat");
    TRealTimeData s(path);
    s.AddPoint(10000, 100, QTime(9, 30));
    s.Save();
    const QByteArray before = ReadBytes(path);
    ASSERT_EQ(before.size(), 42);
    // With these the file needs 10 + 21 * 32 = 682 bytes, far above the 100 allowed below.
    for (int m = 1; m <= 20; ++m)
        s.AddPoint(10000 + m, 100 + m, QTime(9, 30 + m));

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the oversized write return an error
    // that Save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowering just the soft limit leaves room to raise it again without privileges.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is kept in a flag and checked after the limit is restored, since the limit holds
    // for the whole process and would also hit test output that goes to a file.
    bool threw = false;
    try {
        s.Save();
    } catch (const std::runtime_error&) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("gg600000.dat")});

    s.Save();  // room again: the full series lands
    EXPECT_EQ(ReadBytes(path).size(), 10 + 21 * 32);
}

// Records end at ";" or a line break and need exactly three fields: time, price and running volume
// in lots of 100 shares. So "0932,10.10,300" becomes minute 572, price 10100 and volume 30000.
// Unlike AddPoint, this keeps a record whose price is 0. In the overflow case, 92233720368547759 *
// 100 is just above the 64-bit maximum.
TEST_F(SeriesTest, ReplaceWithHistoryTakesTheWellFormedRecords) {
    const struct {
        const char* name;
        const char* text;
        std::vector<MinutePoint> points;
        int64_t maxMinuteVolume;
    } cases[] = {
        {"plain records",
         "0930,10.00,100;0931,10.05,250;",
         {{10000, 10000, 10000, 570}, {10050, 25000, 15000, 571}},
         15000},
        {"header line, two and four fields, empty records, no trailing ;",
         "date:240315;0930,10.00,100;0931,10.05;;0932,10.10,300;0933,1,2,3;1301,9.99,310",
         {{10000, 10000, 10000, 570}, {10100, 30000, 20000, 572}, {9990, 31000, 1000, 781}},
         20000},
        {"line breaks and blanks around records",
         " 0930,10.00,100 \r\n0931, 10.05 ,250\n;\n",
         {{10000, 10000, 10000, 570}, {10050, 25000, 15000, 571}},
         15000},
        {"unreadable numbers count as 0, the record stays",
         "09x0,abc,1y0;0931,10.05,2.5;",
         {{0, 0, 0, 0}, {10050, 0, 0, 571}},
         0},
        {"lots that overflow in shares count as 0",
         "0930,10.00,92233720368547759;",
         {{10000, 0, 0, 570}},
         0},
        {"nothing", "", {}, 0},
    };
    for (const auto& c : cases) {
        QFile::remove(PathOf("sh000001.dat"));
        TRealTimeData s(PathOf("sh000001.dat"));
        // Also sets the day, which the replacement keeps, as the last check of the loop shows.
        s.AddPoint(10000, 999999, QTime(9, 30));  // replaced, maximum included
        s.ReplaceWithHistory(c.text);
        const auto view = s.Lock();
        EXPECT_EQ(view.Points(), c.points) << c.name;
        EXPECT_EQ(view.MaxMinuteVolume(), c.maxMinuteVolume) << c.name;
        EXPECT_EQ(view.Day(), QStringLiteral("20240315")) << c.name;
    }
}

// History can still hold an older trading day; until a live quote has set
// the day, the first one starts the series over.
TEST_F(SeriesTest, FirstLiveQuoteAfterHistoryStartsOver) {
    TRealTimeData s(PathOf("sh000001.dat"));
    s.ReplaceWithHistory("1459,10.00,100;1500,10.05,250;");
    // The series has points but no day yet, so they are dropped and 10:00 becomes a first quote
    // after the open, with minute volume 0.
    s.AddPoint(10300, 500, QTime(10, 0));
    EXPECT_EQ(PointsOf(s), (std::vector<MinutePoint>{{10300, 500, 0, 600}}));
}

}  // namespace

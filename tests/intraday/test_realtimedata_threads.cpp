/*
 * Runs one thread that adds and clears points against another that reads views and saves, then
 * checks the file left at the end. The clock is pinned before the worker starts, and the worker is
 * joined before the final save and comparison.
 */
#include "intraday/realtimedata.h"

#include "quote/clock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The refresh worker adds and clears while the GUI thread walks the points
// and saves. Every view must show a consistent series and every saved file
// must be whole.
TEST(SeriesThreads, AddAndClearRaceReadersAndSave) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Clock::SetNowForTesting([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 0)); });
    const QString path = dir.filePath(QStringLiteral("gg600000.dat"));
    TRealTimeData series(path);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        int64_t volume = 0;
        for (int round = 0; round < 20; ++round) {
            for (int m = 0; m < 120; ++m) {
                volume += 100;
                series.AddPoint(10000 + m, volume, QTime(9, 30).addSecs(60 * m));
                series.AddPoint(10001 + m, volume + 50, QTime(9, 30).addSecs(60 * m + 30));
            }
            series.Clear();
        }
        // The last Clear left no points, and an empty series writes no file, so this point gives
        // the final Save something to write.
        series.AddPoint(10000, volume, QTime(10, 0));
        done = true;
    });

    int views = 0;
    bool consistent = true;
    while (!done) {
        {
            // The inner block releases the view before this same thread calls Save.
            const auto view = series.Lock();
            const auto& points = view.Points();
            for (size_t i = 0; i < points.size(); ++i) {
                // Holds across Clear because the maximum is kept. Minutes rise strictly from 570
                // to 689 within a round.
                if (points[i].MinuteVolume > view.MaxMinuteVolume() ||
                    (i > 0 && points[i].Minute <= points[i - 1].Minute))
                    consistent = false;
            }
            ++views;
        }
        series.Save();
    }
    worker.join();
    EXPECT_TRUE(consistent);
    EXPECT_GT(views, 0);

    series.Save();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("YT20240315"));
    EXPECT_EQ((bytes.size() - 10) % 32, 0);
    const std::vector<MinutePoint> saved = series.Lock().Points();
    // Loading needs the clock still pinned to the day in the header.
    EXPECT_EQ(TRealTimeData(path).Lock().Points(), saved);
    Clock::SetNowForTesting(nullptr);
}

}  // namespace

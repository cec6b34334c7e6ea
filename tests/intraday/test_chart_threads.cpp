#include "intraday/chart.h"
#include "intraday/realtimedata.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The refresh worker adds points while the GUI thread draws the chart; the
// drawing must see the series whole (ThreadSanitizer watches the rest).
TEST(ChartThreads, DrawWhileTheWorkerAddsPoints) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TRealTimeData series(dir.filePath(QStringLiteral("gg600000.dat")));
    constexpr int kMinutes = 60;

    // The worker keeps going until the drawing has run a few times over its
    // points, however the scheduler shares the cores; a minute's bound only
    // keeps a drawing that never starts from hanging the suite.
    std::atomic<int> draws{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (int round = 0; round < 5 || (draws < 20 && std::chrono::steady_clock::now() < giveUp);
             ++round) {
            int64_t volume = 0;
            for (int m = 0; m < kMinutes; ++m) {
                volume += 100;
                series.AddPoint(10000 + m, volume, QTime(9, 30).addSecs(60 * m));
            }
        }
        done = true;
    });

    const TChartColors colors;
    QImage image(325, 150, QImage::Format_RGB32);
    while (!done) {
        DrawChart(series, 10000, 10100, 9900, 10050, image, colors);
        ++draws;
    }
    worker.join();
    EXPECT_GE(draws, 20);

    // Every minute of the last round carries a full bar on the bottom row.
    DrawChart(series, 10000, 10100, 9900, 10050, image, colors);
    int bars = 0;
    for (int x = 0; x < image.width(); ++x)
        bars += image.pixel(x, 135) == colors.Volume;
    EXPECT_EQ(bars, kMinutes);
}

}  // namespace

// A series file from disk: today's header, then whatever records the
// input holds. Loaded, continued by a live quote, and drawn.
#include "intraday/chart.h"
#include "intraday/realtimedata.h"
#include "quote/clock.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

QTemporaryDir* g_dir = nullptr;
QImage* g_image = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Labels need fonts, and fonts an application object.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    Clock::SetNowForTesting([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 30, 5)); });
    g_dir = new QTemporaryDir;
    g_image = new QImage(341, 151, QImage::Format_ARGB32_Premultiplied);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Half the inputs are drawn as Hong Kong series (a 5-digit code).
    const bool hongKong = size > 0 && (data[0] & 1);
    const QString path =
        g_dir->filePath(hongKong ? QStringLiteral("gg00700.dat") : QStringLiteral("gg600000.dat"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write("YT20261215", 10);
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    TRealTimeData series(path);
    {
        const auto view = series.Lock();
        for (const MinutePoint& p : view.Points()) {
            if (p.MinuteVolume < 0 || p.Price <= 0)
                std::abort();
        }
    }
    // A live quote continues what the file held.
    series.AddPoint(10000, 100, 10 * 60 + 30, QDate(2026, 12, 15));
    DrawChart(series, 10000, 0, 0, 10000, *g_image, TChartColors{});
    return 0;
}

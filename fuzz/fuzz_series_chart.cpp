// The chart of a series loaded from a file (today's header, then the
// input's records) and continued by a live quote. Bytes after the last
// whole record, when there are 16 or more, give the previous close, high,
// low and price the chart is drawn against; without them it is a plain day.
#include "fuzz/fuzztempdir.h"
#include "intraday/chart.h"
#include "intraday/realtimedata.h"
#include "quote/clock.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>

namespace {

QImage* g_image = nullptr;
// Loaded anew for each input and never saved: they live for the whole run.
TRealTimeData* g_series[2] = {};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Labels need fonts, and fonts an application object.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    Clock::SetNowForTesting([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 30, 5)); });
    g_image = new QImage(341, 151, QImage::Format_ARGB32_Premultiplied);
    g_series[0] = new TRealTimeData(FuzzTempDir().filePath(QStringLiteral("gg600000.dat")));
    g_series[1] = new TRealTimeData(FuzzTempDir().filePath(QStringLiteral("gg00700.dat")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Half the inputs are drawn as Hong Kong series (a 5-digit code).
    TRealTimeData& series = *g_series[size > 0 && (data[0] & 1) ? 1 : 0];
    {
        QFile file(series.FilePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write("YT20261215", 10);
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    series.Load();
    series.AddPoint(10000, 100, 10 * 60 + 30, QDate(2026, 12, 15));

    int32_t quote[4] = {10000, 0, 0, 10000};  // previous close, high, low, price
    if (const size_t rest = size % 32; rest >= sizeof quote) {
        for (int i = 0; i < 4; ++i)
            quote[i] = qFromLittleEndian<int32_t>(data + size - rest + 4 * i);
    }
    DrawChart(series, quote[0], quote[1], quote[2], quote[3], *g_image, TChartColors{});

    // The scale is symmetric around the previous close, whose line lies
    // inside the plot.
    const TChartState& c = series.Lock().Chart();
    if (c.Range < 0 || c.BaselineY <= c.PlotRect.top() || c.BaselineY >= c.PlotRect.bottom())
        std::abort();
    return 0;
}

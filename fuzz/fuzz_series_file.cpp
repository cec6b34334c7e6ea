// A series file from disk: today's header, then whatever records the
// input holds. Loaded, continued by a live quote, saved, and read back.
// Drawing what was loaded is fuzz_series_chart's part.
#include "fuzz/fuzztempdir.h"
#include "intraday/realtimedata.h"
#include "quote/clock.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

QTemporaryDir* g_dir = nullptr;
// Read back into series that live for the whole run, so that reading back
// saves nothing.
TRealTimeData* g_readers[2] = {};

bool Same(const std::vector<MinutePoint>& a, const std::vector<MinutePoint>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Price != b[i].Price || a[i].Volume != b[i].Volume ||
            a[i].MinuteVolume != b[i].MinuteVolume || a[i].Minute != b[i].Minute)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Clock::SetNowForTesting([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 30, 5)); });
    g_dir = &FuzzTempDir();
    g_readers[0] = new TRealTimeData(g_dir->filePath(QStringLiteral("gg600000.dat")));
    g_readers[1] = new TRealTimeData(g_dir->filePath(QStringLiteral("gg00700.dat")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Half the inputs are Hong Kong series (a 5-digit code).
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
    std::vector<MinutePoint> saved;
    {
        TRealTimeData series(path);
        {
            const auto view = series.Lock();
            for (const MinutePoint& p : view.Points()) {
                if (p.MinuteVolume < 0 || p.Price <= 0 || p.MinuteVolume > view.MaxMinuteVolume())
                    std::abort();
            }
        }
        // A live quote continues what the file held; the series is saved
        // when it goes.
        series.AddPoint(10000, 100, 10 * 60 + 30, QDate(2026, 12, 15));
        saved = series.Lock().Points();
    }
    // What was saved reads back as it was.
    TRealTimeData& reader = *g_readers[hongKong ? 1 : 0];
    reader.Load();
    if (!Same(reader.Lock().Points(), saved))
        std::abort();
    return 0;
}

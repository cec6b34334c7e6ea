// A minute-history text ("HHMM,price,lots;" repeated) replacing a series.
#include "intraday/realtimedata.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TRealTimeData* series =
        new TRealTimeData(QDir::tempPath() + u"/tickwell-fuzz-none/gg600000.dat");
    series->ReplaceWithHistory(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto view = series->Lock();
    if (view.MaxMinuteVolume() < 0)
        std::abort();
    for (const MinutePoint& p : view.Points()) {
        if (p.MinuteVolume < 0)
            std::abort();
    }
    return 0;
}

// A reply of the JSON minute query, read for a main-board stock, a STAR
// stock and an index; a reply taken must give a valid day and a history
// the series reads back minute for minute.
#include "intraday/minutequery.h"
#include "intraday/realtimedata.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TRealTimeData* series =
        new TRealTimeData(QDir::tempPath() + u"/tickwell-fuzz-none/gg600000.dat");
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    for (const char* code : {"sh600000", "sh688981", "sz399001"}) {
        const auto history = ParseMinuteQueryReply(reply, code);
        if (!history)
            continue;
        if (!history->Day.isValid() || history->Text.empty())
            std::abort();
        size_t records = 0;
        for (const char c : history->Text)
            records += c == ';';
        series->ReplaceWithHistory(history->Text, history->Day);
        const auto view = series->Lock();
        // Every record is whole, so every one becomes a point, in order.
        if (view.Points().size() != records || view.MaxMinuteVolume() < 0)
            std::abort();
        int last = -1;
        for (const MinutePoint& p : view.Points()) {
            if (p.Minute <= last || p.MinuteVolume < 0)
                std::abort();
            last = p.Minute;
        }
    }
    return 0;
}

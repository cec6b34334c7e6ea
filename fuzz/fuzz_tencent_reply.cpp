// A whole reply of the second quote service as it comes off the network
// (GBK), applied by both passes to watched A-share, STAR and Hong Kong
// records and to indices.
// The records live across inputs, so one input's quotes meet the series
// the previous ones left, as on a live day.
#include "intraday/realtimedata.h"
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/recordlists.h"
#include "quote/tencentquotes.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

TRecordLists* g_lists = nullptr;

void AddIndex(const std::string& code) {
    auto r = std::make_unique<TMainInfo>();
    r->Index = static_cast<int32_t>(g_lists->IndexRecords().size());
    r->Code = code;
    r->Series = std::make_unique<TRealTimeData>(DataDir() + QString::fromStdString(code) + u".dat");
    g_lists->AppendIndex(std::move(r));
}

void CheckSeries(const TMainInfo& r) {
    if (!r.Series)
        return;
    const auto view = r.Series->Lock();
    if (view.MaxMinuteVolume() < 0)
        std::abort();
    for (const MinutePoint& p : view.Points()) {
        if (p.MinuteVolume < 0 || p.Price <= 0)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Series files go nowhere: the folder does not exist, so nothing is
    // loaded and every save fails quietly.
    SetDataDirs(QDir::tempPath() + u"/tickwell-fuzz-none/", QString());
    Clock::SetNowForTesting([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 30, 5)); });
    g_lists = new TRecordLists;  // kept for the whole run, like the main window's
    for (const char* code : {"600000", "000001", "688981", "00700", "510050"})
        g_lists->AddStock(code, "");
    for (const char* code : {"sh000001", "sz399001", "sh000300", "sz399107", "hkHSI"})
        AddIndex(code);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply =
        DecodeGbk(std::string_view(reinterpret_cast<const char*>(data), size));
    TTencentQuotes web(*g_lists, TQuoteServices{});
    web.ApplyStockReply(reply);
    web.ApplyIndexReply(reply);
    for (const auto& r : g_lists->StockRecords())
        CheckSeries(*r);
    for (const auto& r : g_lists->IndexRecords())
        CheckSeries(*r);
    return 0;
}

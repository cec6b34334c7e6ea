// The update server's float-share reply (GBK, "code=count" entries split by
// "|" or line breaks) applied to the watched stocks, then a quote that
// works out their turnover rate from what the reply set.
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/getwebdata.h"
#include "quote/recordlists.h"
#include "services/updatethread.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

TRecordLists* g_lists = nullptr;

// A count the stocks hold before each reply. A reply may set it too, but
// only for a stock it names.
constexpr int64_t kUnset = -4242;

const char kQuotes[] =
    "var hq_str_sh600000=\"浦发银行,10.000,9.900,10.050,10.100,9.800,10.040,10.050,"
    "9223372036854775807,1000000.000,100,10.040,200,10.030,300,10.020,400,10.010,500,10.000,"
    "100,10.050,200,10.060,300,10.070,400,10.080,500,10.090,2026-12-15,10:30:03,00\";\n"
    "var hq_str_sz000001=\"平安银行,12.000,11.900,12.050,12.100,11.800,12.040,12.050,"
    "1,1000.000,100,12.040,200,12.030,300,12.020,400,12.010,500,12.000,"
    "100,12.050,200,12.060,300,12.070,400,12.080,500,12.090,2026-12-15,10:30:03,00\";\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Series files go nowhere: the folder does not exist.
    SetDataDirs(QDir::tempPath() + u"/tickwell-fuzz-none/", QString());
    Clock::SetNowForTesting([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 30, 5)); });
    g_lists = new TRecordLists;
    for (const char* code : {"600000", "000001", "00700", "510050"})
        g_lists->AddStock(code, "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    for (const auto& r : g_lists->StockRecords())
        r->Update([](TQuoteData& q) { q.FloatShares = kUnset; });

    const int set = ApplyFloatShares(*g_lists, reply);
    const std::string text = DecodeGbk(reply);
    int changed = 0;
    for (const auto& r : g_lists->StockRecords()) {
        if (r->Quote().FloatShares == kUnset)
            continue;
        ++changed;
        // Only a stock the reply names gets a count.
        if (text.find(r->Code + '=') == std::string::npos)
            std::abort();
    }
    if (set < changed)
        std::abort();

    // The turnover rate divides by what the reply set, 0 and negative
    // counts included.
    TGetWebData web(*g_lists, TQuoteServices{});
    web.ApplyStockReply(kQuotes);
    for (const auto& r : g_lists->StockRecords()) {
        const TQuoteData q = r->Quote();
        if (q.FloatShares == 0 && q.VolumeShares != 0 && q.TurnoverRate.Str() != "0.00%")
            std::abort();
    }
    return 0;
}

// Parse and apply one stock reply into records with their series, for the
// first quote service and, beside it, the second (BM_TencentParseApply,
// the same securities in its layout).
//
// TICKWELL_BENCH_REPLY=file measures a recorded reply instead of the
// generated one (a record is made for every code in it).
#include "intraday/realtimedata.h"
#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/getwebdata.h"
#include "quote/recordlists.h"
#include "quote/tencentquotes.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ALine(const std::string& code, const char* name, int cents, int volume) {
    auto price = [](int c) { return FormatFixed(c / 100.0, 3); };
    std::string l = "var hq_str_" + code + "=\"" + name + "," + price(cents - 3) + "," +
                    price(cents - 10) + "," + price(cents) + "," + price(cents + 12) + "," +
                    price(cents - 15) + "," + price(cents - 1) + "," + price(cents) + "," +
                    std::to_string(volume) + "," + FormatFixed(volume * 10.37, 3);
    // Appended piece by piece: GCC 12 sees a false overlap in "," + string.
    const auto level = [&l, &price](int volume, int priceCents) {
        l.append(",").append(std::to_string(volume)).append(",").append(price(priceCents));
    };
    for (int i = 0; i < 5; ++i)
        level(100 * (17 + i * 3), cents - 1 - i);
    for (int i = 0; i < 5; ++i)
        level(100 * (11 + i * 5), cents + i);
    return l + ",2026-12-15,10:30:00,00\";\n";
}

std::string HkLine(const std::string& code, int cents, int volume) {
    auto price = [](int c) { return FormatFixed(c / 100.0, 3); };
    return "var hq_str_" + code + "=\"TENCENT,腾讯控股," + price(cents - 5) + "," +
           price(cents - 20) + "," + price(cents + 30) + "," + price(cents - 40) + "," +
           price(cents) + ",0.200,0.53," + price(cents - 1) + "," + price(cents) + "," +
           FormatFixed(volume * 38.0, 3) + "," + std::to_string(volume) +
           ",15.2,0.5,500.0,300.0,2026/12/15,10:30:00\";\n";
}

// A halted A share: no price, no trades, only the previous close.
std::string HaltedLine(const std::string& code, const char* name, int cents) {
    std::string l = "var hq_str_" + code + "=\"" + name + ",0.000," +
                    FormatFixed(cents / 100.0, 3) + ",0.00,0.000,0.000,0.000,0.000,0,0.000";
    for (int i = 0; i < 10; ++i)
        l += ",0,0.000";
    return l + ",2026-12-15,10:30:00,03\";\n";
}

// The reply for n codes: A shares with a GBK name each, a Hong Kong line in
// every fifty, an unknown code in every forty, a halted share in every
// thirty.
std::string MakeReply(int n, int tick, std::vector<std::string>& codes) {
    static const char* names[] = {"浦发银行", "平安银行", "华昇股份", "*ST中珠", "万科Ａ"};
    std::string utf8;
    codes.clear();
    for (int i = 0; i < n; ++i) {
        if (i % 40 == 39) {
            utf8 += "var hq_str_sz" + std::to_string(700000 + i) + "=\"\";\n";
            continue;
        }
        if (i % 50 == 49) {
            const std::string code = std::to_string(10000 + i).substr(0, 5);
            codes.push_back(code);
            utf8 += HkLine("hk" + code, 38000 + tick, 1000000 + i + tick);
            continue;
        }
        const bool sh = i % 2 == 0;
        const std::string code = std::to_string((sh ? 600000 : 1) + i);
        const std::string padded = std::string(6 - code.size(), '0') + code;
        codes.push_back(padded);
        if (i % 30 == 29) {
            utf8 += HaltedLine((sh ? "sh" : "sz") + padded, names[i % 5], 1000 + i % 300);
            continue;
        }
        utf8 += ALine((sh ? "sh" : "sz") + padded, names[i % 5], 1000 + i % 300 + tick,
                      100000 * (i % 7 + 1) + tick);
    }
    return EncodeGbk(utf8);
}

// The second service's line for the same quote: fields split by "~",
// volumes in lots, the five levels as price/volume pairs.
std::string TencentLine(const std::string& code, const char* name, int cents, int volume,
                        bool halted) {
    auto price = [](int c) { return FormatFixed(c / 100.0, 3); };
    const int lots = volume / 100;
    std::string l = "v_" + code + "=\"1~" + name + "~" + code.substr(code.size() - 6) + "~" +
                    price(cents) + "~" + price(cents - 10) + "~" +
                    (halted ? std::string("0.00") : price(cents - 3)) + "~" +
                    std::to_string(halted ? 0 : lots) + "~0~0";
    for (int i = 0; i < 5; ++i)
        l.append("~").append(price(cents - 1 - i)).append("~").append(std::to_string(17 + i * 3));
    for (int i = 0; i < 5; ++i)
        l.append("~").append(price(cents + i)).append("~").append(std::to_string(11 + i * 5));
    l += "~~20261215103000~" + price(10) + "~1.00~" + price(cents + 12) + "~" + price(cents - 15) +
         "~" + price(cents) + "/" + std::to_string(lots) + "/" + FormatFixed(volume * 10.37, 0) +
         "~" + std::to_string(lots) + "~" + FormatFixed(volume * 10.37 / 10000, 0) +
         "~0.12~15.2~~" + price(cents + 12) + "~" + price(cents - 15) +
         "~2.50~150.00~180.00~1.20~" + price(cents * 11 / 10) + "~" + price(cents * 9 / 10);
    for (int k = 49; k < 72; ++k)
        l += "~";
    return l + "~1000000000~1200000000\";\n";
}

std::string TencentHkLine(const std::string& code, int cents, int volume) {
    auto price = [](int c) { return FormatFixed(c / 100.0, 3); };
    std::string l = "v_r_" + code + "=\"100~腾讯控股~" + code.substr(2) + "~" + price(cents) + "~" +
                    price(cents - 20) + "~" + price(cents - 5) + "~" + std::to_string(volume) +
                    "~0~0";
    for (int i = 0; i < 10; ++i)
        l += "~" + price(cents - 1) + "~100";
    return l + "~~2026/12/15 10:30:00~0.200~0.53~" + price(cents + 30) + "~" + price(cents - 40) +
           "~" + price(cents) + "/" + std::to_string(volume) + "/" + FormatFixed(volume * 38.0, 0) +
           "~" + std::to_string(volume) + "~" + FormatFixed(volume * 38.0, 0) + "\";\n";
}

// MakeReply's securities in the second service's layout.
std::string MakeTencentReply(int n, int tick, std::vector<std::string>& codes) {
    static const char* names[] = {"浦发银行", "平安银行", "华昇股份", "*ST中珠", "万科Ａ"};
    std::string utf8;
    codes.clear();
    for (int i = 0; i < n; ++i) {
        if (i % 40 == 39) {
            utf8 += "v_pv_none_match=\"1\";\n";
            continue;
        }
        if (i % 50 == 49) {
            const std::string code = std::to_string(10000 + i).substr(0, 5);
            codes.push_back(code);
            utf8 += TencentHkLine("hk" + code, 38000 + tick, 1000000 + i + tick);
            continue;
        }
        const bool sh = i % 2 == 0;
        const std::string code = std::to_string((sh ? 600000 : 1) + i);
        const std::string padded = std::string(6 - code.size(), '0') + code;
        codes.push_back(padded);
        utf8 += TencentLine((sh ? "sh" : "sz") + padded, names[i % 5], 1000 + i % 300 + tick,
                            100000 * (i % 7 + 1) + tick * 100, i % 30 == 29);
    }
    return EncodeGbk(utf8);
}

// Codes of a recorded reply: what stands between "hq_str_" and "=".
std::vector<std::string> CodesOf(const std::string& reply) {
    std::vector<std::string> codes;
    const std::string head = "hq_str_";
    for (size_t at = reply.find(head); at != std::string::npos; at = reply.find(head, at)) {
        at += head.size();
        const size_t eq = reply.find('=', at);
        if (eq == std::string::npos)
            break;
        const std::string code = reply.substr(at, eq - at);
        if (code.size() == 8 || code.size() == 7)
            codes.push_back(code.substr(2));
    }
    return codes;
}

double ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

void BM_ParseApply(benchmark::State& state) {
    QTemporaryDir dir;
    SetDataDirs(dir.path(), dir.path());
    TRecordLists lists;
    std::vector<std::string> replies;
    std::vector<std::string> codes;
    int lines = 0;
    if (const char* file = std::getenv("TICKWELL_BENCH_REPLY")) {
        QFile f(QString::fromLocal8Bit(file));
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read TICKWELL_BENCH_REPLY");
            return;
        }
        replies.push_back(f.readAll().toStdString());
        codes = CodesOf(replies[0]);
        lines = static_cast<int>(codes.size());
    } else {
        const int n = static_cast<int>(state.range(0));
        // Two refreshes with different figures, so every field really changes.
        replies.push_back(MakeReply(n, 0, codes));
        replies.push_back(MakeReply(n, 1, codes));
        lines = n;
    }
    // 5000 is more than a user may watch (AddStock stops at 1000); the
    // parser does not care.
    for (const std::string& code : codes)
        if (IsValidCode(code) && lists.FindStockByCode(code) < 0)
            lists.AppendStock(
                MakeStockRecord(code, "", static_cast<int>(lists.StockRecords().size())));

    TGetWebData web(lists, TQuoteServices{});
    size_t turn = 0;
    const double startNs = ThreadCpuNs();
    for (auto _ : state) {
        const std::string& reply = replies[turn++ % replies.size()];
        web.ApplyStockReply(DecodeGbk(reply));
    }
    // CPU time of this thread per line, in nanoseconds.
    state.counters["ns_per_line"] =
        (ThreadCpuNs() - startNs) / (static_cast<double>(state.iterations()) * lines);
    lists.Clear();
}

}  // namespace

BENCHMARK(BM_ParseApply)->Arg(50)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

namespace {

// The same work for the second service's reply of the same securities.
void BM_TencentParseApply(benchmark::State& state) {
    QTemporaryDir dir;
    SetDataDirs(dir.path(), dir.path());
    TRecordLists lists;
    std::vector<std::string> codes;
    const int n = static_cast<int>(state.range(0));
    const std::string replies[] = {MakeTencentReply(n, 0, codes), MakeTencentReply(n, 1, codes)};
    for (const std::string& code : codes)
        if (IsValidCode(code) && lists.FindStockByCode(code) < 0)
            lists.AppendStock(
                MakeStockRecord(code, "", static_cast<int>(lists.StockRecords().size())));
    TTencentQuotes web(lists, TQuoteServices{});
    size_t turn = 0;
    const double startNs = ThreadCpuNs();
    for (auto _ : state)
        web.ApplyStockReply(DecodeGbk(replies[turn++ % 2]));
    state.counters["ns_per_line"] =
        (ThreadCpuNs() - startNs) / (static_cast<double>(state.iterations()) * n);
    lists.Clear();
}

}  // namespace

BENCHMARK(BM_TencentParseApply)->Arg(50)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The floor beside it: the same replies decoded and cut into lines and
// fields, nothing applied.
void BM_SplitOnly(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> codes;
    const std::string replies[] = {MakeReply(n, 0, codes), MakeReply(n, 1, codes)};
    std::vector<std::string_view> lines;
    TFields fields;
    size_t turn = 0;
    size_t seen = 0;
    const double startNs = ThreadCpuNs();
    for (auto _ : state) {
        std::string reply = DecodeGbk(replies[turn++ % 2]);
        TGetWebData::SplitReply(reply, lines, false);
        for (const std::string_view line : lines) {
            TGetWebData::SplitFields(line, fields);
            seen += fields.size();
        }
    }
    benchmark::DoNotOptimize(seen);
    state.counters["ns_per_line"] =
        (ThreadCpuNs() - startNs) / (static_cast<double>(state.iterations()) * n);
}
BENCHMARK(BM_SplitOnly)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Decoding a reply whose every line has a name of its own, as a watched
// list has, on a new thread each time, as each refresh runs on one.
void BM_DecodeDistinctNames(benchmark::State& state) {
    static const char* const kSyllables[] = {"中", "国", "平", "安", "银", "行", "科", "技",
                                             "华", "电", "新", "能", "源", "医", "药", "金",
                                             "融", "汽", "车", "海", "通", "信", "建", "设"};
    const int n = static_cast<int>(state.range(0));
    std::string utf8;
    for (int i = 0; i < n; ++i) {
        std::string name;
        for (int k = 0, v = i; k < 4; ++k, v /= 24)
            name += kSyllables[v % 24];
        utf8 += ALine("sh" + std::to_string(600000 + i), name.c_str(), 1000 + i % 300, 100000);
    }
    const std::string reply = EncodeGbk(utf8);
    size_t decoded = 0;
    double cpuNs = 0;
    for (auto _ : state) {
        std::thread([&] {
            const double start = ThreadCpuNs();
            decoded += DecodeGbk(reply).size();
            cpuNs += ThreadCpuNs() - start;
        }).join();
    }
    benchmark::DoNotOptimize(decoded);
    state.counters["ns_per_line"] = cpuNs / (static_cast<double>(state.iterations()) * n);
}
BENCHMARK(BM_DecodeDistinctNames)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();

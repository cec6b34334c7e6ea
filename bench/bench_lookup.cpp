// Matching typed text against a lookup catalogue the size of a whole market
// (about 12,000 entries), as the code boxes do on every key press.
#include "portfolio/stockcatalogue.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kEntries = 12000;

// "code name\tinitials" with names of four characters drawn from a small
// set, so that names and initials repeat as in a real market.
const TStockCatalogue& Catalogue() {
    static TStockCatalogue catalogue;
    static bool filled = false;
    if (!filled) {
        const QString chars = QStringLiteral("中国平安银行科技电力能源医药股份控发展华新材料汽车");
        const char* initials = "zgpayhkjdlnyyygfkfzhxclqc";
        std::mt19937 rng(7);
        std::vector<QString> entries;
        for (int i = 0; i < kEntries; ++i) {
            const int code = i % 3 == 0 ? 600000 + i : (i % 3 == 1 ? i : 300000 + i);
            QString name, keys;
            for (int c = 0; c < 4; ++c) {
                const int k = static_cast<int>(rng() % chars.size());
                name += chars[k];
                keys += QLatin1Char(initials[k]);
            }
            entries.push_back(
                QStringLiteral("%1 %2\t%3").arg(code, 6, 10, QLatin1Char('0')).arg(name, keys));
        }
        catalogue.Publish(entries);
        filled = true;
    }
    return catalogue;
}

void BM_Match(benchmark::State& state, const char16_t* typed) {
    const TStockCatalogue& catalogue = Catalogue();
    const QString text = QString::fromUtf16(typed);
    int64_t shown = 0;
    for (auto _ : state) {
        const QStringList found = catalogue.Match(text);
        shown = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["shown"] = static_cast<double>(shown);
}

// Many hits at once, a code prefix near the end, a name, initials, and text
// that matches nothing (the whole catalogue searched).
BENCHMARK_CAPTURE(BM_Match, first_digit, u"6")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Match, code_prefix_late, u"3119")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Match, name, u"银行")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Match, initials, u"yhkj")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Match, no_match, u"zzzzz")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

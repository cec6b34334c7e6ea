// One refresh of a large watched list against the simulated market on
// loopback: the three quote requests, parsing into the records (series
// points included), the gain step and the portfolio totals.
//
// The market lists a few hundred securities; for a longer watched list it is
// started with as many extra A shares as needed (and extra indices up to
// kIndices), so every watched line carries a quote. BM_RefreshListed watches
// exactly the usual catalogue's stocks.
//
// CPU time is that of the refreshing thread (the client's work); wall time
// includes the market building its replies.
#include "portfolio/calcgain.h"
#include "portfolio/feeparams.h"
#include "portfolio/gains.h"
#include "quote/clock.h"
#include "quote/getwebdata.h"
#include "quote/maininfo.h"
#include "quote/quoteservices.h"
#include "quote/recordlists.h"
#include "quote/webthread.h"
#include "store/recordstore.h"
#include "store/settings.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"
#include "tools/market/catalogue.h"
#include "tools/market/simmarket.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const QDate kDay(2024, 3, 15);
constexpr int kIndices = 20;

class TRefreshBench final {
public:
    // watched 0: every security the market lists.
    explicit TRefreshBench(int watched) {
        Clock::SetNowForTesting([] { return QDateTime(kDay, QTime(10, 30, 5)); });
        TMarketOptions options;
        options.date = kDay;
        options.startSecond = 10 * 3600 + 30 * 60;
        options.pinned = true;
        const TMarketCatalogue usual;
        const auto indices = std::count_if(usual.All().begin(), usual.All().end(),
                                           [](const TSecurity& s) { return s.IsIndex(); });
        const int stocks = static_cast<int>(usual.All().size() - static_cast<size_t>(indices));
        options.extraStocks = std::max(0, watched - stocks);
        options.extraIndices = std::max(0, kIndices - static_cast<int>(indices));
        market_ = std::make_unique<TSimMarket>(options);
        std::string error;
        if (!dir_.isValid() || !market_->Start(&error))
            throw std::runtime_error("cannot start the market: " + error);

        paths_ = ResolveSettingsPaths(dir_.filePath(QStringLiteral("tickwell")));
        PrepareFolders(paths_);
        WriteStore(watched);
        settings_ = LoadSettings(paths_.SettingsPath);
        calc_ = MakeCalcGain(settings_.ServiceFee);
        LoadStockList(paths_.SettingsPath, lists_, *calc_);
        LoadIndexLists(paths_.SettingsPath, lists_);
        LoadSnapshot(paths_.SettingsPath, lists_);
        // Names and full codes are learned (and stored) once; time the
        // refreshes that follow.
        Refresh();
    }
    ~TRefreshBench() {
        lists_.Clear();
        Clock::SetNowForTesting(nullptr);
    }

    TTotleEarn Refresh() {
        TGetWebData data(
            lists_, MakeQuoteServices(MakeServiceSetup(settings_, paths_), nullptr));
        data.GetData(BuildStockCodes(lists_), BuildIndexCodes(lists_));
        return ApplyGains(lists_, *calc_);
    }

    size_t Watched() const { return lists_.StockRecords().size(); }
    size_t Priced() const { return CountPriced(lists_.StockRecords()); }
    size_t IndicesPriced() const { return CountPriced(lists_.IndexRecords()); }

private:
    template <typename TRecords>
    static size_t CountPriced(const TRecords& records) {
        return static_cast<size_t>(std::count_if(records.begin(), records.end(), [](const auto& r) {
            return r->Quote().PriceMilli != 0;
        }));
    }

    void WriteStore(int watched) {
        std::vector<const TSecurity*> stocks;
        std::vector<std::string> indices;
        for (const TSecurity& s : market_->Catalogue().All()) {
            if (s.IsIndex())
                indices.push_back(s.code);
            else
                stocks.push_back(&s);
        }
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QStringLiteral("Option"));
        ini.WriteString(QStringLiteral("Hosts"), QStringLiteral("Quote"),
                        QString::fromStdString(market_->BaseUrl()));
        ini.SetOptionName(QStringLiteral("Stocks"));
        TStoreTransaction transaction(ini);
        int position = 0;
        auto watch = [&](const std::string& code, const std::string& codeEx) {
            const QString section = QString::fromStdString(code);
            ini.WriteString(QStringLiteral("Stocks"),
                            section + QStringLiteral("%1").arg(std::min(position, 999), 3, 10,
                                                               QLatin1Char('0')),
                            QString());
            ini.WriteString(section, QStringLiteral("CodeEX"), QString::fromStdString(codeEx));
            // Every third security is held.
            if (position % 3 == 0) {
                ini.WriteString(section, QStringLiteral("Buy"), QStringLiteral("10.00"));
                ini.WriteString(section, QStringLiteral("Count"), QStringLiteral("1000"));
            }
            ++position;
        };
        const size_t total = watched > 0 ? static_cast<size_t>(watched) : stocks.size();
        if (stocks.size() < total || indices.size() < static_cast<size_t>(kIndices))
            throw std::runtime_error("the market lists too few securities");
        for (size_t i = 0; i < total; ++i)
            watch(stocks[i]->ShortCode(), stocks[i]->code);
        for (int i = 0; i < kIndices; ++i)
            ini.WriteString(QStringLiteral("ZSFix"),
                            QString::fromStdString(indices[static_cast<size_t>(i)]),
                            QStringLiteral("指数"));
        transaction.Commit();
    }

    QTemporaryDir dir_;
    std::unique_ptr<TSimMarket> market_;
    TSettingsPaths paths_;
    TSettings settings_;
    std::unique_ptr<TCalcGain> calc_;
    TRecordLists lists_;
};

void RunRefreshes(benchmark::State& state, int watched) {
    try {
        TRefreshBench bench(watched);
        for (auto _ : state)
            benchmark::DoNotOptimize(bench.Refresh());
        state.counters["watched"] = static_cast<double>(bench.Watched());
        state.counters["priced"] = static_cast<double>(bench.Priced());
        state.counters["indices"] = static_cast<double>(bench.IndicesPriced());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_Refresh(benchmark::State& state) {
    RunRefreshes(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Refresh)->Arg(1000)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RefreshListed(benchmark::State& state) {
    RunRefreshes(state, 0);
}
BENCHMARK(BM_RefreshListed)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

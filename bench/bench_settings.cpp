// Saving and loading the state of a large watched list: SaveState and the
// start-up loads (order, records, snapshot) over 1000 securities and 20
// indices in a real store file.
#include "portfolio/calcgain.h"
#include "portfolio/feeparams.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "store/recordstore.h"
#include "store/settings.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr int kStocks = 1000;
constexpr int kIndices = 20;

// A store with kStocks holdings in order and kIndices fixed indices, and
// the lists loaded from it with a full snapshot in every record.
struct TBigStore {
    TBigStore() {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        paths = ResolveSettingsPaths(dir.filePath(QStringLiteral("tickwell")));
        PrepareFolders(paths);
        TSQLiteIniFile ini(paths.SettingsPath);
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.BeginTransaction();
        for (int i = 0; i < kStocks; ++i) {
            const QString code = QString::number(600000 + i);
            ini.WriteString(QStringLiteral("Stocks"),
                            code + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), QString());
            ini.WriteString(code, QStringLiteral("Name"), QStringLiteral("浦发银行"));
            ini.WriteString(code, QStringLiteral("Buy"), QStringLiteral("10.00"));
            ini.WriteString(code, QStringLiteral("Count"), QString::number(100 * (i + 1)));
        }
        for (int i = 0; i < kIndices; ++i) {
            ini.WriteString(QStringLiteral("ZSFix"),
                            QStringLiteral("sh%1").arg(i, 6, 10, QLatin1Char('0')),
                            QStringLiteral("指数"));
        }
        ini.CommitTransaction();
        Load(lists);
        for (const auto& r : lists.StockRecords()) {
            r->Update([](TQuoteData& q) {
                q.Price = q.High = q.Low = q.Open = q.PrevClose = "10.230";
                q.Change = "0.130";
                q.ChangePct = "1.29%";
                q.BidPrice = q.AskPrice = "10.220";
                q.BidVol = q.AskVol = "12300";
                q.VolumeText = "1,234,567";
                q.AmountText = "12,345.67";
                q.OrderRatio = "12.50%";
                q.TurnoverRate = "0.35%";
                q.FloatShares = 2810376;
            });
            r->GainText = "1,234";
        }
    }
    ~TBigStore() { lists.Clear(); }

    void Load(TRecordLists& into) {
        LoadStockList(paths.SettingsPath, into, *calc);
        LoadIndexLists(paths.SettingsPath, into);
        LoadSnapshot(paths.SettingsPath, into);
    }

    QTemporaryDir dir;
    TSettingsPaths paths;
    std::unique_ptr<TCalcGain> calc = MakeCalcGain(TFeeParams());
    TRecordLists lists;
};

void BM_SaveState(benchmark::State& state) {
    TBigStore store;
    for (auto _ : state) {
        if (SaveState(store.paths.SettingsPath, store.lists, true, QPoint(10, 10), QString()))
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * kStocks);
}
BENCHMARK(BM_SaveState)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadAtStart(benchmark::State& state) {
    TBigStore store;
    SaveState(store.paths.SettingsPath, store.lists, true, std::nullopt, QString());
    TRecordLists lists;
    for (auto _ : state)
        store.Load(lists);
    lists.Clear();
    state.SetItemsProcessed(state.iterations() * kStocks);
}
BENCHMARK(BM_LoadAtStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Saving and loading the state of a large watched list: SaveState and the
// start-up loads (order, records, snapshot) over 1000 securities and 20
// indices in a real store file.
#include "portfolio/calcgain.h"
#include "portfolio/feeparams.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "store/cppsqlite3.h"
#include "store/recordstore.h"
#include "store/settings.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"

#include <QFile>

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
        TStoreTransaction transaction(ini);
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
        transaction.Commit();
        Load(lists);
        Tick(0);
    }

    // A full snapshot in every record, every figure depending on `tick`:
    // a new tick changes what a save has to write, as a trading day does.
    void Tick(int tick) {
        const std::string price = FormatFixed(10.23 + tick * 0.01, 3);
        const std::string volume = FormatThousands(1234567.0 + tick, 0);
        for (const auto& r : lists.StockRecords()) {
            r->Update([&](TQuoteData& q) {
                q.Price = q.High = q.Low = price;
                q.Open = q.PrevClose = "10.230";
                q.Change = FormatFixed(tick * 0.01, 3);
                q.ChangePct = FormatFixed(tick * 0.1, 2) + "%";
                q.BidPrice = q.AskPrice = price;
                q.BidVol = q.AskVol = std::to_string(12300 + tick);
                q.VolumeText = volume;
                q.AmountText = FormatThousands(12345.67 + tick, 2);
                q.OrderRatio = FormatFixed(12.5 + tick * 0.01, 2) + "%";
                q.TurnoverRate = FormatFixed(0.35 + tick * 0.01, 2) + "%";
                q.FloatShares = 2810376;
            });
            r->GainText = std::to_string(1234 + tick);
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

// The state saved when the program closes, three ways: the first save
// into a store that holds no snapshot yet, a save after every quote
// changed since the last one (a trading day), and a save with nothing
// changed (closing right after start, the reload after the options).
enum TSaveCase { kFirstSave, kAllChanged, kNothingChanged };

void BM_SaveState(benchmark::State& state) {
    const auto saveCase = static_cast<TSaveCase>(state.range(0));
    TBigStore store;
    const QString db = store.paths.SettingsPath;
    const QString pristine = db + QStringLiteral(".pristine");
    if (!QFile::copy(db, pristine)) {
        state.SkipWithError("cannot copy the store");
        return;
    }
    auto save = [&] {
        if (SaveState(db, store.lists, true, QPoint(10, 10), QString()))
            state.SkipWithError("save failed");
    };
    if (saveCase != kFirstSave)
        save();
    int tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (saveCase == kFirstSave) {
            QFile::remove(db);
            QFile::copy(pristine, db);
        } else if (saveCase == kAllChanged) {
            store.Tick(++tick);
        }
        state.ResumeTiming();
        save();
    }
    state.SetItemsProcessed(state.iterations() * kStocks);
}
BENCHMARK(BM_SaveState)
    ->ArgName("case")
    ->Arg(kFirstSave)
    ->Arg(kAllChanged)
    ->Arg(kNothingChanged)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor of a save on this machine: as many rows as SaveState writes
// (the order, 17 keys per security, 12 per index), each with a new value,
// upserted straight through one prepared statement in one transaction on
// a connection set up as the store's.
void BM_SaveFloor(benchmark::State& state) {
    TBigStore store;
    SaveState(store.paths.SettingsPath, store.lists, true, QPoint(10, 10), QString());
    const int rows = kStocks * 18 + kIndices * 11 + 2;
    CppSQLite3DB db;
    db.Open(store.paths.SettingsPath);
    db.Execute("pragma journal_mode=wal;");
    db.Execute("pragma synchronous=normal;");
    CppSQLite3Statement write = db.Prepare(
        "insert into \"Stocks\" (\"Section\", \"Key\", \"Value\") values (?, ?, ?)"
        " on conflict (\"Section\", \"Key\") do update set \"Value\"=excluded.\"Value\";");
    int tick = 0;
    for (auto _ : state) {
        const std::string value = std::to_string(++tick);
        db.Execute("begin immediate transaction;");
        for (int i = 0; i < rows; ++i) {
            const std::string section = std::to_string(600000 + i / 18);
            std::string key = "K";
            key += std::to_string(i % 18);
            write.BindTextView(1, section);
            write.BindTextView(2, key);
            write.BindTextView(3, value);
            write.ExecuteAgain();
        }
        db.Execute("commit transaction;");
    }
    state.SetItemsProcessed(state.iterations() * kStocks);
}
BENCHMARK(BM_SaveFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// Importing an old settings file of 120,000 sections (about 1.4 MB).
void BM_ImportManySections(benchmark::State& state) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Stocks.ini"));
    {
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the INI file");
            return;
        }
        for (int i = 0; i < 120000; ++i)
            file.write("[" + QByteArray::number(i) + "]\nName=x\n");
    }
    int run = 0;
    for (auto _ : state) {
        ImportIniFile(ini, dir.filePath(QStringLiteral("db%1").arg(run++)),
                      QStringLiteral("Stocks"), false);
    }
}
BENCHMARK(BM_ImportManySections)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

// A program that does nothing but save, for the hard-kill test: the state
// of its watched list (store) and every series file, version after version,
// as the ticker saves them. Each version writes values that tell it apart:
// every snapshot figure of version k is "k.000", and each series holds
// SeriesPoints(k) minutes priced k yuan.
//
// Usage: savevictim DIR STOCKS. Prints "store k", "stored k", "series k",
// "saved k" as it goes (unbuffered), and runs until killed.
#include "tests/integration/savevictim.h"
#include "intraday/realtimedata.h"
#include "portfolio/calcgain.h"
#include "portfolio/feeparams.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "store/recordstore.h"
#include "store/sqliteinifile.h"

#include <QDir>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

void Say(const char* what, int version) {
    const std::string line = std::string(what) + " " + std::to_string(version) + "\n";
    (void)!::write(1, line.data(), line.size());
}

// The version the files hold now: the one to continue from.
int StoredVersion(const QString& db) {
    TSQLiteIniFile ini(db);
    ini.SetOptionName(QStringLiteral("Stocks"));
    return ini.ReadString(QStringLiteral("600000"), QStringLiteral("DQJ"), QStringLiteral("0"))
        .section(u'.', 0, 0)
        .toInt();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int stocks = std::stoi(argv[2]);
    const QString db = dir + QStringLiteral("/tickwell.db");
    QDir(dir).mkpath(QStringLiteral("Data"));
    SetDataDirs(dir + QStringLiteral("/Data"), dir + QStringLiteral("/Temp"));

    if (!QFile::exists(db)) {
        TSQLiteIniFile ini(db);
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.BeginTransaction();
        for (int i = 0; i < stocks; ++i) {
            const QString code = QString::number(600000 + i);
            ini.WriteString(QStringLiteral("Stocks"),
                            code + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), QString());
            ini.WriteString(code, QStringLiteral("CodeEX"), QStringLiteral("sh") + code);
            ini.WriteString(code, QStringLiteral("Name"), QStringLiteral("测试%1").arg(i));
        }
        ini.CommitTransaction();
    }

    TRecordLists lists;
    auto calc = MakeCalcGain(TFeeParams());
    LoadStockList(db, lists, *calc);
    LoadIndexLists(db, lists);
    for (int version = StoredVersion(db) + 1;; ++version) {
        const std::string figure = std::to_string(version) + ".000";
        std::string history;
        for (int m = 0; m < SeriesPoints(version); ++m) {
            const int minute = 570 + m;
            history += std::to_string(minute / 60 * 100 + minute % 60) + "," +
                       std::to_string(version) + "," + std::to_string(m + 1) + ";";
        }
        for (const auto& r : lists.StockRecords()) {
            r->Update([&](TQuoteData& q) {
                for (TFigure* f : {&q.Price, &q.Change, &q.ChangePct, &q.BidPrice, &q.BidVol,
                                   &q.AskPrice, &q.AskVol, &q.VolumeText, &q.AmountText, &q.High,
                                   &q.Low, &q.Open, &q.PrevClose, &q.OrderRatio, &q.TurnoverRate})
                    *f = figure;
            });
            r->GainText = figure;
            r->Series->ReplaceWithHistory(history);
        }
        Say("store", version);
        if (SaveState(db, lists, true, QPoint(version, version), QString()))
            return 1;
        Say("stored", version);
        Say("series", version);
        for (const auto& r : lists.StockRecords())
            r->Series->Save();
        Say("saved", version);
    }
}

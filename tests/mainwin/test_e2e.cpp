// The real tickwell program under Xvfb against the simulated market: it
// starts in a fresh folder, refreshes, is ended by SIGTERM and must have
// saved everything on the way out.

#include "intraday/realtimedata.h"
#include "store/sqliteinifile.h"
#include "tests/support/childprocess.h"
#include "tests/support/marketprocess.h"
#include "tests/support/xvfb.h"
#include "tools/market/catalogue.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

int CountQuoteRequests(const QString& logPath) {
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<int>(log.readAll().count(" /list="));
}

}  // namespace

TEST(TickwellProgram, RunsUnderXAgainstTheMarketAndSavesOnSigterm) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("tickwell"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TICKWELL_PROGRAM_EXE), program));
    const std::string log = dir.filePath(QStringLiteral("children.log")).toStdString();
    const QString requests = dir.filePath(QStringLiteral("requests.log"));

    // A trading morning that runs 30 times as fast, so the minutes move.
    TMarketProcess market(TICKWELL_MARKET_EXE, {"--port", "0", "--start", "10:00", "--speed", "30",
                                                "--log", requests.toStdString()});
    ASSERT_TRUE(market.Started()) << market.Stderr();
    const std::string base = "http://127.0.0.1:" + std::to_string(market.Port());

    TChildProcess hosts(TICKWELL_HOSTS_EXE, {program.toStdString(), base}, {}, log);
    ASSERT_EQ(hosts.Wait(10000), 0);
    {
        TSQLiteIniFile store(dir.filePath(QStringLiteral("tickwell.db")));
        store.SetOptionName(QStringLiteral("Option"));
        store.WriteInteger(QStringLiteral("Other"), QStringLiteral("Interval"), 1);
    }

    TXvfb x(log);
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    const std::string runtime = dir.filePath(QStringLiteral("runtime")).toStdString();
    ::mkdir(runtime.c_str(), 0700);
    TChildProcess tickwell(
        program.toStdString(), {},
        {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime}, log);
    ASSERT_TRUE(tickwell.Started());

    // Three refreshes, a second apart: three quote lists each.
    EXPECT_TRUE(
        WaitUntil([&] { return CountQuoteRequests(requests) >= 9 || !tickwell.Running(); }, 30000));
    ASSERT_TRUE(tickwell.Running()) << "ended early";
    EXPECT_EQ(tickwell.Stop(SIGTERM, 15000), 0);

    TSQLiteIniFile store(dir.filePath(QStringLiteral("tickwell.db")));
    store.SetOptionName(QStringLiteral("Stocks"));
    auto read = [&store](const char* section, const char* key) {
        return store
            .ReadString(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("?"))
            .toStdString();
    };

    // Order as the first run made it.
    QStringList order;
    store.ReadSection(QStringLiteral("Stocks"), order);
    EXPECT_EQ(order, (QStringList{QStringLiteral("000001000"), QStringLiteral("000002001"),
                                  QStringLiteral("300001003"), QStringLiteral("600000002")}));

    // Names and full codes learnt from the market; a snapshot of each.
    const TMarketCatalogue catalogue;
    for (const char* full : {"sz000001", "sz000002", "sh600000", "sz300001"}) {
        SCOPED_TRACE(full);
        const char* code = full + 2;
        EXPECT_EQ(read(code, "CodeEX"), full);
        ASSERT_NE(catalogue.Find(full), nullptr);
        EXPECT_EQ(read(code, "Name"), catalogue.Find(full)->name);
        for (const char* key : {"DQJ", "ZDE", "ZDF", "MRJ", "MRL", "MCJ", "MCL", "CJL", "CJE",
                                "ZGJ", "ZDJ", "JKP", "ZSP", "WB", "HSL", "SY", "LTGB"})
            EXPECT_NE(read(code, key), "?") << key;
        EXPECT_NE(read(code, "DQJ"), "-");
        EXPECT_NE(read(code, "ZSP"), "-");
    }
    for (const char* index : {"sh000001", "sz399001", "sh000300", "sz399107"}) {
        SCOPED_TRACE(index);
        for (const char* key :
             {"DQJ", "ZDE", "ZDF", "CJL", "CJE", "ZGJ", "ZDJ", "JKP", "ZSP", "SY"})
            EXPECT_NE(read(index, key), "?") << key;
        EXPECT_NE(read(index, "DQJ"), "-");
        EXPECT_EQ(read(index, "MRJ"), "?");  // stocks only
    }

    // Centred on the 1280 x 1024 screen: 1042 x 113 for the first run.
    store.SetOptionName(QStringLiteral("Option"));
    EXPECT_EQ(read("Position", "Left"), "119");
    EXPECT_EQ(read("Position", "Top"), "455");

    // Each series written when its record was freed, with today's minutes:
    // the morning's history from the open, then the live ones.
    for (const char* file : {"gg000001", "gg000002", "gg600000", "gg300001", "sh000001", "sz399001",
                             "sh000300", "sz399107"}) {
        SCOPED_TRACE(file);
        const QString path = dir.filePath(QStringLiteral("Data/") + QString::fromLatin1(file) +
                                          QStringLiteral(".dat"));
        ASSERT_TRUE(QFile::exists(path));
        TRealTimeData series(path);
        const auto view = series.Lock();
        ASSERT_FALSE(view.Points().empty());
        EXPECT_EQ(view.Day(), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        for (const MinutePoint& p : view.Points()) {
            EXPECT_GE(p.Minute, 9 * 60 + 30);
            EXPECT_LT(p.Minute, 11 * 60);
            EXPECT_GT(p.Price, 0);
        }
    }
    EXPECT_EQ(market.Stop(SIGTERM), 0);
}

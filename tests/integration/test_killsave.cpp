// SIGKILL in the middle of saving: the store and every series file must be
// the old whole version or the new whole version, and the program must
// start on what is left.
#include "quote/clock.h"
#include "store/cppsqlite3.h"
#include "store/sqliteinifile.h"
#include "tests/integration/savevictim.h"
#include "tests/support/childprocess.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

constexpr int kStocks = 300;

struct TProgress {
    std::string LastStep;  // "store", "stored", "series" or "saved"
    int LastVersion = 0;
};

TProgress ReadProgress(const QString& log) {
    QFile f(log);
    TProgress p;
    if (!f.open(QIODevice::ReadOnly))
        return p;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2) {
            p.LastStep = parts[0].toStdString();
            p.LastVersion = parts[1].toInt();
        }
    }
    return p;
}

// The one version every snapshot value of the store holds; -1 when they
// differ (a save half applied).
int StoreVersion(const QString& db) {
    CppSQLite3DB sql;
    sql.Open(db);
    CppSQLite3Query check = sql.RunQuery("pragma integrity_check;");
    EXPECT_EQ(std::string(check.FieldText(0)), "ok");
    check.Finish();
    std::set<std::string> values;
    for (CppSQLite3Query q = sql.RunQuery(
             "select \"Value\" from \"Stocks\" where \"Key\" in ('DQJ','ZDF','HSL','SY');");
         !q.AtEnd(); q.NextRow())
        values.insert(q.FieldText(0));
    EXPECT_EQ(sql.QueryInteger("select count(*) from \"Stocks\" where \"Section\"='Stocks';"),
              kStocks);
    if (values.size() != 1)
        return -1;
    return std::stoi(*values.begin());
}

// The version a series file holds whole; -1 when it is cut or mixed.
int SeriesVersion(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = f.readAll();
    const QByteArray header = "YT" + Clock::Today().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    if (data.size() < 10 + 32 || !data.startsWith(header) || (data.size() - 10) % 32 != 0)
        return -1;
    const int points = static_cast<int>((data.size() - 10) / 32);
    const int price = qFromLittleEndian<int32_t>(data.constData() + 10);
    if (price % 1000 != 0)
        return -1;
    const int version = price / 1000;
    if (points != SeriesPoints(version))
        return -1;
    for (int i = 0; i < points; ++i) {
        const char* record = data.constData() + 10 + 32 * i;
        if (qFromLittleEndian<int32_t>(record) != price ||
            qFromLittleEndian<int32_t>(record + 24) != 570 + i)
            return -1;
    }
    return version;
}

}  // namespace

TEST(HardKill, FilesAreOldOrNewWholeAndTheProgramStarts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("tickwell.db"));
    const QString log = dir.filePath(QStringLiteral("victim.log"));

    // Kills while the store is saved and while the series are, each after
    // a different delay into its step.
    const struct {
        const char* step;
        int delayUs;
    } kills[] = {
        {"store", 0},     {"store", 300},    {"store", 1000},  {"store", 3000},
        {"store", 8000},  {"series", 0},     {"series", 500},  {"series", 2000},
        {"series", 6000}, {"series", 15000}, {"store", 15000}, {"series", 30000},
    };
    std::set<std::string> landedIn;
    for (const auto& kill : kills) {
        SCOPED_TRACE(std::string(kill.step) + " +" + std::to_string(kill.delayUs) + " us");
        QFile::remove(log);
        TChildProcess victim(TICKWELL_SAVE_VICTIM_EXE,
                             {dir.path().toStdString(), std::to_string(kStocks)}, {},
                             log.toStdString());
        ASSERT_TRUE(victim.Started());
        // Past the first version, so an old version is on disk to keep.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int target = 0;
        for (;;) {
            const TProgress p = ReadProgress(log);
            if (target == 0 && p.LastStep == "saved")
                target = p.LastVersion + 1;
            if (target != 0 && p.LastVersion >= target && p.LastStep == kill.step)
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "victim stuck";
            ASSERT_TRUE(victim.Running());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(kill.delayUs));
        EXPECT_EQ(victim.Stop(SIGKILL, 5000), 128 + SIGKILL);
        const TProgress at = ReadProgress(log);
        landedIn.insert(at.LastStep);

        // The store: one transaction's whole result.
        const int stored = StoreVersion(db);
        const int storeBegun = at.LastVersion;
        const bool storeDone = at.LastStep != "store";
        EXPECT_TRUE(stored == storeBegun || (!storeDone && stored == storeBegun - 1))
            << "store holds " << stored << ", last step " << at.LastStep << " " << at.LastVersion;

        // Each series: the version before or the one being written, whole.
        const bool seriesBegun = at.LastStep == "series" || at.LastStep == "saved";
        const int seriesNew = seriesBegun ? at.LastVersion : at.LastVersion - 1;
        const bool seriesDone = at.LastStep == "saved";
        int newer = 0;
        for (int i = 0; i < kStocks; ++i) {
            const QString file = dir.filePath(QStringLiteral("Data/gg%1.dat").arg(600000 + i));
            const int v = SeriesVersion(file);
            ASSERT_TRUE(v == seriesNew || (!seriesDone && v == seriesNew - 1))
                << file.toStdString() << " holds " << v << ", expected " << seriesNew;
            newer += v == seriesNew;
        }
        if (seriesDone) {
            EXPECT_EQ(newer, kStocks);
        }
    }
    // Kills landed inside both kinds of save, not only between them.
    EXPECT_TRUE(landedIn.count("store")) << "no kill inside a store save";
    EXPECT_TRUE(landedIn.count("series")) << "no kill inside a series save";

    // The ticker itself starts on what the kills left, and ends cleanly.
    const QString program = dir.filePath(QStringLiteral("tickwell"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TICKWELL_PROGRAM_EXE), program));
    const std::string runtime = dir.filePath(QStringLiteral("runtime")).toStdString();
    ::mkdir(runtime.c_str(), 0700);
    {
        // Every service on a port nobody listens on: nothing leaves the machine.
        TSQLiteIniFile ini(db);
        ini.SetOptionName(QStringLiteral("Option"));
        for (const char* key :
             {"Quote", "Chart", "Minute", "MinuteQuery", "Lookup", "Update", "SMS"})
            ini.WriteString(QStringLiteral("Hosts"), QString::fromLatin1(key),
                            QStringLiteral("http://127.0.0.1:9"));
    }
    TChildProcess tickwell(program.toStdString(), {},
                           {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime},
                           dir.filePath(QStringLiteral("tickwell.log")).toStdString());
    ASSERT_TRUE(tickwell.Started());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(tickwell.Running()) << "the program ended on the files the kills left";
    EXPECT_EQ(tickwell.Stop(SIGTERM, 15000), 0);
    // Its own save on the way out left a sound store with the whole list.
    CppSQLite3DB sql;
    sql.Open(db);
    CppSQLite3Query check = sql.RunQuery("pragma integrity_check;");
    EXPECT_EQ(std::string(check.FieldText(0)), "ok");
    check.Finish();
    EXPECT_EQ(sql.QueryInteger("select count(*) from \"Stocks\" where \"Section\"='Stocks';"),
              kStocks);
}

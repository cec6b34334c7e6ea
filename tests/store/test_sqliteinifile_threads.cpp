#include "store/sqliteinifile.h"

#include "store/cppsqlite3.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const QString kTable = QStringLiteral("Stocks");

// Long enough for any honest wait here, short enough that a fault fails the
// test instead of stalling it for the default minute.
constexpr int kTestBusyTimeoutMs = 10000;

class SQLiteIniFileThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path() const { return dir_.filePath(QStringLiteral("tickwell.db")); }

    void Record(const std::string& error) {
        std::lock_guard lock(mutex_);
        errors_.push_back(error);
    }

    QTemporaryDir dir_;
    std::mutex mutex_;
    std::vector<std::string> errors_;
};

// Two threads, each opening a store of its own per group of writes as the
// program does, on one file that does not exist yet: the first store of
// each races to create the file and the table. Inside transactions they
// read a shared counter and write it back increased; outside them they
// write the same new keys. SQLite's locks with the busy time-out must
// serialise all of it: no error, no lost update, no lost row.
TEST_F(SQLiteIniFileThreadsTest, TwoStoresOnOneFileLoseNothing) {
    constexpr int kRounds = 40;
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();

    auto worker = [&](int id) {
        try {
            start.wait();
            const QString own = QStringLiteral("t%1").arg(id);
            for (int i = 0; i < kRounds; ++i) {
                TSQLiteIniFile ini(Path());
                ini.SetBusyTimeout(kTestBusyTimeoutMs);
                ini.SetOptionName(kTable);
                ini.BeginTransaction();
                const int count =
                    ini.ReadInteger(QStringLiteral("shared"), QStringLiteral("count"), 0);
                // Widen the window in which the other thread could read the same count.
                std::this_thread::sleep_for(1ms);
                ini.WriteInteger(QStringLiteral("shared"), QStringLiteral("count"), count + 1);
                ini.WriteString(own, QStringLiteral("k%1").arg(i), QStringLiteral("v%1").arg(i));
                ini.CommitTransaction();

                ini.WriteString(QStringLiteral("both"), QStringLiteral("k%1").arg(i), own);
            }
        } catch (const std::exception& e) {
            Record(e.what());
        }
    };
    std::thread a(worker, 1);
    std::thread b(worker, 2);
    go.set_value();
    a.join();
    b.join();
    EXPECT_TRUE(errors_.empty()) << errors_.front();

    TSQLiteIniFile ini(Path());
    ini.SetOptionName(kTable);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("shared"), QStringLiteral("count"), 0), 2 * kRounds);
    QStringList keys;
    for (const char* section : {"t1", "t2", "both"}) {
        ini.ReadSection(QString::fromLatin1(section), keys);
        EXPECT_EQ(keys.size(), kRounds) << section;
    }
    ini.ReadSectionValues(QStringLiteral("both"), keys);
    for (const QString& line : keys)
        EXPECT_TRUE(line.endsWith(u"=t1") || line.endsWith(u"=t2")) << line.toStdString();
}

TEST_F(SQLiteIniFileThreadsTest, BusyTimeoutBoundsTheWaitForALock) {
    const QString s = QStringLiteral("sh600000");
    TSQLiteIniFile waiter(Path());
    waiter.SetOptionName(kTable);
    {
        TSQLiteIniFile holder(Path());
        holder.SetOptionName(kTable);
        holder.BeginTransaction();  // takes the write lock

        waiter.SetBusyTimeout(300);
        QElapsedTimer timer;
        timer.start();
        try {
            waiter.WriteString(s, QStringLiteral("k"), QStringLiteral("v"));
            ADD_FAILURE() << "the write got past a held lock";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "SQLITE_BUSY[5]: database is locked");
        }
        EXPECT_GE(timer.elapsed(), 250);  // it waited instead of failing at once
        // Readers are not held up by a writer that has not committed.
        EXPECT_FALSE(waiter.SectionExists(s));
        holder.CommitTransaction();
    }

    // A lock held by another thread for a while is waited out.
    std::promise<void> locked;
    std::thread other([&] {
        bool signalled = false;
        try {
            TSQLiteIniFile holder(Path());
            holder.SetOptionName(kTable);
            holder.BeginTransaction();
            holder.WriteString(s, QStringLiteral("first"), QStringLiteral("1"));
            locked.set_value();
            signalled = true;
            std::this_thread::sleep_for(200ms);
            holder.CommitTransaction();
        } catch (const std::exception& e) {
            Record(e.what());
            if (!signalled)
                locked.set_value();
        }
    });
    const bool ready = locked.get_future().wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(ready);
    waiter.SetBusyTimeout(kTestBusyTimeoutMs);
    QElapsedTimer timer;
    timer.start();
    if (ready)
        waiter.WriteString(s, QStringLiteral("second"), QStringLiteral("2"));
    other.join();
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_GE(timer.elapsed(), 100);
    QStringList keys;
    waiter.ReadSection(s, keys);
    EXPECT_EQ(keys, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
}

}  // namespace

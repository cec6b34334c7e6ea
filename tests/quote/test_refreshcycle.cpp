#include "processuntil.h"
#include "quote/quoteservices.h"
#include "quote/refreshcycle.h"
#include "store/sqliteinifile.h"
#include "tests/quote/quote_server.h"
#include "tests/quote/quotefixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Catches what event handlers throw, as the program's error handler does.
class TTestApp final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            LastError = e.what();
            return false;
        }
    }
    std::string LastError;
};

int g_argc = 1;
char g_arg0[] = "test_refreshcycle";
char* g_argv[] = {g_arg0, nullptr};
TTestApp* g_app = nullptr;

class AppEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { g_app = new TTestApp(g_argc, g_argv); }
    void TearDown() override {
        delete g_app;
        g_app = nullptr;
    }
};
[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Ends the process when a step that must be quick does not return.
class THangGuard final {
public:
    THangGuard(int maxMs, const char* what)
        : thread_([this, maxMs, what] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::milliseconds(maxMs),
                                  [this] { return disarmed_; })) {
                  std::fprintf(stderr, "hung: %s\n", what);
                  std::abort();
              }
          }) {}
    ~THangGuard() {
        {
            std::lock_guard lock(mutex_);
            disarmed_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool disarmed_ = false;
    std::thread thread_;
};

class RefreshCycle : public QuoteFixture {
protected:
    void SetUp() override {
        QuoteFixture::SetUp();
        settings_ = tmp_.path() + QStringLiteral("/Tickwell.db");
        server_.SetQuote("sh600000", AShareValues("浦发银行", "10.000", "10.060"));
        server_.SetQuote("sh000001", IndexValues("上证指数", "3040.000", "3060.500"));
        ASSERT_TRUE(lists_.AddStock("600000", ""));
        Stock("600000").Update([](TQuoteData& q) { q.CodeEx = "600000"; });
        AddIndex("sh000001");
        Make(true);
    }
    void TearDown() override {
        cycle_.reset();
        QuoteFixture::TearDown();
    }

    // honourAbort false: the transfer of a given-up worker runs on, so its
    // late reply does reach the parser.
    void Make(bool honourAbort) {
        cycle_ = std::make_unique<TRefreshCycle>(
            lists_, [this, honourAbort](const std::atomic<bool>& abort) {
                TServiceSetup setup;
                setup.Hosts.Quote = QString::fromStdString(server_.Host());
                setup.SettingsPath = settings_;
                // Held replies wait on the test, not on the clock: no
                // deadline may end them on a busy machine.
                setup.QuoteListDeadlineMs = 600000;
                return MakeQuoteServices(setup, honourAbort ? &abort : nullptr);
            });
        cycle_->SetTickSource([this] { return now_; });
        cycle_->SetQuotesReadyHandler([this] {
            ++handled_;
            const int pos = lists_.FindStockByCode("600000");
            handledPrice_ = pos < 0 ? "" : lists_.Stock(pos)->Quote().Price;
        });
    }
    void Tick(uint32_t at) {
        now_ = at;
        cycle_->TimerTimer();
    }
    uint64_t Generation() const {
        return cycle_->RefreshThread() ? cycle_->RefreshThread()->Generation() : 0;
    }
    QString StoredName() {
        TSQLiteIniFile store(settings_);
        store.SetOptionName(QStringLiteral("Stocks"));
        return store.ReadString(QStringLiteral("600000"), QStringLiteral("Name"), QString());
    }

    TQuoteServer server_;
    QString settings_;
    std::unique_ptr<TRefreshCycle> cycle_;
    uint32_t now_ = 0;
    int handled_ = 0;
    std::string handledPrice_;
};

TEST_F(RefreshCycle, RefreshesAndLearnsTheMarket) {
    EXPECT_TRUE(cycle_->RefreshIdle());
    Tick(500);
    EXPECT_FALSE(cycle_->RefreshIdle());
    EXPECT_EQ(cycle_->RefreshStartTick(), 500u);
    ASSERT_TRUE(ProcessUntil([&] { return handled_ == 1; }));
    EXPECT_TRUE(cycle_->RefreshIdle());
    EXPECT_EQ(handledPrice_, "10.060");  // the handler sees finished records
    EXPECT_EQ(StoredName(), QStringLiteral("浦发银行"));

    Tick(3500);
    ASSERT_TRUE(ProcessUntil([&] { return handled_ == 2; }));
    const std::vector<std::string> targets{"/list=sz600000,sh600000,", "/list=sh000001,",
                                           "/list=sh000001_zdp,",      "/list=sh600000,",
                                           "/list=sh000001,",          "/list=sh000001_zdp,"};
    EXPECT_EQ(server_.Targets(), targets);
    EXPECT_TRUE(ProcessUntil([&] { return cycle_->LiveWorkers() == 0; }));
}

TEST_F(RefreshCycle, EmptyStockListStillCompletes) {
    lists_.TakeStock(0);
    Tick(0);
    ASSERT_TRUE(ProcessUntil([&] { return handled_ == 1; }));
    ASSERT_FALSE(server_.Targets().empty());
    EXPECT_EQ(server_.Targets()[0], "/list=");
    EXPECT_EQ(Index("sh000001").Quote().Price, "3060.500");
    EXPECT_TRUE(cycle_->RefreshIdle());
}

// Interval 3 s, each refresh 5 s: every other tick finds the worker busy.
TEST_F(RefreshCycle, SlowRefreshSkipsEveryOtherTick) {
    for (uint32_t round = 0; round < 3; ++round) {
        const uint32_t t = round * 6000;
        server_.SetHold(true);
        Tick(t);
        EXPECT_EQ(Generation(), round + 1);
        ASSERT_TRUE(server_.WaitForRequests(round * 3 + 1, 3000));
        Tick(t + 3000);
        EXPECT_EQ(Generation(), round + 1) << "second worker at " << t + 3000;
        EXPECT_EQ(cycle_->RefreshStartTick(), t);
        EXPECT_EQ(cycle_->LiveWorkers(), 1u);
        server_.SetHold(false);
        server_.ReleaseHeld();
        ASSERT_TRUE(ProcessUntil([&] { return handled_ == static_cast<int>(round) + 1; }));
        EXPECT_TRUE(cycle_->RefreshIdle());
    }
    EXPECT_EQ(server_.Targets().size(), 9u);
}

TEST_F(RefreshCycle, WatchdogLimitAcrossTheWrap) {
    const struct {
        uint32_t start;
        uint32_t now;
        bool replaced;
    } cases[] = {
        {1000, 301000, false},
        {1000, 301001, true},
        {0xFFFFFFFFu - 99999u, 200000, false},  // 300000 ms across the wrap
        {0xFFFFFFFFu - 99999u, 200001, true},
        {0xFFFFF000u, 0x1000u, false},
    };
    server_.SetHold(true);
    for (const auto& c : cases) {
        Make(true);
        Tick(c.start);
        Tick(c.now);
        EXPECT_EQ(Generation(), c.replaced ? 2u : 1u) << c.start << " -> " << c.now;
        EXPECT_EQ(cycle_->RefreshStartTick(), c.replaced ? c.now : c.start);
        EXPECT_FALSE(cycle_->RefreshIdle());
    }
    cycle_.reset();
}

TEST_F(RefreshCycle, GivenUpWorkerLateReplyChangesNothing) {
    Make(false);
    cycle_->SetWatchdogLimit(1000);
    server_.SetHold(true);
    Tick(0);
    ASSERT_TRUE(server_.WaitForRequests(1, 3000));
    server_.SetHold(false);
    Tick(1001);
    ASSERT_EQ(Generation(), 2u);
    ASSERT_TRUE(ProcessUntil([&] { return handled_ == 1; }));
    EXPECT_EQ(handledPrice_, "10.060");

    server_.SetQuote("sh600000", AShareValues("迟到银行", "10.000", "11.000"));
    server_.ReleaseHeld();
    ASSERT_TRUE(ProcessUntil([&] { return cycle_->LiveWorkers() == 0; }));
    ProcessUntil([] { return false; }, 100);  // a stray notice would arrive now

    EXPECT_EQ(server_.Answered(), 4u);  // the late reply did arrive
    const TQuoteData q = Stock("600000").Quote();
    EXPECT_EQ(q.Price, "10.060");
    EXPECT_EQ(q.Name, "浦发银行");
    EXPECT_EQ(StoredName(), QStringLiteral("浦发银行"));
    EXPECT_EQ(handled_, 1);
    EXPECT_TRUE(cycle_->RefreshIdle());
}

TEST_F(RefreshCycle, GivingUpAbortsTheStalledTransfer) {
    cycle_->SetWatchdogLimit(1000);
    server_.SetHold(true);
    Tick(0);
    ASSERT_TRUE(server_.WaitForRequests(1, 3000));
    server_.SetHold(false);
    Tick(1001);
    ASSERT_TRUE(ProcessUntil([&] { return handled_ == 1; }));
    // The server would hold the first request for 10 s.
    EXPECT_TRUE(ProcessUntil([&] { return cycle_->LiveWorkers() == 0; }, 3000));
    EXPECT_EQ(server_.Answered(), 3u);
}

TEST_F(RefreshCycle, NoticeThatCrossedGivingUpIsDropped) {
    cycle_->SetWatchdogLimit(1000);
    Tick(0);
    // Done and waiting for its notice to be handled, which never happens
    // before the watchdog replaces it.
    ASSERT_TRUE(ProcessUntil([&] { return cycle_->RefreshThread()->AwaitingRelease(); }));
    server_.SetHold(true);
    Tick(1001);
    ASSERT_EQ(Generation(), 2u);
    ProcessUntil([] { return false; }, 200);
    EXPECT_EQ(handled_, 0);
    EXPECT_FALSE(cycle_->RefreshIdle());
    server_.SetHold(false);
    server_.ReleaseHeld();
    ASSERT_TRUE(ProcessUntil([&] { return handled_ == 1; }));
    EXPECT_TRUE(ProcessUntil([&] { return cycle_->LiveWorkers() == 0; }));
}

TEST_F(RefreshCycle, ResetIdleNeverRunsTwoWorkers) {
    server_.SetHold(true);
    Tick(0);
    ASSERT_TRUE(server_.WaitForRequests(1, 3000));
    cycle_->ResetIdle();
    EXPECT_TRUE(cycle_->RefreshIdle());
    Tick(100);
    EXPECT_EQ(Generation(), 2u);
    EXPECT_TRUE(ProcessUntil([&] { return cycle_->LiveWorkers() == 1; }, 3000));
    server_.SetHold(false);
    server_.ReleaseHeld();
    ASSERT_TRUE(ProcessUntil([&] { return handled_ == 1; }));
    EXPECT_TRUE(cycle_->RefreshIdle());
}

TEST_F(RefreshCycle, HandlerThatThrowsLeavesTheCycleIdle) {
    cycle_->SetQuotesReadyHandler([] { throw std::runtime_error("redraw failed"); });
    g_app->LastError.clear();
    Tick(0);
    ASSERT_TRUE(ProcessUntil([&] { return !g_app->LastError.empty(); }));
    EXPECT_EQ(g_app->LastError, "redraw failed");
    EXPECT_TRUE(cycle_->RefreshIdle());
    EXPECT_TRUE(ProcessUntil([&] { return cycle_->LiveWorkers() == 0; }));
    Tick(3000);
    EXPECT_EQ(Generation(), 2u);
}

TEST_F(RefreshCycle, ShutdownStopsEveryWorkerPromptly) {
    for (const bool stalled : {true, false}) {
        SCOPED_TRACE(stalled ? "stalled transfer" : "notice not yet handled");
        Make(true);
        handled_ = 0;
        server_.SetHold(stalled);
        Tick(0);
        if (stalled)
            ASSERT_TRUE(server_.WaitForRequests(1, 3000));
        else
            ASSERT_TRUE(ProcessUntil([&] { return cycle_->RefreshThread()->AwaitingRelease(); }));
        {
            THangGuard guard(5000, "shutdown");
            QElapsedTimer timer;
            timer.start();
            cycle_.reset();
            EXPECT_LT(timer.elapsed(), 2000);
        }
        ProcessUntil([] { return false; }, 50);
        EXPECT_EQ(handled_, 0);
        server_.SetHold(false);
        server_.ReleaseHeld();
    }
}

}  // namespace

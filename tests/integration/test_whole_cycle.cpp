// The ticker without a window: a first-run store pointed at the simulated
// market, the loads of start-up, refreshes through the refresh cycle with
// the gain step as their completion handler, and the state saved and loaded
// again.
#include "../quote/processuntil.h"
#include "intraday/realtimedata.h"
#include "portfolio/calcgain.h"
#include "portfolio/feeparams.h"
#include "portfolio/gains.h"
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/moxhttp.h"
#include "quote/pollschedule.h"
#include "quote/quoteservices.h"
#include "quote/recordlists.h"
#include "quote/refreshcycle.h"
#include "quote/sourcepolicy.h"
#include "quote/staleness.h"
#include "quote/tradingcalendar.h"
#include "store/firstrun.h"
#include "store/recordstore.h"
#include "store/settings.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"
#include "tools/market/catalogue.h"
#include "tools/market/pricemodel.h"
#include "tools/market/simmarket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

int g_argc = 1;
char g_arg0[] = "test_whole_cycle";
char* g_argv[] = {g_arg0, nullptr};

class AppEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(g_argc, g_argv); }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};
[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

const QDate kDay(2024, 3, 15);

int SecondOf(int h, int m) {
    return h * 3600 + m * 60;
}

// Every watched code of the run with its full code in the market.
const std::pair<const char*, const char*> kWatched[] = {
    {"000001", "sz000001"}, {"000002", "sz000002"}, {"600000", "sh600000"},
    {"300001", "sz300001"}, {"300059", "sz300059"}, {"00700", "hk00700"},
};

// What a row shows and what the store keeps of it, for comparing a run's
// records with those loaded after SaveState.
struct TRowImage {
    std::string Code, CodeEx, Name, Price, Change, ChangePct, BidPrice, AskPrice, Volume, Amount,
        High, Low, Open, PrevClose, OrderRatio, Turnover, GainText;
    int64_t CostMilli = 0, Count = 0, FloatShares = 0;
    std::vector<MinutePoint> Points;

    bool operator==(const TRowImage&) const = default;
};

TRowImage ImageOf(const TMainInfo& r) {
    const TQuoteData q = r.Quote();
    return {r.Code,
            q.CodeEx,
            q.Name,
            q.Price.Str(),
            q.Change.Str(),
            q.ChangePct.Str(),
            q.BidPrice.Str(),
            q.AskPrice.Str(),
            q.VolumeText.Str(),
            q.AmountText.Str(),
            q.High.Str(),
            q.Low.Str(),
            q.Open.Str(),
            q.PrevClose.Str(),
            q.OrderRatio.Str(),
            q.TurnoverRate.Str(),
            r.GainText,
            r.CostMilli,
            r.Count,
            q.FloatShares,
            r.Series->Lock().Points()};
}

// Indices keep no snapshot of their order-book columns (the up and down
// counts, order ratio, turnover): the next refresh brings them.
std::vector<TRowImage> Images(const TRecordLists::RecordList& list, bool indices = false) {
    std::vector<TRowImage> out;
    for (const auto& r : list) {
        out.push_back(ImageOf(*r));
        if (indices) {
            TRowImage& row = out.back();
            row.BidPrice = row.AskPrice = row.OrderRatio = row.Turnover = "";
        }
    }
    return out;
}

void PrintTo(const TRowImage& row, std::ostream* os) {
    *os << row.Code << " " << row.CodeEx << " " << row.Name << " " << row.Price << " " << row.Change
        << " " << row.ChangePct << " " << row.BidPrice << " " << row.AskPrice << " " << row.Volume
        << " " << row.Amount << " " << row.High << " " << row.Low << " " << row.Open << " "
        << row.PrevClose << " " << row.OrderRatio << " " << row.Turnover << " " << row.GainText
        << " " << row.CostMilli << " " << row.Count << " " << row.FloatShares;
    for (const MinutePoint& p : row.Points)
        *os << " [" << p.Minute << " " << p.Price << " " << p.Volume << " " << p.MinuteVolume
            << "]";
}

class WholeCycle : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        Clock::SetNowForTesting([this] { return clockNow_; });

        TMarketOptions options;
        options.seed = 11;
        options.date = marketDay_;
        options.startSecond = SecondOf(10, 30);
        options.pinned = true;
        market_ = std::make_unique<TSimMarket>(options);
        std::string error;
        ASSERT_TRUE(market_->Start(&error)) << error;

        paths_ = ResolveSettingsPaths(tmp_.filePath(QStringLiteral("tickwell")));
        PrepareFolders(paths_);
        ASSERT_TRUE(PrepareSettingsStore(paths_).CreatedFirstRun);

        // What the user adds to the first-run list: a holding, a code whose
        // market is not known yet, a Hong Kong holding and a separator.
        Write("Option", "Hosts", "Quote", QStringLiteral("127.0.0.1:%1").arg(market_->Port()));
        Write("Option", "Hosts", "QuoteTencent",
              QStringLiteral("127.0.0.1:%1").arg(market_->Port()));
        Write("Stocks", "600000", "Buy", QStringLiteral("10.00"));
        Write("Stocks", "600000", "Count", QStringLiteral("1000"));
        Write("Stocks", "Stocks", "------004", QString());
        Write("Stocks", "Stocks", "300059005", QString());
        Write("Stocks", "00700", "CostPrice", QStringLiteral("300.000"));
        Write("Stocks", "00700", "Count", QStringLiteral("200"));
        Write("Stocks", "Stocks", "00700006", QString());

        settings_ = LoadSettings(paths_.SettingsPath);
        calc_ = MakeCalcGain(settings_.ServiceFee);
        Load(lists_);
    }
    void TearDown() override {
        cycle_.reset();
        lists_.Clear();
        market_.reset();
        Clock::SetNowForTesting(nullptr);
    }

    void Load(TRecordLists& lists) {
        LoadStockList(paths_.SettingsPath, lists, *calc_);
        LoadIndexLists(paths_.SettingsPath, lists);
        LoadSnapshot(paths_.SettingsPath, lists);
    }

    // honourAbort false: a given-up worker's transfer runs to its end, so a
    // late reply really reaches the parser.
    void MakeCycle(bool honourAbort = true) {
        cycle_ = std::make_unique<TRefreshCycle>(
            lists_, [this, honourAbort](const std::atomic<bool>& abort) {
                TServiceSetup setup = MakeServiceSetup(settings_, paths_);
                setup.QuoteSources = sources_;
                return MakeQuoteServices(setup, honourAbort ? &abort : nullptr);
            });
        cycle_->SetTickSource([this] { return ticks_; });
        cycle_->SetQuotesReadyHandler([this] {
            totals_ = ApplyGains(lists_, *calc_);
            ++handled_;
        });
    }
    void Tick(uint32_t at) {
        ticks_ = at;
        cycle_->TimerTimer();
    }
    // One whole refresh, from the timer to the completion handler.
    void Refresh(uint32_t at) {
        const int before = handled_;
        Tick(at);
        ASSERT_TRUE(ProcessUntil([&] { return handled_ == before + 1; }));
        ASSERT_TRUE(cycle_->RefreshIdle());
    }
    // One refresh a simulated minute later than the last (from 10:31).
    void RefreshNextMinute(uint32_t tick) {
        market_->Clock().Pin(SecondOf(10, ++minute_));
        Refresh(tick);
    }
    // The row shows the market's quote of the last refresh's minute.
    bool Shows(const char* code, const char* codeEx) {
        const TQuoteData q = Stock(code).Quote();
        char time[16];
        std::snprintf(time, sizeof time, "10:%02d:00", minute_);
        return q.QuoteTime == time && q.PriceMilli == MarketPrice(codeEx, SecondOf(10, minute_));
    }
    // Targets of the requests to a path from the n-th on.
    std::vector<std::string> TargetsFrom(size_t n, const char* path) const {
        std::vector<std::string> out;
        const auto requests = market_->Requests();
        for (size_t i = n; i < requests.size(); ++i)
            if (requests[i].Path().rfind(path, 0) == 0)
                out.push_back(requests[i].target);
        return out;
    }

    void Write(const char* table, const char* section, const char* key, const QString& value) {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(table));
        ini.WriteString(QString::fromUtf8(section), QString::fromUtf8(key), value);
    }
    QString Stored(const char* section, const char* key) {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QStringLiteral("Stocks"));
        return ini.ReadString(QString::fromUtf8(section), QString::fromUtf8(key), QString());
    }
    bool Control(const std::string& query) {
        std::string reply;
        QString error;
        HttpGetText(QString::fromStdString(market_->BaseUrl() + "/_control?" + query), reply, 0,
                    error, TmoxProxy());
        return error.isEmpty() && reply.rfind("ok", 0) == 0;
    }
    size_t QuoteRequests(const char* path = "/list=") const {
        const auto requests = market_->Requests();
        return static_cast<size_t>(
            std::count_if(requests.begin(), requests.end(),
                          [path](const auto& r) { return r.Path().rfind(path, 0) == 0; }));
    }

    TMainInfo& Stock(const char* code) {
        const int pos = lists_.FindStockByCode(code);
        EXPECT_GE(pos, 0) << code;
        return *lists_.Stock(std::max(pos, 0));
    }
    TMainInfo& Index(const char* code) {
        const int pos = lists_.FindIndexByCode(code);
        EXPECT_GE(pos, 0) << code;
        return *lists_.IndexRecord(std::max(pos, 0));
    }
    // The market's price of a code at a time of the test day, thousandths.
    int64_t MarketPrice(const char* codeEx, int second) const {
        return market_->Model().Quote(market_->Catalogue().IndexOf(codeEx), second).price;
    }
    static std::vector<int> Minutes(const TMainInfo& r) {
        std::vector<int> minutes;
        for (const MinutePoint& p : r.Series->Lock().Points())
            minutes.push_back(p.Minute);
        return minutes;
    }

    QTemporaryDir tmp_;
    std::unique_ptr<TSimMarket> market_;
    QDate marketDay_ = kDay;  // the day the market's quotes carry
    TSettingsPaths paths_;
    TSettings settings_;
    std::unique_ptr<TCalcGain> calc_;
    TRecordLists lists_;
    std::unique_ptr<TRefreshCycle> cycle_;
    std::shared_ptr<TQuoteSourcePolicy> sources_;  // none: the first service only
    int64_t sourcesNow_ = 0;                       // the policy's clock, ms
    QDateTime clockNow_{kDay, QTime(10, 30, 5)};   // the program's clock
    uint32_t ticks_ = 0;
    int minute_ = 30;  // of the last RefreshNextMinute, past 10:00
    int handled_ = 0;
    TTotleEarn totals_;
};

TEST_F(WholeCycle, RefreshesComputeGainsAndSurviveARestart) {
    ASSERT_EQ(lists_.StockRecords().size(), std::size(kWatched) + 1);  // and the separator
    ASSERT_EQ(lists_.IndexRecords().size(), 4u);  // two fixed, two companions of sz399001
    MakeCycle();

    Refresh(0);
    const TMarketCatalogue& catalogue = market_->Catalogue();
    for (const auto& [code, codeEx] : kWatched) {
        SCOPED_TRACE(code);
        const TSecurity* security = catalogue.Find(codeEx);
        ASSERT_NE(security, nullptr);
        const TQuoteData q = Stock(code).Quote();
        EXPECT_EQ(q.CodeEx, codeEx);
        EXPECT_EQ(q.Name, security->name);
        EXPECT_EQ(q.QuoteTime, "10:30:00");
        if (!security->suspended) {
            EXPECT_EQ(q.PriceMilli, MarketPrice(codeEx, SecondOf(10, 30)));
        }
        // Learned names and full codes are in the store for the next start.
        EXPECT_EQ(Stored(code, "Name").toStdString(), security->name);
        // A full code the loader derives by itself need not be stored.
        const std::string storedCodeEx = Stored(code, "CodeEX").toStdString();
        EXPECT_EQ(storedCodeEx.empty() ? DefaultCodeEx(code) : storedCodeEx, codeEx);
        EXPECT_EQ(Minutes(Stock(code)), std::vector<int>{630});
    }
    // Asked in both markets at first; the answer decided and was stored.
    EXPECT_EQ(Stored("300059", "CodeEX"), QStringLiteral("sz300059"));
    EXPECT_EQ(Index("sh000001").Quote().PriceMilli, MarketPrice("sh000001", SecondOf(10, 30)));
    EXPECT_EQ(Minutes(Index("sh000001")), std::vector<int>{630});
    EXPECT_FALSE(Index("sz399001").Quote().BidPrice.empty());  // the up/down counts came

    // The gain step ran on the finished records, with a new store's fees:
    // 1000 sh600000 bought at 10.00 cost 10.005 each (commission 5, the
    // minimum, transfer fee 0.10); selling at p costs 0.5 x p in stamp tax,
    // 5 in commission and 0.01 x p in transfer fee.
    const double p = static_cast<double>(Stock("600000").Quote().PriceMilli) / 1000;
    const TMainInfo& holding = Stock("600000");
    EXPECT_EQ(holding.CostMilli, 10005);
    EXPECT_NEAR(static_cast<double>(holding.GainMilli), (999.49 * p - 10010) * 1000, 5);
    EXPECT_NE(holding.GainText, "-");
    EXPECT_NE(Stock("00700").GainText, "-");
    EXPECT_EQ(Stock("000001").GainText, "-");
    const int64_t prevClose = PriceToMilli(holding.Quote().PrevClose);
    EXPECT_NEAR(static_cast<double>(PriceToMilli(holding.LimitUpText)), prevClose * 1.1, 10);
    EXPECT_NEAR(static_cast<double>(PriceToMilli(holding.LimitDownText)), prevClose * 0.9, 10);
    EXPECT_EQ(Stock("00700").LimitUpText, "-");
    EXPECT_EQ(totals_.TotalAmount, "70,005");  // 10005 + 200 x 300
    EXPECT_EQ(totals_.TotalGain,
              FormatThousands(
                  static_cast<double>(holding.GainMilli + Stock("00700").GainMilli) / 1000, 0));

    // A minute later: a second point, the prices of then.
    market_->Clock().Pin(SecondOf(10, 31));
    Refresh(3000);
    EXPECT_EQ(Minutes(Stock("600000")), (std::vector<int>{630, 631}));
    EXPECT_EQ(Stock("600000").Quote().PriceMilli, MarketPrice("sh600000", SecondOf(10, 31)));
    EXPECT_EQ(QuoteRequests(), 6u);
    cycle_.reset();

    // Saved and loaded again, the records are those of the run.
    ASSERT_EQ(SaveState(paths_.SettingsPath, lists_, true, QPoint(10, 20), QStringLiteral("x")),
              std::nullopt);
    const std::vector<TRowImage> stocks = Images(lists_.StockRecords());
    const std::vector<TRowImage> indices = Images(lists_.IndexRecords(), true);
    lists_.Clear();  // saves the series
    TRecordLists reloaded;
    Load(reloaded);
    EXPECT_EQ(Images(reloaded.StockRecords()), stocks);
    EXPECT_EQ(Images(reloaded.IndexRecords(), true), indices);
    reloaded.Clear();
}

TEST_F(WholeCycle, BannedFirstServiceGivesWayToTheSecondAndComesBack) {
    sources_ = std::make_shared<TQuoteSourcePolicy>([this] { return sourcesNow_; });
    MakeCycle();
    const auto refreshAt = [&](uint32_t tick) { RefreshNextMinute(tick); };
    const auto shows = [&](const char* code, const char* codeEx) { return Shows(code, codeEx); };

    refreshAt(0);
    EXPECT_TRUE(shows("600000", "sh600000"));
    // Hong Kong from the second service's real-time form, the rest from the
    // first.
    EXPECT_TRUE(shows("00700", "hk00700"));
    EXPECT_EQ(QuoteRequests("/q="), 1u);
    EXPECT_EQ(QuoteRequests("/list="), 3u);
    EXPECT_EQ(sources_->InUse(), TQuoteSource::First);
    EXPECT_FALSE(Index("sz399001").Quote().BidPrice.empty());

    // Banned: two refreshes change no mainland row, the next comes from the
    // second service.
    ASSERT_TRUE(Control("ban=30"));
    const TQuoteData before = Stock("600000").Quote();
    refreshAt(3000);
    refreshAt(6000);
    EXPECT_EQ(Stock("600000").Quote().QuoteTime, before.QuoteTime);
    EXPECT_EQ(Stock("600000").Quote().PriceMilli, before.PriceMilli);
    EXPECT_TRUE(shows("00700", "hk00700"));
    refreshAt(9000);
    EXPECT_TRUE(shows("600000", "sh600000"));
    EXPECT_TRUE(shows("300059", "sz300059"));
    EXPECT_EQ(Index("sh000001").Quote().PriceMilli, MarketPrice("sh000001", SecondOf(10, minute_)));
    EXPECT_EQ(Index("sz399001").Quote().BidPrice, "-");  // no counts beside its figures
    EXPECT_EQ(sources_->InUse(), TQuoteSource::Tencent);
    const size_t firstAsked = QuoteRequests("/list=");
    refreshAt(12000);
    EXPECT_TRUE(shows("600000", "sh600000"));
    EXPECT_EQ(QuoteRequests("/list="), firstAsked);  // the banned one rests

    // The ban lifts; five minutes after it was left the first is asked
    // again, and the quotes come from it once more.
    ASSERT_TRUE(Control("ban=0"));
    sourcesNow_ += TQuoteSourcePolicy::kRetryPreferredMs;
    refreshAt(15000);
    EXPECT_TRUE(shows("600000", "sh600000"));
    EXPECT_GT(QuoteRequests("/list="), firstAsked);
    EXPECT_EQ(sources_->InUse(), TQuoteSource::First);
    EXPECT_FALSE(Index("sz399001").Quote().BidPrice.empty());
    EXPECT_NE(Index("sz399001").Quote().BidPrice, "-");

    // Each service is asked with the referrer of its own site.
    for (const THttpRequest& request : market_->Requests()) {
        SCOPED_TRACE(request.target);
        if (request.Path().rfind("/q=", 0) == 0) {
            EXPECT_EQ(request.Header("Referer"), kTencentReferer);
        } else if (request.Path().rfind("/list=", 0) == 0) {
            EXPECT_EQ(request.Header("Referer"), kFinanceReferer);
        }
    }
}

TEST_F(WholeCycle, CodesOneServiceDoesNotCarryComeFromTheOther) {
    sources_ = std::make_shared<TQuoteSourcePolicy>([this] { return sourcesNow_; });
    MakeCycle();
    const auto showsAll = [&] {
        for (const auto& [code, codeEx] : kWatched)
            EXPECT_TRUE(Shows(code, codeEx)) << code;
    };

    // The first service answers one code empty and another with zeros
    // while it answers the rest: those two come from the second in the
    // same refresh, the rest from the first, and neither service fails.
    ASSERT_TRUE(Control("absent=sz300059&zeroed=sz000002&path=/list="));
    std::vector<int> minutes;  // of the zeroed code's series
    for (uint32_t tick : {0u, 3000u, 6000u}) {
        const size_t before = market_->Requests().size();
        RefreshNextMinute(tick);
        showsAll();
        minutes.push_back(600 + minute_);
        EXPECT_EQ(Minutes(Stock("000002")), minutes);
        EXPECT_EQ(TargetsFrom(before, "/list=").size(), 3u);
        // The code whose market is not known yet is asked in both forms
        // until an answer tells which.
        const std::vector<std::string> gaps = {
            tick == 0 ? "/q=sz000002,sz300059,sh300059," : "/q=sz000002,sz300059,",
            "/q=r_hk00700,"};
        EXPECT_EQ(TargetsFrom(before, "/q="), gaps);
        EXPECT_EQ(sources_->InUse(), TQuoteSource::First);
    }
    EXPECT_EQ(Stored("300059", "CodeEX"), QStringLiteral("sz300059"));

    // The second service without a Hong Kong code: the first brings it.
    ASSERT_TRUE(Control("fault=none"));
    ASSERT_TRUE(Control("absent=hk00700&path=/q="));
    size_t before = market_->Requests().size();
    RefreshNextMinute(9000);
    showsAll();
    EXPECT_EQ(TargetsFrom(before, "/list=").back(), "/list=hk00700,");

    // A fixed choice of service asks no other: the gap stays, the row
    // keeps its last figures.
    sources_->SetMode(TQuoteSourcePolicy::TMode::FirstOnly);
    ASSERT_TRUE(Control("fault=none"));
    ASSERT_TRUE(Control("absent=sz300059&path=/list="));
    const TQuoteData kept = Stock("300059").Quote();
    before = market_->Requests().size();
    RefreshNextMinute(12000);
    EXPECT_TRUE(TargetsFrom(before, "/q=").empty());
    EXPECT_TRUE(Shows("600000", "sh600000"));
    EXPECT_EQ(Stock("300059").Quote().QuoteTime, kept.QuoteTime);
    EXPECT_EQ(Stock("300059").Quote().PriceMilli, kept.PriceMilli);
}

// Quotes whose times stand still while the clock runs on are marked
// delayed once they lag it by more than three minutes, and say by how
// much; so are the first service's Hong Kong quotes, a quarter of an hour
// behind, where they are used.
TEST_F(WholeCycle, QuotesThatLagTheClockAreMarkedDelayed) {
    sources_ = std::make_shared<TQuoteSourcePolicy>([this] { return sourcesNow_; });
    MakeCycle();
    // A refresh at mm:05 of the program's clock, the market at mm:00.
    const auto refreshAt = [&](int minute, uint32_t tick) {
        clockNow_ = QDateTime(kDay, QTime(10, minute, 5));
        market_->Clock().Pin(SecondOf(10, minute));
        Refresh(tick);
    };
    const auto ageOf = [&](const TMainInfo& r) {
        const TQuoteData q = r.Quote();
        return QuoteAge(q, q.CodeEx.rfind("hk", 0) == 0, clockNow_, 3000);
    };
    std::vector<const TMainInfo*> rows;
    for (const auto& [code, codeEx] : kWatched)
        rows.push_back(&Stock(code));
    for (const auto& r : lists_.IndexRecords())
        rows.push_back(r.get());

    ASSERT_TRUE(Control("freeze=10:31:00"));
    const struct {
        int minute;
        int64_t lag;  // seconds
        bool stale;
    } steps[] = {{31, 5, false}, {34, 185, true}, {40, 545, true}};
    uint32_t tick = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.minute);
        refreshAt(step.minute, tick += 3000);
        for (const TMainInfo* r : rows) {
            SCOPED_TRACE(r->Code);
            EXPECT_EQ(r->Quote().QuoteTime, "10:31:00");
            const TQuoteAge age = ageOf(*r);
            EXPECT_EQ(age.Stale, step.stale);
            EXPECT_EQ(age.Seconds, step.stale ? step.lag : 0);
        }
    }
    EXPECT_EQ(DelayText(ageOf(Stock("600000")).Seconds), QStringLiteral("行情延迟 9 分 5 秒"));
    // Answers that lag are still answers: the service stays in use.
    EXPECT_EQ(sources_->InUse(), TQuoteSource::First);

    // Hong Kong a quarter of an hour behind on the first service: its
    // row is fresh from the second one, delayed when the first is chosen.
    ASSERT_TRUE(Control("fault=hkdelay&path=/list="));
    refreshAt(42, tick += 3000);
    for (const TMainInfo* r : rows)
        EXPECT_FALSE(ageOf(*r).Stale) << r->Code;
    sources_->SetMode(TQuoteSourcePolicy::TMode::FirstOnly);
    refreshAt(43, tick += 3000);
    EXPECT_EQ(Stock("00700").Quote().QuoteTime, "10:28:00");
    EXPECT_EQ(ageOf(Stock("00700")).Seconds, 15 * 60 + 5);
    EXPECT_FALSE(ageOf(Stock("600000")).Stale);
    EXPECT_FALSE(ageOf(Index("sh000001")).Stale);
}

TEST_F(WholeCycle, StalledWorkerIsReplaced) {
    MakeCycle();
    cycle_->SetWatchdogLimit(1000);
    ASSERT_TRUE(Control("fault=stall&count=1"));
    Tick(0);
    ASSERT_TRUE(ProcessUntil([&] { return QuoteRequests() == 1; }));
    Tick(1000);  // not yet over the limit
    EXPECT_EQ(cycle_->RefreshThread()->Generation(), 1u);
    Tick(1001);
    EXPECT_EQ(cycle_->RefreshThread()->Generation(), 2u);
    ASSERT_TRUE(ProcessUntil([&] { return handled_ == 1; }));
    EXPECT_EQ(Stock("600000").Quote().PriceMilli, MarketPrice("sh600000", SecondOf(10, 30)));
    EXPECT_NE(Stock("600000").GainText, "-");
    // The stalled transfer is aborted: the given-up worker ends without
    // waiting for the server.
    EXPECT_TRUE(ProcessUntil([&] { return cycle_->LiveWorkers() == 0; }, 3000));
    ProcessUntil([] { return false; }, 100);  // a stray notice would arrive now
    EXPECT_EQ(handled_, 1);
    EXPECT_EQ(QuoteRequests(), 4u);  // the given-up worker asked nothing more
}

TEST_F(WholeCycle, LateReplyOfAGivenUpWorkerChangesNothing) {
    const int early = SecondOf(10, 30), late = SecondOf(14, 0);
    ASSERT_NE(MarketPrice("sh600000", early), MarketPrice("sh600000", late));
    MakeCycle(false);
    cycle_->SetWatchdogLimit(1000);
    // The first request is answered with 10:30 quotes, two seconds late.
    ASSERT_TRUE(Control("delay=2000&count=1"));
    Tick(0);
    ASSERT_TRUE(ProcessUntil([&] { return QuoteRequests() == 1; }));
    market_->Clock().Pin(late);
    Tick(1001);
    ASSERT_TRUE(ProcessUntil([&] { return handled_ == 1; }));
    EXPECT_GE(cycle_->LiveWorkers(), 1u);  // the first one still waits for its reply
    ASSERT_TRUE(ProcessUntil([&] { return cycle_->LiveWorkers() == 0; }));
    ProcessUntil([] { return false; }, 100);

    EXPECT_EQ(handled_, 1);
    EXPECT_TRUE(cycle_->RefreshIdle());
    const TQuoteData q = Stock("600000").Quote();
    EXPECT_EQ(q.QuoteTime, "14:00:00");
    EXPECT_EQ(q.PriceMilli, MarketPrice("sh600000", late));
    EXPECT_EQ(Minutes(Stock("600000")), std::vector<int>{840});
    EXPECT_EQ(QuoteRequests(), 4u);
}

}  // namespace

// Polling by the trading calendar: ticks every 3 s with the schedule's
// clock following them; the refresh at start always goes out.
class SessionPolling : public WholeCycle {
protected:
    // The quotes carry the day the tests' clock is set to.
    SessionPolling() { marketDay_ = QDate(2026, 12, 16); }

    void Start(const QDateTime& at) {
        MakeCycle();
        now_ = at;
        auto schedule = std::make_unique<TPollSchedule>([this] { return now_; });
        QString error;
        schedule->SetCalendar(TTradingCalendar::Standard(QString(), &error));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        cycle_->SetSchedule(std::move(schedule));
        ticks_ = 0;
        Refresh(0);
    }
    // One tick 3 s after the last; true when it started a refresh (which
    // is then waited for).
    bool Step() {
        now_ = now_.addSecs(3);
        const int before = handled_;
        Tick(ticks_ + 3000);
        if (cycle_->RefreshIdle())
            return false;
        EXPECT_TRUE(ProcessUntil([&] { return handled_ == before + 1; }));
        return true;
    }
    void DropHongKong() {
        std::lock_guard<std::recursive_mutex> lock(lists_.ListLock());
        lists_.TakeStock(lists_.FindStockByCode("00700"));
    }

    QDateTime now_;
};

TEST_F(SessionPolling, NoRequestWhileEveryWatchedMarketIsClosed) {
    const struct {
        const char* name;
        QDateTime at;
    } cases[] = {
        {"lunch", QDateTime(QDate(2026, 12, 16), QTime(12, 10))},
        {"evening", QDateTime(QDate(2026, 12, 16), QTime(20, 0))},
        {"Saturday", QDateTime(QDate(2026, 12, 19), QTime(10, 0))},
        {"National Day", QDateTime(QDate(2026, 10, 1), QTime(10, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.at);
        const size_t afterStart = QuoteRequests();
        EXPECT_GT(afterStart, 0u);
        for (int i = 0; i < 21; ++i)
            EXPECT_FALSE(Step()) << now_.toString().toStdString();
        ProcessUntil([] { return false; }, 100);
        EXPECT_EQ(QuoteRequests(), afterStart);
        EXPECT_FALSE(cycle_->Schedule()->Trading());
    }
}

TEST_F(SessionPolling, RequestsResumeWithTheOpeningAuction) {
    DropHongKong();  // Hong Kong's pre-opening runs from 09:00
    Start(QDateTime(QDate(2026, 12, 16), QTime(9, 14, 50)));
    const size_t afterStart = QuoteRequests();
    EXPECT_FALSE(cycle_->Schedule()->Trading());
    EXPECT_EQ(cycle_->Schedule()->NextOpen(), QDateTime(QDate(2026, 12, 16), QTime(9, 15)));
    QDateTime resumed;
    while (!resumed.isValid() && now_ < QDateTime(QDate(2026, 12, 16), QTime(9, 16))) {
        if (Step())
            resumed = now_;
    }
    EXPECT_GE(resumed, QDateTime(QDate(2026, 12, 16), QTime(9, 15)));
    EXPECT_LE(resumed, QDateTime(QDate(2026, 12, 16), QTime(9, 15, 10)));
    EXPECT_GT(QuoteRequests(), afterStart);
    // Every tick of the session asks again.
    EXPECT_TRUE(Step());
    EXPECT_TRUE(cycle_->Schedule()->Trading());
}

TEST_F(SessionPolling, OneRefreshCatchesTheClose) {
    // Hong Kong trades up to the end of its closing auction, 16:10.
    Start(QDateTime(QDate(2026, 12, 16), QTime(16, 10, 50)));
    int afterClose = 0;
    while (now_ < QDateTime(QDate(2026, 12, 16), QTime(16, 14))) {
        const bool refreshed = Step();
        if (now_ >= QDateTime(QDate(2026, 12, 16), QTime(16, 11)))
            afterClose += refreshed;
        else
            EXPECT_TRUE(refreshed) << now_.toString().toStdString();
    }
    EXPECT_EQ(afterClose, 1);
    EXPECT_EQ(cycle_->Schedule()->NextOpen(), QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
}

// A weekday whose quotes still carry the day before at 09:40 (a closure the
// shipped calendar did not know): one refresh shows the last figures, and
// the market is not asked again that day.
class StuckQuoteDay : public SessionPolling {
protected:
    StuckQuoteDay() { marketDay_ = QDate(2026, 12, 15); }
};

TEST_F(StuckQuoteDay, QuotesOfAnEarlierDayAfter0935CloseTheMarketForTheDay) {
    DropHongKong();
    Start(QDateTime(QDate(2026, 12, 16), QTime(9, 40)));
    int refreshes = 0;
    for (int i = 0; i < 20; ++i)
        refreshes += Step();
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(cycle_->Schedule()->Trading());
    EXPECT_EQ(cycle_->Schedule()->NextOpen(), QDateTime(QDate(2026, 12, 17), QTime(9, 15)));
}

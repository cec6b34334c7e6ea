// Trading days of the real program against the simulated market, both
// clocks running forty times as fast (the program's through libfaketime),
// while faults come and go: garbled, cut, dropped, empty and refused
// replies, stalls, the first quote service banning the address for half
// an hour, frozen quote times, codes one service lacks, the proxy going
// away and coming back, a sleep over lunch and one over the close. Checked
// throughout and afterwards: memory and descriptors flat, each series
// holding only minutes of its day at prices the market sent, each change
// alert pushed exactly once, and the store whole with the last quotes.
// One day runs in the test command; a week (weekend and holidays included,
// the machine sleeping over each night) runs on demand:
//
//   test_soak --gtest_also_run_disabled_tests --gtest_filter='*Week*'

#include "intraday/realtimedata.h"
#include "mainwin/alertlogic.h"
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/recordlists.h"
#include "store/firstrun.h"
#include "store/settings.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"
#include "tests/soak/relay.h"
#include "tests/support/childprocess.h"
#include "tools/market/catalogue.h"
#include "tools/market/pricemodel.h"
#include "tools/market/simmarket.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kSpeed = 40;        // simulated seconds per real second
constexpr double kNightSpeed = 400;  // while the program waits for the open
const QDate kDay(2024, 3, 15);       // a Friday
constexpr int kRefreshSeconds = 3;

constexpr int At(int h, int m, int s = 0) {
    return h * 3600 + m * 60 + s;
}
std::string TimeText(int second) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", second / 3600, second / 60 % 60,
                  second % 60);
    return text;
}

// The program's idea of the time, through libfaketime's timestamp file:
// "@time xSPEED" runs from that time on, counted from when the program
// started or, after the file changed, from when it read it again (at most
// a second later; see MoveClocks).
class TFakeClock final {
public:
    TFakeClock(QString path, const QDate& day, int second) : path_(std::move(path)) {
        SetTo(day, second, kSpeed);
    }
    void SetTo(const QDate& day, int second, double speed) {
        const QDateTime at(day, QTime(0, 0).addSecs(second));
        const QString spec = QStringLiteral("@%1 x%2\n")
                                 .arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                 .arg(speed);
        QFile file(path_ + QStringLiteral(".new"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(spec.toUtf8());
        file.close();
        ASSERT_EQ(
            std::rename(file.fileName().toLocal8Bit().constData(), path_.toLocal8Bit().constData()),
            0);
    }
    std::vector<std::string> Environment() const {
        return {"LD_PRELOAD=" TICKWELL_FAKETIME_LIB,
                "FAKETIME_TIMESTAMP_FILE=" + path_.toStdString(),
                // Read again once a second, so a jump takes hold at once.
                "FAKETIME_CACHE_DURATION=1"};
    }

private:
    const QString path_;
};

struct TProcessFigures {
    long RssKb = 0;
    int Descriptors = 0;
    double CpuSeconds = 0;              // user and system, all threads
    int64_t BytesIn = 0, BytesOut = 0;  // through the proxy so far
};

std::optional<TProcessFigures> FiguresOf(pid_t pid) {
    TProcessFigures f;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            f.RssKb = std::stol(line.substr(6));
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // After the command's closing parenthesis: state is field 3, utime and
    // stime are fields 14 and 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> f3on{std::istream_iterator<std::string>(fields), {}};
    if (f3on.size() > 12)
        f.CpuSeconds = static_cast<double>(std::stoll(f3on[11]) + std::stoll(f3on[12])) /
                       static_cast<double>(::sysconf(_SC_CLK_TCK));
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    if (!fds.exists() || f.RssKb == 0)
        return std::nullopt;
    f.Descriptors = static_cast<int>(fds.entryList(QDir::NoDotAndDotDot | QDir::System).size());
    return f;
}

// What is watched: A shares, ChiNext, STAR, exchange funds and Hong Kong
// stocks, fifty in all, and ten indices.
struct TWatched {
    std::vector<const TSecurity*> Stocks;
    std::vector<const TSecurity*> Indices;
};

TWatched ChooseWatched(const TMarketCatalogue& catalogue) {
    TWatched w;
    std::map<std::string, int> taken;
    auto kindOf = [](const TSecurity& s) -> std::string {
        if (s.code.rfind("sh688", 0) == 0)
            return "star";
        switch (s.kind) {
            case TSecurityClass::HKStock:
                return "hk";
            case TSecurityClass::Fund:
                return "fund";
            case TSecurityClass::ChiNext:
                return "chinext";
            case TSecurityClass::AShare:
                return "a";
            default:
                return {};
        }
    };
    const std::map<std::string, int> quota = {
        {"star", 3}, {"hk", 7}, {"fund", 5}, {"chinext", 8}, {"a", 27}};
    for (const TSecurity& s : catalogue.All()) {
        if (s.kind == TSecurityClass::Index && w.Indices.size() < 10) {
            w.Indices.push_back(&s);
            continue;
        }
        const std::string kind = kindOf(s);
        if (kind.empty() || w.Stocks.size() >= 50)
            continue;
        if (taken[kind] < quota.at(kind)) {
            ++taken[kind];
            w.Stocks.push_back(&s);
        }
    }
    return w;
}

// The day's change in hundredths of a percent, as the program reckons it.
std::optional<int64_t> Change(const TQuoteSnapshot& q) {
    if (!q.traded)
        return std::nullopt;
    return ChangeHundredths(q.price, q.prevClose);
}

struct TSpan {
    int From, To;  // seconds of the day, To excluded
    bool Holds(int second) const { return second >= From && second < To; }
    bool Meets(int from, int to) const { return from < To && to > From; }
};

bool AnyHolds(const std::vector<TSpan>& spans, int second) {
    return std::any_of(spans.begin(), spans.end(),
                       [second](const TSpan& s) { return s.Holds(second); });
}

// A change alert as stored for a security.
struct TAlert {
    const TSecurity* Stock = nullptr;
    bool Up = true;
    int64_t Level = 0;  // hundredths of a percent
    std::string Why;
};

// A security's day as the program can see it: the changes (signed so
// that reaching a level is >= in both directions) at every second it is
// awake, and at the close.
struct TDayPath {
    std::vector<std::pair<int, int64_t>> Seen;
    int64_t AwakeMax = INT64_MIN;
    int64_t AtClose = 0;
};

// What a process looked like at three moments of a day.
struct TDayFigures {
    std::optional<TProcessFigures> FirstHour, Afternoon, Last;
};

class Soak : public ::testing::Test {
protected:
    // The program sleeps over lunch and over the close.
    static constexpr int kStart = At(9, 14);
    static constexpr int kLunchSleep = At(11, 35), kLunchWake = At(12, 57);
    static constexpr int kCloseSleep = At(14, 10), kCloseWake = At(15, 30);
    static constexpr int kEnd = At(15, 34);
    static constexpr int kFirstHourAt = At(10, 14), kAfternoonAt = At(13, 50);
    // Awake with a quote service answering: where alerts may fire.
    const std::vector<TSpan> awake_ = {{kStart, kLunchSleep}, {kLunchWake, kCloseSleep}};
    // Where a notification could not get out or a crossing would be seen
    // late: the proxy away, the quote times frozen.
    const std::vector<TSpan> unsure_ = {{At(10, 54), At(11, 4)}, {At(11, 4), At(11, 15)}};
    // Minutes in which nothing new could come: quote times frozen at
    // 10:55, the proxy away from 11:05 until its first refresh after 11:12.
    const std::vector<TSpan> silent_ = {{At(10, 56), At(11, 3)}, {At(11, 5), At(11, 13)}};

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        watched_ = ChooseWatched(catalogue_);
        ASSERT_EQ(watched_.Stocks.size(), 50u);
        ASSERT_EQ(watched_.Indices.size(), 10u);
        program_ = dir_.filePath(QStringLiteral("tickwell"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TICKWELL_PROGRAM_EXE), program_));
    }

    void TearDown() override {
        Clock::SetNowForTesting(nullptr);
        // The program's log, the market's request logs and the store, for
        // whoever reads the failure.
        if (HasFailure()) {
            dir_.setAutoRemove(false);
            std::printf("kept %s\n", qPrintable(dir_.path()));
        }
    }

    // The market of `day`, its clock pinned at `second`, on the port of the
    // one before (the proxy relays to it).
    void StartMarket(const QDate& day, int second) {
        const uint16_t port = market_ ? market_->Port() : 0;
        market_.reset();
        day_ = day;
        TMarketOptions options;
        options.port = port;
        options.seed = 29 + static_cast<uint64_t>(kDay.daysTo(day));
        options.date = day;
        options.startSecond = second;
        options.pinned = true;
        options.logTarget = LogPath().toStdString();
        market_ = std::make_unique<TSimMarket>(options);
        std::string error;
        ASSERT_TRUE(market_->Start(&error)) << error;
        if (!relay_) {
            relay_ = std::make_unique<TRelay>(market_->Port());
            ASSERT_TRUE(relay_->Start());
        }
    }
    QString LogPath() const {
        return dir_.filePath(
            QStringLiteral("requests-%1.log").arg(day_.toString(QStringLiteral("yyyyMMdd"))));
    }

    int IndexOf(const TSecurity& s) const { return catalogue_.IndexOf(s.code); }
    TQuoteSnapshot Quote(const TSecurity& s, int second) const {
        return market_->Model().Quote(IndexOf(s), second);
    }

    bool Unsure(int from, int to) const {
        return std::any_of(unsure_.begin(), unsure_.end(),
                           [&](const TSpan& s) { return s.Meets(from, to); });
    }

    TDayPath PathOf(const TSecurity& s, bool up) const {
        const int sign = up ? 1 : -1;
        TDayPath path;
        for (int t = At(9, 15); t <= At(15, 0); ++t) {
            const std::optional<int64_t> c = Change(Quote(s, t));
            if (c && AnyHolds(awake_, t)) {
                path.Seen.emplace_back(t, sign * *c);
                path.AwakeMax = std::max(path.AwakeMax, sign * *c);
            }
        }
        path.AtClose = sign * Change(Quote(s, At(15, 0))).value_or(0);
        return path;
    }

    // A level first approached at t0 in a sure stretch and then held
    // clearly for three minutes, so every refresh pattern sees one
    // crossing; t0 then.
    std::optional<int> CleanCrossingAt(const TDayPath& path, int64_t level) const {
        const auto& seen = path.Seen;
        size_t first = 0;
        while (first < seen.size() && seen[first].second < level - 3)
            ++first;
        if (first == seen.size())
            return std::nullopt;
        const int t0 = seen[first].first;
        if (Unsure(t0 - 60, t0 + 240) || seen.back().first <= t0 + 180)
            return std::nullopt;
        for (size_t i = first; i < seen.size() && seen[i].first <= t0 + 180; ++i)
            if (seen[i].first >= t0 + 10 && seen[i].second < level + 3)
                return std::nullopt;
        return t0;
    }

    // How often an alert must be pushed today: once for a clean crossing
    // while awake, once for a level the close reached while the program
    // slept if it refreshes after waking (Hong Kong still trading), never
    // for a level clearly not reached; nothing is said of the rest.
    std::optional<int> ExpectedPushes(const TAlert& a, bool refreshesAfterWaking) const {
        const TDayPath path = PathOf(*a.Stock, a.Up);
        if (path.Seen.empty())
            return std::nullopt;
        if (CleanCrossingAt(path, a.Level))
            return 1;
        if (path.AwakeMax <= a.Level - 5 && path.AtClose >= a.Level + 5)
            return refreshesAfterWaking ? 1 : 0;
        if (path.AwakeMax <= a.Level - 5 && path.AtClose <= a.Level - 5)
            return 0;
        return std::nullopt;
    }

    // For today's market: levels crossed cleanly while the program is
    // awake, levels only the close reaches while it sleeps, levels never
    // reached.
    std::vector<TAlert> ChooseAlerts() const {
        std::vector<TAlert> alerts;
        int awakeFires = 0, wakeFires = 0, never = 0;
        for (const TSecurity* s : watched_.Stocks) {
            if (s->IsHongKong() || s->suspended)
                continue;
            for (const bool up : {true, false}) {
                const TDayPath path = PathOf(*s, up);
                if (path.Seen.empty())
                    continue;
                if (wakeFires < 3 && path.AtClose - path.AwakeMax >= 20 && path.AtClose >= 40) {
                    alerts.push_back(
                        {s, up, (path.AtClose + path.AwakeMax) / 2, "reached while asleep"});
                    ++wakeFires;
                    break;
                }
                if (awakeFires < 8) {
                    std::optional<int> t0;
                    int64_t level = path.AwakeMax - 5;
                    for (; level >= 30 && !t0; level -= 5)
                        t0 = CleanCrossingAt(path, level);
                    if (t0) {
                        alerts.push_back({s, up, level + 5, "reached at " + TimeText(*t0)});
                        ++awakeFires;
                        break;
                    }
                }
                if (never < 3 && up) {
                    alerts.push_back({s, up, std::max<int64_t>(path.AwakeMax, path.AtClose) + 100,
                                      "never reached"});
                    ++never;
                    break;
                }
            }
        }
        EXPECT_EQ(awakeFires, 8);
        EXPECT_GE(wakeFires, 1);
        EXPECT_EQ(never, 3);
        return alerts;
    }

    void PrepareStore() {
        const TSettingsPaths paths = ResolveSettingsPaths(program_);
        PrepareFolders(paths);
        ASSERT_TRUE(PrepareSettingsStore(paths).CreatedFirstRun);
        settingsPath_ = paths.SettingsPath;
        TSQLiteIniFile ini(settingsPath_);
        TStoreTransaction transaction(ini);
        ini.SetOptionName(QString::fromLatin1(kOptionTable));
        const QString base = QString::fromStdString(market_->BaseUrl());
        for (const char* key : {"Quote", "QuoteTencent", "Chart", "Minute", "MinuteQuery", "Rank",
                                "Lookup", "Search", "Update", "SMS"})
            ini.WriteString(QStringLiteral("Hosts"), QString::fromLatin1(key), base);
        auto option = [&](const char* section, const char* key, const QString& value) {
            ini.WriteString(QString::fromLatin1(section), QString::fromLatin1(key), value);
        };
        option("Other", "Interval", QString::number(kRefreshSeconds));
        option("Other", "AlertType", QStringLiteral("3"));
        option("Other", "AutoCheckUpdate", QStringLiteral("0"));
        option("Net", "ProxyIndex", QStringLiteral("2"));
        option("Net", "ProxyIP", QStringLiteral("127.0.0.1"));
        option("Net", "ProxyPort", QString::number(relay_->Port()));
        option("Push", "Service", QStringLiteral("1"));
        option("Push", "Server", base);
        option("Push", "Key", QStringLiteral("soak"));

        ini.ClearTable(QString::fromLatin1(kStocksTable));
        ini.SetOptionName(QString::fromLatin1(kStocksTable));
        int place = 0;
        for (const TSecurity* s : watched_.Stocks) {
            const QString code = QString::fromStdString(s->ShortCode());
            ini.WriteString(QStringLiteral("Stocks"),
                            code + QStringLiteral("%1").arg(place++, 3, 10, QLatin1Char('0')),
                            QString());
            ini.WriteString(code, QStringLiteral("CodeEX"), QString::fromStdString(s->code));
            ini.WriteString(code, QStringLiteral("Name"), QString::fromStdString(s->name));
        }
        for (const TAlert& a : alerts_) {
            const QString level = QString::number(static_cast<double>(a.Level) / 100, 'f', 2);
            ini.WriteString(QString::fromStdString(a.Stock->ShortCode()),
                            a.Up ? QStringLiteral("AlertUpPct") : QStringLiteral("AlertDownPct"),
                            level);
        }
        for (size_t i = 0; i < watched_.Indices.size(); ++i)
            ini.WriteString(i < 5 ? QStringLiteral("ZSFix") : QStringLiteral("ZSScroll"),
                            QString::fromStdString(watched_.Indices[i]->code),
                            QString::fromStdString(watched_.Indices[i]->name));
        transaction.Commit();
    }

    void StartProgram() {
        const QString log = ProgramLog();
        const std::string runtime = dir_.filePath(QStringLiteral("runtime")).toStdString();
        QDir().mkpath(QString::fromStdString(runtime));
        std::vector<std::string> env = fakeClock_->Environment();
        env.insert(env.end(),
                   {"TZ=Asia/Shanghai", "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime,
                    "http_proxy=", "no_proxy=", "NO_PROXY=",
                    // The faked clock's library comes before the sanitizer's.
                    "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=1:"
                    "detect_stack_use_after_return=0"});
        tickwell_ = std::make_unique<TChildProcess>(
            program_.toStdString(), std::vector<std::string>{}, env, log.toStdString());
        ASSERT_TRUE(tickwell_->Started());
    }
    QString ProgramLog() const { return dir_.filePath(QStringLiteral("tickwell.log")); }

    // Both clocks to `second` of today at `speed`: the market's stands
    // still until the program has surely read its new time, so the program
    // never sees a quote of a moment its own clock has not reached (it may
    // run up to a simulated minute ahead instead).
    void MoveClocks(int second, double speed) {
        market_->Clock().Pin(market_->Clock().Now().second);
        fakeClock_->SetTo(day_, second, speed);
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        market_->Clock().Run(second, speed);
    }

    // Until the market's clock reaches `second`; false when the program
    // ended before.
    bool WaitFor(int second) {
        while (market_->Clock().Now().second < second) {
            if (!tickwell_->Running())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    void SetFaults(std::initializer_list<std::pair<const char*, const char*>> switches) {
        TFaultSwitches f;
        for (const auto& [name, value] : switches) {
            std::string error;
            ASSERT_TRUE(f.Apply(name, value, &error)) << error;
        }
        market_->SetFaults(f);
    }

    // Requests to either quote service today, from the market's log.
    int QuoteRequests() const {
        QFile log(LogPath());
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray all = log.readAll();
        return static_cast<int>(all.count(" /list=") + all.count(" /q="));
    }

    std::string Tail(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = file.readAll();
        return all.right(6000).toStdString();
    }

    // One trading day from kStart to kEnd with its faults and sleeps, the
    // market and the program's clock at kStart.
    void RunDay(TDayFigures& figures) {
        struct TEvent {
            int Second;
            std::function<void()> Act;
            const char* What;
        };
        const std::chrono::seconds banLength(static_cast<int>(30 * 60 / kSpeed));
        auto sample = [&](std::optional<TProcessFigures>& into) {
            into = FiguresOf(tickwell_->Pid());
            ASSERT_TRUE(into.has_value());
            into->BytesIn = relay_->BytesDown();
            into->BytesOut = relay_->BytesUp();
        };
        auto sleepUntil = [&](int second) { MoveClocks(second, kSpeed); };
        const std::vector<TEvent> events = {
            {At(9, 33),
             [&] {
                 SetFaults({{"malformed", ""}, {"count", "15"}});
             },
             "garbled lines"},
            {At(9, 36),
             [&] {
                 SetFaults({{"cut", ""}, {"count", "15"}});
             },
             "bodies cut off"},
            {At(9, 39),
             [&] {
                 SetFaults({{"close", ""}, {"count", "10"}});
             },
             "connections dropped"},
            {At(9, 42),
             [&] {
                 SetFaults({{"status", "500"}, {"count", "10"}});
             },
             "server errors"},
            {At(9, 44),
             [&] {
                 SetFaults({{"empty", ""}, {"count", "10"}});
             },
             "empty bodies"},
            {At(9, 47),
             [&] {
                 SetFaults({{"stall", ""}, {"count", "2"}});
             },
             "stalls"},
            {At(9, 50),
             [&] {
                 SetFaults({{"trickle", "150"}, {"count", "2"}});
             },
             "trickles"},
            {At(9, 55), [&] { SetFaults({}); }, "all well"},
            {kFirstHourAt, [&] { sample(figures.FirstHour); }, "first hour's figures"},
            {At(10, 20),
             [&] {
                 TFaultSwitches f;
                 f.banUntil = std::chrono::steady_clock::now() + banLength;
                 market_->SetFaults(f);
             },
             "first quote service bans the address for 30 minutes"},
            {At(10, 55),
             [&] {
                 SetFaults({{"freeze", "10:55"}});
             },
             "quote times frozen"},
            {At(11, 3), [&] { SetFaults({}); }, "quote times move again"},
            {At(11, 5), [&] { relay_->Stop(); }, "proxy away"},
            {At(11, 12), [&] { ASSERT_TRUE(relay_->Start(relay_->Port())); }, "proxy back"},
            {At(11, 20),
             [&] {
                 const std::string absent =
                     watched_.Stocks[0]->code + "," + watched_.Stocks[1]->code;
                 SetFaults({{"absent", absent.c_str()},
                            {"zeroed", watched_.Stocks[2]->code.c_str()},
                            {"path", "/list="}});
             },
             "codes the first service lacks"},
            {At(11, 28), [&] { SetFaults({}); }, "all well"},
            {kLunchSleep, [&] { sleepUntil(kLunchWake); }, "sleep over lunch"},
            {At(13, 10),
             [&] {
                 SetFaults({{"malformed", ""}, {"path", "/q="}, {"count", "10"}});
             },
             "second service garbled"},
            {At(13, 14),
             [&] {
                 SetFaults({{"cut", ""}, {"path", "/appstock"}, {"count", "5"}});
             },
             "minute history cut off"},
            {At(13, 16), [&] { SetFaults({}); }, "all well"},
            {kAfternoonAt, [&] { sample(figures.Afternoon); }, "afternoon's figures"},
            {kCloseSleep, [&] { sleepUntil(kCloseWake); }, "sleep over the close"},
            {At(15, 33), [&] { sample(figures.Last); }, "last figures"},
        };
        for (const TEvent& e : events) {
            ASSERT_TRUE(WaitFor(e.Second)) << "ended before " << TimeText(e.Second) << "\n"
                                           << Tail(ProgramLog());
            SCOPED_TRACE(e.What);
            e.Act();
            std::printf("%s %s %s (quote requests so far: %d)\n",
                        qPrintable(day_.toString(Qt::ISODate)),
                        TimeText(market_->Clock().Now().second).c_str(), e.What, QuoteRequests());
        }
        ASSERT_TRUE(WaitFor(kEnd)) << Tail(ProgramLog());
        ASSERT_TRUE(figures.FirstHour && figures.Afternoon && figures.Last);
        const TDayFigures& f = figures;
        std::printf("memory %ld / %ld / %ld kB, descriptors %d / %d / %d\n", f.FirstHour->RssKb,
                    f.Afternoon->RssKb, f.Last->RssKb, f.FirstHour->Descriptors,
                    f.Afternoon->Descriptors, f.Last->Descriptors);
        EXPECT_EQ(f.Afternoon->Descriptors, f.FirstHour->Descriptors);
        EXPECT_EQ(f.Last->Descriptors, f.FirstHour->Descriptors);
    }

    // Each alert pushed today as often as the market's path says.
    void CheckAlerts(bool refreshesAfterWaking) {
        const std::vector<TPushMessage> pushes = market_->PushMessages();
        int counted = 0;
        for (const TAlert& a : alerts_) {
            const int got = static_cast<int>(
                std::count_if(pushes.begin(), pushes.end(), [&](const TPushMessage& m) {
                    return m.text.find(a.Stock->name) != std::string::npos;
                }));
            const std::optional<int> expected = ExpectedPushes(a, refreshesAfterWaking);
            if (expected)
                EXPECT_EQ(got, *expected) << a.Stock->code << (a.Up ? " up " : " down ") << a.Level
                                          << " (" << a.Why << ")";
            else
                EXPECT_LE(got, 1) << a.Stock->code << " pushed twice in a day";
            counted += got;
        }
        EXPECT_EQ(static_cast<int>(pushes.size()), counted) << "pushes of no alert";
        for (const TPushMessage& m : pushes)
            std::printf("push: %s\n", m.text.c_str());
    }

    // After the program ended: the store whole, with the list and the
    // quotes of the day's end.
    void CheckStore(bool hongKongTraded) {
        sqlite3* db = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2(settingsPath_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        sqlite3_stmt* check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
        sqlite3_close(db);

        TSQLiteIniFile ini(settingsPath_);
        ini.SetOptionName(QString::fromLatin1(kStocksTable));
        QStringList order;
        ini.ReadSection(QStringLiteral("Stocks"), order);
        ASSERT_EQ(order.size(), 50);
        auto stored = [&](const TSecurity& s, const char* key) {
            const std::string section = s.IsIndex() ? s.code : s.ShortCode();
            return ini
                .ReadString(QString::fromStdString(section), QString::fromLatin1(key), QString())
                .toStdString();
        };
        for (const TSecurity* s : All()) {
            SCOPED_TRACE(s->code);
            if (s->suspended || (s->IsHongKong() && !hongKongTraded))
                continue;
            // Mainland rows show the close; Hong Kong still trades at the end.
            const int from = s->IsHongKong() ? kCloseWake - 60 : At(15, 0);
            bool sent = false;
            for (int t = from; t <= kEnd && !sent; ++t) {
                const TQuoteSnapshot q = Quote(*s, t);
                sent = PriceToMilli(stored(*s, "DQJ")) == q.price &&
                       PriceToMilli(stored(*s, "ZGJ")) == q.high &&
                       PriceToMilli(stored(*s, "ZDJ")) == q.low &&
                       PriceToMilli(stored(*s, "ZSP")) == q.prevClose;
            }
            EXPECT_TRUE(sent) << "price " << stored(*s, "DQJ") << " high " << stored(*s, "ZGJ")
                              << " low " << stored(*s, "ZDJ") << " close before "
                              << stored(*s, "ZSP");
        }
    }

    // Each series holds minutes of the last day only, each at a price the
    // market sent in that minute, the volume never going back, and every
    // minute of the sessions while the program was awake but those in
    // which nothing new could come.
    void CheckSeries(bool hongKongTraded) {
        const std::string day = day_.toString(QStringLiteral("yyyyMMdd")).toStdString();
        // A series reads only a file of its today.
        const QDate today = day_;
        Clock::SetNowForTesting([today] { return QDateTime(today, QTime(16, 0)); });
        size_t minutes = 0;
        for (const TSecurity* s : All()) {
            SCOPED_TRACE(s->code);
            if (s->IsHongKong() && !hongKongTraded)
                continue;
            const std::string name = s->IsIndex() ? s->code : StockSeriesName(s->ShortCode());
            const QString path =
                dir_.filePath(QStringLiteral("Data/%1.dat").arg(QString::fromStdString(name)));
            ASSERT_TRUE(QFile::exists(path));
            TRealTimeData series(path);
            series.Load();
            const auto view = series.Lock();
            if (s->suspended) {
                EXPECT_TRUE(view.Points().empty());
                continue;
            }
            EXPECT_EQ(view.Day().toStdString(), day);
            const TSessionPlan& plan = market_->Model().Plan(IndexOf(*s));
            std::set<int> labels;
            for (int l = 0; l < plan.LabelCount(); ++l)
                labels.insert(plan.LabelMinute(l));
            // The program files a quote under the minute it was stamped in,
            // so the afternoon's first seconds may make a point of their own.
            std::set<int> allowed = labels;
            allowed.insert(plan.open2);
            int lastMinute = -1;
            int64_t lastVolume = 0;
            std::set<int> have;
            for (const MinutePoint& p : view.Points()) {
                SCOPED_TRACE(TimeText(p.Minute * 60));
                EXPECT_TRUE(allowed.count(p.Minute)) << "not a trading minute";
                EXPECT_GT(p.Minute, lastMinute);
                EXPECT_GE(p.Volume, lastVolume);
                bool sentThen = false;
                for (int t = (p.Minute - 1) * 60; t < (p.Minute + 1) * 60 && !sentThen; ++t)
                    sentThen = Quote(*s, t).price == p.Price;
                EXPECT_TRUE(sentThen) << "price " << p.Price << " never sent then";
                lastMinute = p.Minute;
                lastVolume = p.Volume;
                have.insert(p.Minute);
            }
            std::string missing;
            for (int m : labels)
                if (AnyHolds(awake_, m * 60) && !AnyHolds(silent_, m * 60) && !have.count(m))
                    missing += " " + TimeText(m * 60).substr(0, 5);
            EXPECT_EQ(missing, "") << "minutes missing";
            minutes += view.Points().size();
        }
        std::printf("%zu minutes in %zu series\n", minutes, All().size());
    }

    std::vector<const TSecurity*> All() const {
        std::vector<const TSecurity*> all = watched_.Stocks;
        all.insert(all.end(), watched_.Indices.begin(), watched_.Indices.end());
        return all;
    }

    QTemporaryDir dir_;
    const TMarketCatalogue catalogue_;  // the market's, the same on every run
    TWatched watched_;
    QDate day_;
    std::unique_ptr<TSimMarket> market_;
    std::unique_ptr<TRelay> relay_;
    std::vector<TAlert> alerts_;
    QString program_;
    QString settingsPath_;
    std::unique_ptr<TFakeClock> fakeClock_;
    std::unique_ptr<TChildProcess> tickwell_;
};

TEST_F(Soak, ADayOfFaultsLosesNothingAndStaysFlat) {
    StartMarket(kDay, kStart);
    alerts_ = ChooseAlerts();
    for (const TAlert& a : alerts_)
        ASSERT_TRUE(ExpectedPushes(a, true).has_value()) << a.Stock->code;
    PrepareStore();
    fakeClock_ =
        std::make_unique<TFakeClock>(dir_.filePath(QStringLiteral("faketime")), kDay, kStart);
    StartProgram();
    market_->Clock().Run(kStart, kSpeed);

    TDayFigures figures;
    RunDay(figures);
    ASSERT_TRUE(tickwell_->Running()) << Tail(ProgramLog());
    ASSERT_EQ(tickwell_->Stop(SIGTERM, 60000), 0) << Tail(ProgramLog());
    market_->Clock().Pin(kEnd);

    const TProcessFigures& first = *figures.FirstHour;
    const TProcessFigures& afternoon = *figures.Afternoon;
    // A trading day's cost at one refresh every three seconds, from the
    // awake session minutes between the first hour's and the afternoon's
    // figures (faults included), for the 255 minutes from the auction to
    // the close.
    const double awakeMinutes = (kLunchSleep - kFirstHourAt) / 60.0 - 5 +  // 11:30 to 11:35
                                (kAfternoonAt - At(13, 0)) / 60.0;
    const double scale = 255 / awakeMinutes;
    std::printf("a day: %.1f CPU seconds, %.2f MB received, %.2f MB sent, %d connections\n",
                (afternoon.CpuSeconds - first.CpuSeconds) * scale,
                static_cast<double>(afternoon.BytesIn - first.BytesIn) * scale / 1e6,
                static_cast<double>(afternoon.BytesOut - first.BytesOut) * scale / 1e6,
                relay_->Connections());
    EXPECT_GT(relay_->Connections(), 0);
#if !defined(__SANITIZE_ADDRESS__)
    // A sanitizer's quarantine grows on its own; its figures say nothing.
    EXPECT_LE(afternoon.RssKb - first.RssKb, 2048);
#endif
    CheckAlerts(true);
    CheckStore(true);
    CheckSeries(true);
}

// Thursday 2 April 2026 to Thursday 9 April without a restart: the
// weekend, the mainland's Qingming holiday on Monday 6 April, Hong Kong's
// Good Friday and Easter Monday and Tuesday (3, 6 and 7 April). After each
// day's close the machine sleeps 14 hours, to 05:34.
TEST_F(Soak, DISABLED_AWeekWithoutARestart) {
    auto mainlandTrades = [](const QDate& d) {
        return d.dayOfWeek() <= 5 && d != QDate(2026, 4, 6);
    };
    auto hongKongTrades = [](const QDate& d) {
        return d.dayOfWeek() <= 5 && d != QDate(2026, 4, 3) && d != QDate(2026, 4, 6) &&
               d != QDate(2026, 4, 7);
    };
    const QDate first(2026, 4, 2), last(2026, 4, 9);
    constexpr int kNightWake = At(5, 34);

    StartMarket(first, kStart);
    alerts_ = ChooseAlerts();
    PrepareStore();
    fakeClock_ =
        std::make_unique<TFakeClock>(dir_.filePath(QStringLiteral("faketime")), first, kStart);
    StartProgram();
    market_->Clock().Run(kStart, kSpeed);

    std::vector<TDayFigures> days;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        if (day != first) {
            StartMarket(day, kNightWake);
            MoveClocks(kNightWake, kNightSpeed);
            if (!mainlandTrades(day)) {
                // A closed day: not one quote asked through its session.
                ASSERT_TRUE(WaitFor(At(15, 10))) << Tail(ProgramLog());
                EXPECT_EQ(QuoteRequests(), 0) << "quotes asked on a closed day";
                std::printf("%s closed, no quote asked\n", qPrintable(day.toString(Qt::ISODate)));
                continue;
            }
            ASSERT_TRUE(WaitFor(kStart)) << Tail(ProgramLog());
            MoveClocks(kStart, kSpeed);
        }
        days.emplace_back();
        RunDay(days.back());
        if (HasFatalFailure())
            return;
        CheckAlerts(hongKongTrades(day));
    }
    ASSERT_TRUE(tickwell_->Running()) << Tail(ProgramLog());
    ASSERT_EQ(tickwell_->Stop(SIGTERM, 60000), 0) << Tail(ProgramLog());
    market_->Clock().Pin(kEnd);

    // Flat from the first day's first hour: the same descriptors at each
    // day's first hour, memory within 2 MB of it.
    ASSERT_EQ(days.size(), 5u);
    for (const TDayFigures& d : days) {
        EXPECT_EQ(d.FirstHour->Descriptors, days[0].FirstHour->Descriptors);
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_LE(d.Last->RssKb - days[0].FirstHour->RssKb, 2048);
#endif
    }
    CheckStore(hongKongTrades(last));
    CheckSeries(hongKongTrades(last));
}

}  // namespace

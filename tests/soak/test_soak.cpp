// One trading day of the real program against the simulated market, both
// clocks running forty times as fast (the program's through libfaketime),
// while faults come and go: garbled, cut, dropped, empty and refused
// replies, stalls, the first quote service banning the address for half
// an hour, frozen quote times, codes one service lacks, the proxy going
// away and coming back, a sleep over lunch and one over the close. Checked
// throughout and afterwards: memory and descriptors flat, each series
// holding only minutes of its day at prices the market sent, each change
// alert pushed exactly once, and the store whole with the last quotes.

#include "intraday/realtimedata.h"
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/recordlists.h"
#include "store/firstrun.h"
#include "store/settings.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"
#include "tests/support/childprocess.h"
#include "tests/soak/relay.h"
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

constexpr double kSpeed = 40;   // simulated seconds per real second
const QDate kDay(2024, 3, 15);  // a Friday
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
// a second later: the program's clock then lags the market's by up to
// kSpeed seconds).
class TFakeClock final {
public:
    TFakeClock(QString path, int startSecond) : path_(std::move(path)), start_(startSecond) {
        Write();
    }
    void SetTo(int second) {
        start_ = second;
        Write();
    }
    std::vector<std::string> Environment() const {
        return {"LD_PRELOAD=" TICKWELL_FAKETIME_LIB,
                "FAKETIME_TIMESTAMP_FILE=" + path_.toStdString(),
                // Read again once a second, so a jump takes hold at once.
                "FAKETIME_CACHE_DURATION=1"};
    }

private:
    void Write() const {
        const QDateTime start(kDay, QTime(0, 0).addSecs(start_));
        const QString spec = QStringLiteral("@%1 x%2\n")
                                 .arg(start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                 .arg(kSpeed);
        QFile file(path_ + QStringLiteral(".new"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(spec.toUtf8());
        file.close();
        ASSERT_TRUE(std::rename(file.fileName().toLocal8Bit().constData(),
                                path_.toLocal8Bit().constData()) == 0);
    }

    const QString path_;
    int start_;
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

// The day's change in hundredths of a percent, rounded as the program
// shows it.
std::optional<int64_t> Change(const TQuoteSnapshot& q) {
    if (!q.traded || q.price <= 0 || q.prevClose <= 0)
        return std::nullopt;
    const int64_t scaled = (q.price - q.prevClose) * 10000;
    const int64_t half = q.prevClose / 2;
    return scaled >= 0 ? (scaled + half) / q.prevClose : -((-scaled + half) / q.prevClose);
}

struct TSpan {
    int From, To;  // seconds of the day, To excluded
    bool Holds(int second) const { return second >= From && second < To; }
    bool Meets(int from, int to) const { return from < To && to > From; }
};

// A change alert and what it must do: `Pushes` notifications in the day.
struct TAlert {
    const TSecurity* Stock = nullptr;
    bool Up = true;
    int64_t Level = 0;  // hundredths of a percent
    int Pushes = 0;
    std::string Why;
};

class Soak : public ::testing::Test {
protected:
    // The program sleeps over lunch and over the close.
    static constexpr int kStart = At(9, 14);
    static constexpr int kLunchSleep = At(11, 35), kLunchWake = At(12, 57);
    static constexpr int kCloseSleep = At(14, 10), kCloseWake = At(15, 30);
    static constexpr int kEnd = At(15, 34);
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
        TMarketOptions options;
        options.seed = 29;
        options.date = kDay;
        options.startSecond = kStart;
        options.pinned = true;
        options.logTarget = dir_.filePath(QStringLiteral("requests.log")).toStdString();
        market_ = std::make_unique<TSimMarket>(options);
        std::string error;
        ASSERT_TRUE(market_->Start(&error)) << error;
        relay_ = std::make_unique<TRelay>(market_->Port());
        ASSERT_TRUE(relay_->Start());
        watched_ = ChooseWatched(market_->Catalogue());
        ASSERT_EQ(watched_.Stocks.size(), 50u);
        ASSERT_EQ(watched_.Indices.size(), 10u);
        alerts_ = ChooseAlerts();
        program_ = dir_.filePath(QStringLiteral("tickwell"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TICKWELL_PROGRAM_EXE), program_));
        PrepareStore();
    }

    void TearDown() override {
        Clock::SetNowForTesting(nullptr);
        // The program's log, the market's request log and the store, for
        // whoever reads the failure.
        if (HasFailure()) {
            dir_.setAutoRemove(false);
            std::printf("kept %s\n", qPrintable(dir_.path()));
        }
    }

    const TPriceModel& Model() const { return market_->Model(); }
    int IndexOf(const TSecurity& s) const { return market_->Catalogue().IndexOf(s.code); }
    TQuoteSnapshot Quote(const TSecurity& s, int second) const {
        return Model().Quote(IndexOf(s), second);
    }

    bool Unsure(int from, int to) const {
        return std::any_of(unsure_.begin(), unsure_.end(),
                           [&](const TSpan& s) { return s.Meets(from, to); });
    }

    // Levels the model crosses cleanly while the program is awake, one it
    // only crosses while the program sleeps over the close, and ones it
    // never reaches.
    std::vector<TAlert> ChooseAlerts() const {
        std::vector<TAlert> alerts;
        int awakeFires = 0, wakeFires = 0, never = 0;
        for (const TSecurity* s : watched_.Stocks) {
            if (s->IsHongKong() || s->suspended)
                continue;
            // Changes at every second the program is awake, signed so that
            // "reached" is >= for both directions.
            for (const bool up : {true, false}) {
                const int sign = up ? 1 : -1;
                std::vector<std::pair<int, int64_t>> seen;
                int64_t awakeMax = INT64_MIN, dayMax = INT64_MIN;
                for (int t = At(9, 15); t <= At(15, 0); ++t) {
                    const std::optional<int64_t> c = Change(Quote(*s, t));
                    if (!c)
                        continue;
                    dayMax = std::max(dayMax, sign * *c);
                    if (std::any_of(awake_.begin(), awake_.end(),
                                    [t](const TSpan& a) { return a.Holds(t); })) {
                        seen.emplace_back(t, sign * *c);
                        awakeMax = std::max(awakeMax, sign * *c);
                    }
                }
                if (seen.empty())
                    continue;
                const std::optional<int64_t> close = Change(Quote(*s, At(15, 0)));
                const int64_t atClose = sign * close.value_or(0);
                if (wakeFires < 3 && atClose - awakeMax >= 20 && atClose >= 40) {
                    alerts.push_back({s, up, (atClose + awakeMax) / 2, 1, "after the close"});
                    ++wakeFires;
                    break;
                }
                if (awakeFires < 8) {
                    if (auto crossing = CleanCrossing(seen, awakeMax)) {
                        alerts.push_back({s, up, crossing->first, 1,
                                          "reached at " + TimeText(crossing->second)});
                        ++awakeFires;
                        break;
                    }
                }
                if (never < 3 && up && dayMax + 100 > 0) {
                    alerts.push_back({s, up, std::max<int64_t>(dayMax + 100, 50), 0, "never"});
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

    // A level first approached at t0 in a sure stretch and then held
    // clearly for three minutes, so every refresh pattern sees one crossing.
    std::optional<std::pair<int64_t, int>> CleanCrossing(
        const std::vector<std::pair<int, int64_t>>& seen, int64_t awakeMax) const {
        for (int64_t level = awakeMax - 5; level >= 30; level -= 5) {
            size_t first = 0;
            while (first < seen.size() && seen[first].second < level - 3)
                ++first;
            if (first == seen.size())
                continue;
            const int t0 = seen[first].first;
            if (Unsure(t0 - 60, t0 + 240))
                continue;
            bool held = true;
            for (size_t i = first; i < seen.size() && seen[i].first <= t0 + 180 && held; ++i)
                held = seen[i].first < t0 + 10 || seen[i].second >= level + 3;
            if (held && seen.back().first > t0 + 180)
                return std::pair{level, t0};
        }
        return std::nullopt;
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

    void SetFaults(std::initializer_list<std::pair<const char*, const char*>> switches) {
        TFaultSwitches f;
        for (const auto& [name, value] : switches) {
            std::string error;
            ASSERT_TRUE(f.Apply(name, value, &error)) << error;
        }
        market_->SetFaults(f);
    }

    // Requests to either quote service, from the market's log.
    int QuoteRequests() const {
        QFile log(dir_.filePath(QStringLiteral("requests.log")));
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

    QTemporaryDir dir_;
    std::unique_ptr<TSimMarket> market_;
    std::unique_ptr<TRelay> relay_;
    TWatched watched_;
    std::vector<TAlert> alerts_;
    QString program_;
    QString settingsPath_;
};

TEST_F(Soak, ADayOfFaultsLosesNothingAndStaysFlat) {
    struct TEvent {
        int Second;
        std::function<void()> Act;
        const char* What;
    };
    std::vector<TFaultSwitches> applied;
    TFakeClock fakeClock(dir_.filePath(QStringLiteral("faketime")), kStart);
    std::optional<TProcessFigures> firstHour, afternoon, last;
    constexpr int firstHourAt = At(10, 14), afternoonAt = At(13, 50);
    const std::chrono::seconds banLength(static_cast<int>(30 * 60 / kSpeed));
    std::unique_ptr<TChildProcess> tickwell;
    auto sample = [&](std::optional<TProcessFigures>& into) {
        into = FiguresOf(tickwell->Pid());
        ASSERT_TRUE(into.has_value());
        into->BytesIn = relay_->BytesDown();
        into->BytesOut = relay_->BytesUp();
    };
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
        {firstHourAt, [&] { sample(firstHour); }, "first hour's figures"},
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
             const std::string absent = watched_.Stocks[0]->code + "," + watched_.Stocks[1]->code;
             SetFaults({{"absent", absent.c_str()},
                        {"zeroed", watched_.Stocks[2]->code.c_str()},
                        {"path", "/list="}});
         },
         "codes one service lacks"},
        {At(11, 28), [&] { SetFaults({}); }, "all well"},
        {kLunchSleep,
         [&] {
             fakeClock.SetTo(kLunchWake);
             market_->Clock().Run(kLunchWake, kSpeed);
         },
         "sleep over lunch"},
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
        {afternoonAt, [&] { sample(afternoon); }, "afternoon's figures"},
        {kCloseSleep,
         [&] {
             fakeClock.SetTo(kCloseWake);
             market_->Clock().Run(kCloseWake, kSpeed);
         },
         "sleep over the close"},
        {At(15, 33), [&] { sample(last); }, "last figures"},
    };

    const QString log = dir_.filePath(QStringLiteral("tickwell.log"));
    const std::string runtime = dir_.filePath(QStringLiteral("runtime")).toStdString();
    QDir().mkpath(QString::fromStdString(runtime));
    std::vector<std::string> env = fakeClock.Environment();
    env.insert(env.end(), {"TZ=Asia/Shanghai", "QT_QPA_PLATFORM=offscreen",
                           "XDG_RUNTIME_DIR=" + runtime, "http_proxy=", "no_proxy=", "NO_PROXY=",
                           // The faked clock's library comes before the sanitizer's.
                           "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=1:"
                           "detect_stack_use_after_return=0"});
    tickwell = std::make_unique<TChildProcess>(program_.toStdString(), std::vector<std::string>{},
                                               env, log.toStdString());
    market_->Clock().Run(kStart, kSpeed);
    ASSERT_TRUE(tickwell->Started());

    for (const TEvent& e : events) {
        while (market_->Clock().Now().second < e.Second) {
            ASSERT_TRUE(tickwell->Running()) << "ended before " << TimeText(e.Second) << "\n"
                                             << Tail(log);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        SCOPED_TRACE(e.What);
        e.Act();
        std::printf("%s %s (quote requests so far: %d)\n",
                    TimeText(market_->Clock().Now().second).c_str(), e.What, QuoteRequests());
    }
    while (market_->Clock().Now().second < kEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(tickwell->Running()) << Tail(log);
    ASSERT_EQ(tickwell->Stop(SIGTERM, 60000), 0) << Tail(log);
    market_->Clock().Pin(kEnd);

    ASSERT_TRUE(firstHour && afternoon && last);
    std::printf("memory %ld / %ld / %ld kB, descriptors %d / %d / %d, relayed connections %d\n",
                firstHour->RssKb, afternoon->RssKb, last->RssKb, firstHour->Descriptors,
                afternoon->Descriptors, last->Descriptors, relay_->Connections());
    // A trading day's cost at one refresh every three seconds, from the
    // awake session minutes between the first hour's and the afternoon's
    // figures (faults included), for the 255 minutes from the auction to
    // the close.
    const double awakeMinutes = (kLunchSleep - firstHourAt) / 60.0 - 5 +  // 11:30 to 11:35
                                (afternoonAt - At(13, 0)) / 60.0;
    const double scale = 255 / awakeMinutes;
    std::printf("a day: %.1f CPU seconds, %.2f MB received, %.2f MB sent\n",
                (afternoon->CpuSeconds - firstHour->CpuSeconds) * scale,
                static_cast<double>(afternoon->BytesIn - firstHour->BytesIn) * scale / 1e6,
                static_cast<double>(afternoon->BytesOut - firstHour->BytesOut) * scale / 1e6);
    EXPECT_EQ(afternoon->Descriptors, firstHour->Descriptors);
    EXPECT_EQ(last->Descriptors, firstHour->Descriptors);
    EXPECT_GT(relay_->Connections(), 0);
#if !defined(__SANITIZE_ADDRESS__)
    // A sanitizer's quarantine grows on its own; its figures say nothing.
    EXPECT_LE(afternoon->RssKb - firstHour->RssKb, 2048);
#endif

    // Each alert pushed as often as the market's path says.
    const std::vector<TPushMessage> pushes = market_->PushMessages();
    int expected = 0;
    for (const TAlert& a : alerts_) {
        const int got = static_cast<int>(
            std::count_if(pushes.begin(), pushes.end(), [&](const TPushMessage& m) {
                return m.text.find(a.Stock->name) != std::string::npos;
            }));
        EXPECT_EQ(got, a.Pushes) << a.Stock->code << " " << (a.Up ? "up " : "down ") << a.Level
                                 << " (" << a.Why << ")";
        expected += a.Pushes;
    }
    EXPECT_EQ(static_cast<int>(pushes.size()), expected);
    for (const TPushMessage& m : pushes)
        std::printf("push: %s\n", m.text.c_str());

    // The store is whole and holds the list and the last quotes.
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
        return ini.ReadString(QString::fromStdString(section), QString::fromLatin1(key), QString())
            .toStdString();
    };
    std::vector<const TSecurity*> all = watched_.Stocks;
    all.insert(all.end(), watched_.Indices.begin(), watched_.Indices.end());
    for (const TSecurity* s : all) {
        SCOPED_TRACE(s->code);
        if (s->suspended)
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
                          << " low " << stored(*s, "ZDJ") << " close before " << stored(*s, "ZSP");
    }

    // Each series holds minutes of this day only, each at a price the
    // market sent in that minute, with the volume never going back.
    const std::string day = kDay.toString(QStringLiteral("yyyyMMdd")).toStdString();
    // A series reads only a file of its today.
    Clock::SetNowForTesting([] { return QDateTime(kDay, QTime(16, 0)); });
    size_t minutes = 0;
    for (const TSecurity* s : all) {
        SCOPED_TRACE(s->code);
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
        const TSessionPlan& plan = Model().Plan(IndexOf(*s));
        std::set<int> labels;
        for (int l = 0; l < plan.LabelCount(); ++l)
            labels.insert(plan.LabelMinute(l));
        // The program files a quote under the minute it was stamped in, so
        // the afternoon's first seconds make a point of their own.
        labels.insert(plan.open2);
        int lastMinute = -1;
        int64_t lastVolume = 0;
        for (const MinutePoint& p : view.Points()) {
            SCOPED_TRACE(TimeText(p.Minute * 60));
            EXPECT_TRUE(labels.count(p.Minute)) << "not a trading minute";
            EXPECT_GT(p.Minute, lastMinute);
            EXPECT_GE(p.Volume, lastVolume);
            bool sentThen = false;
            for (int t = (p.Minute - 1) * 60; t < (p.Minute + 1) * 60 && !sentThen; ++t)
                sentThen = Quote(*s, t).price == p.Price;
            EXPECT_TRUE(sentThen) << "price " << p.Price << " never sent then";
            lastMinute = p.Minute;
            lastVolume = p.Volume;
        }
        // Every minute of the market's sessions while the program was awake
        // is there, but for those in which nothing new could come: quote
        // times frozen, the proxy away.
        std::set<int> have;
        for (const MinutePoint& p : view.Points())
            have.insert(p.Minute);
        std::string missing;
        for (int m : labels) {
            const bool awake = std::any_of(awake_.begin(), awake_.end(),
                                           [m](const TSpan& a) { return a.Holds(m * 60); });
            const bool silent = std::any_of(silent_.begin(), silent_.end(),
                                            [m](const TSpan& a) { return a.Holds(m * 60); });
            if (awake && !silent && !have.count(m))
                missing += " " + TimeText(m * 60).substr(0, 5);
        }
        EXPECT_EQ(missing, "") << "minutes missing";
        minutes += view.Points().size();
    }
    std::printf("%zu minutes in %zu series\n", minutes, all.size());
}

}  // namespace

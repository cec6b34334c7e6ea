// The simulated market's HTTP side: faults, run-time control, keep-alive,
// bad requests, many clients at once and stopping with clients waiting.

#include "quote/defines.h"
#include "quote/getwebdata.h"
#include "tests/market/markettesting.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

int64_t MillisSince(TClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

TFaultSwitches Fault(std::initializer_list<std::pair<const char*, const char*>> switches) {
    TFaultSwitches f;
    for (const auto& [name, value] : switches) {
        std::string error;
        EXPECT_TRUE(f.Apply(name, value, &error)) << error;
    }
    return f;
}

}  // namespace

TEST(MarketFaults, EachFaultDisturbsTheReplyItsWay) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const std::string good = Fetch(*market, "/list=sh600000,");

    market->SetFaults(Fault({{"delay", "300"}}));
    auto start = TClock::now();
    TProbeReply r = ProbeGet(market->Port(), "/list=sh600000,", 5000);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.body, good);
    EXPECT_GE(MillisSince(start), 300);

    // A byte at a time: the same reply, slowly, never a long pause.
    market->SetFaults(Fault({{"trickle", "2"}}));
    start = TClock::now();
    r = ProbeGet(market->Port(), "/getnewver.php?ver=x", 5000);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.body, "380");
    EXPECT_GE(MillisSince(start), 100);  // about 150 bytes with the head

    market->SetFaults(Fault({{"stall", ""}}));
    r = ProbeGet(market->Port(), "/list=sh600000,", 300);
    EXPECT_EQ(r.outcome, TProbeReply::TOutcome::TimedOut);
    EXPECT_EQ(r.received, 0u);

    market->SetFaults(Fault({{"close", ""}}));
    r = ProbeGet(market->Port(), "/list=sh600000,", 5000);
    EXPECT_EQ(r.outcome, TProbeReply::TOutcome::Closed);
    EXPECT_EQ(r.received, 0u);

    market->SetFaults(Fault({{"empty", ""}}));
    r = ProbeGet(market->Port(), "/list=sh600000,", 5000);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("Content-Length"), "0");
    EXPECT_EQ(r.body, "");

    for (const char* status : {"404", "500"}) {
        market->SetFaults(Fault({{"status", status}}));
        r = ProbeGet(market->Port(), "/flashdata/hushen/minute/sh600000.js", 5000);
        ASSERT_TRUE(r.Ok());
        EXPECT_EQ(r.status, std::stoi(status));
        EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=GBK");
        EXPECT_NE(r.body.find(status), std::string::npos);
    }

    market->SetFaults(TFaultSwitches());
    EXPECT_EQ(Fetch(*market, "/list=sh600000,"), good);
}

TEST(MarketFaults, MalformedPutsOneBrokenLineAmongGoodOnes) {
    TMarketOptions options = PinnedAt("10:30:00");
    options.faults = Fault({{"malformed", ""}});
    auto market = StartMarket(options);

    const std::string quotes = FetchUtf8(*market, "/list=sh600000,sz000001,sh000001,");
    const std::vector<std::string> lines = SplitOn(quotes, '\n');
    ASSERT_EQ(lines.size(), 4u);
    int broken = 0;
    for (int i = 0; i < 3; ++i) {
        const bool complete = lines[i].size() > 2 && lines[i].substr(lines[i].size() - 2) == "\";";
        broken += !complete;
        if (complete) {
            std::string line = lines[i];
            std::vector<std::string_view> split;
            TGetWebData::SplitReply(line, split, false);
            TFields fields;
            TGetWebData::SplitFields(split.at(0), fields);
            EXPECT_EQ(fields.size(), 34u) << lines[i];
        }
    }
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(lines[1].rfind("var hq_str_sz000001=\"", 0), 0u);
    EXPECT_EQ(lines[1].find('"', 21), std::string::npos);  // no closing quote

    const std::string minutes = Fetch(*market, "/flashdata/hushen/minute/sh600000.js");
    int badMinutes = 0, goodMinutes = 0;
    for (const std::string& line : SplitOn(minutes, '\n')) {
        if (line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[0])))
            continue;  // head, date and end lines
        const auto parts = SplitOn(line.substr(0, line.size() - 3), ' ');  // drop "\n\"
        const bool ok = parts.size() == 3 && PriceToMilli(parts[1]) > 0 &&
                        parts[2].find_first_not_of("0123456789") == std::string::npos;
        (ok ? goodMinutes : badMinutes)++;
    }
    EXPECT_EQ(badMinutes, 1);
    EXPECT_EQ(goodMinutes, 60);

    const std::string ranking = FetchUtf8(*market, "/?list=stock_sh_up_d_10,fund_up_d_10");
    size_t oneField = 0;
    for (size_t at = ranking.find("[\""); at != std::string::npos;
         at = ranking.find("[\"", at + 1)) {
        const std::string row = ranking.substr(at, ranking.find(']', at) - at);
        oneField += row.find(',') == std::string::npos;
    }
    EXPECT_EQ(oneField, 2u);  // one per group
}

TEST(MarketFaults, PathAndCountLimitWhatIsDisturbed) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    market->SetFaults(Fault({{"close", ""}, {"path", "/list="}}));
    EXPECT_EQ(ProbeGet(market->Port(), "/list=sh600000,").outcome, TProbeReply::TOutcome::Closed);
    EXPECT_TRUE(ProbeGet(market->Port(), "/down/zs.txt").Ok());

    market->SetFaults(Fault({{"status", "500"}, {"count", "2"}}));
    EXPECT_EQ(ProbeGet(market->Port(), "/down/zs.txt").status, 500);
    EXPECT_EQ(ProbeGet(market->Port(), "/list=sh600000,").status, 500);
    EXPECT_EQ(ProbeGet(market->Port(), "/down/zs.txt").status, 200);
    EXPECT_FALSE(market->Faults().Active());
}

TEST(MarketFaults, SwitchesAreCheckedByName) {
    const struct {
        const char* name;
        const char* value;
        bool ok;
    } cases[] = {
        {"delay", "250", true},
        {"delay", "-1", false},
        {"delay", "abc", false},
        {"status", "404", true},
        {"status", "500", true},
        {"status", "302", false},
        {"path", "/list=", true},
        {"path", "list", false},
        {"count", "3", true},
        {"count", "-2", false},
        {"explode", "", false},
        {"stall", "", true},
        {"trickle", "10", true},
        {"trickle", "-5", false},
        {"absent", "sz300059,hk00700", true},
        {"absent", "", false},
        {"zeroed", "sz300059,,sh600000", false},
        {"zeroed", "sz30 059", false},
        {"freeze", "10:20", true},
        {"freeze", "25:00", false},
        {"hkdelay", "", true},
    };
    for (const auto& c : cases) {
        TFaultSwitches f;
        std::string error;
        EXPECT_EQ(f.Apply(c.name, c.value, &error), c.ok) << c.name << "=" << c.value;
        EXPECT_EQ(error.empty(), c.ok) << error;
    }
    TFaultSwitches f = Fault({{"stall", ""}, {"delay", "5"}});
    f.Apply("none", "", nullptr);
    EXPECT_FALSE(f.Active());
}

TEST(MarketControl, FaultsAndClockChangeWhileServing) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    EXPECT_EQ(Fetch(*market, "/_control?fault=stall&path=/list="), "ok 2024-03-15 10:30:00\n");
    THttpProbe stalled(market->Port());
    const TProbeReply waiting = stalled.Exchange("GET /list=sh600000, HTTP/1.1\r\n\r\n", 300);
    EXPECT_EQ(waiting.outcome, TProbeReply::TOutcome::TimedOut);
    // Control itself is never disturbed.
    Fetch(*market, "/_control?fault=none");
    EXPECT_TRUE(ProbeGet(market->Port(), "/list=sh600000,").Ok());

    Fetch(*market, "/_control?pin=13:05:00");
    EXPECT_NE(FetchUtf8(*market, "/list=sh600000,").find(",2024-03-15,13:05:00,"),
              std::string::npos);
    Fetch(*market, "/_control?run=10:00:00&speed=0");
    EXPECT_NE(FetchUtf8(*market, "/list=sh600000,").find(",10:00:00,"), std::string::npos);

    Fetch(*market, "/_control?delay=50&status=404&trickle=7");
    const TFaultSwitches now = market->Faults();
    EXPECT_EQ(now.delayMs, 50);
    EXPECT_EQ(now.trickleMs, 7);
    EXPECT_EQ(now.status, 404);
    for (const char* bad : {"/_control?fault=explode", "/_control?status=302", "/_control?delay=-1",
                            "/_control?pin=25:00:00", "/_control?run=10:00:00&speed=fast"})
        EXPECT_EQ(ProbeGet(market->Port(), bad).status, 400) << bad;
}

TEST(MarketServer, KeepsConnectionsAliveAndAnswersPipelinedAndRelayedRequests) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    THttpProbe probe(market->Port());
    for (int i = 0; i < 3; ++i) {
        const TProbeReply r =
            probe.Exchange("GET /list=sh600000, HTTP/1.1\r\nHost: x\r\n\r\n", 5000);
        ASSERT_TRUE(r.Ok());
        EXPECT_EQ(r.Header("Connection"), "keep-alive");
        EXPECT_TRUE(probe.Connected());
    }
    // Two requests in one write: two replies, in order.
    TProbeReply first = probe.Exchange(
        "GET /getnewver.php?ver=1 HTTP/1.1\r\n\r\nGET /php/getltgb.php?stock=600000 "
        "HTTP/1.1\r\n\r\n",
        5000);
    TProbeReply second = probe.Exchange("", 5000);
    ASSERT_TRUE(first.Ok());
    ASSERT_TRUE(second.Ok());
    EXPECT_EQ(first.body, "380");
    EXPECT_EQ(second.body.rfind("600000=", 0), 0u);

    // The absolute form a forwarding proxy passes on answers as its path.
    const TProbeReply relayed = probe.Exchange(
        "GET http://127.0.0.1:1/getnewver.php?ver=1 HTTP/1.1\r\n\r\n", 5000);
    ASSERT_TRUE(relayed.Ok());
    EXPECT_EQ(relayed.body, "380");
    EXPECT_EQ(market->Requests().back().target, "/getnewver.php?ver=1");

    THttpProbe old(market->Port());
    const TProbeReply r = old.Exchange("GET /getnewver.php?ver=1 HTTP/1.0\r\n\r\n", 5000);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Header("Connection"), "close");
    EXPECT_FALSE(old.Connected());
}

TEST(MarketServer, BadRequestsGetAnErrorAndTheServerCarriesOn) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const struct {
        std::string raw;
        int status;
    } cases[] = {
        {"garbage\r\n\r\n", 400},
        {"GET list HTTP/1.1\r\n\r\n", 400},
        {"GET /list= SPDY/3\r\n\r\n", 400},
        {"GET /list= HTTP/1.1\r\nno colon here\r\n\r\n", 400},
        {"POST /fetion.php HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", 413},
        {"POST /fetion.php HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
        {"POST /fetion.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"GET /list= HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", 431},
    };
    for (const auto& c : cases) {
        THttpProbe probe(market->Port());
        const TProbeReply r = probe.Exchange(c.raw, 5000);
        ASSERT_TRUE(r.Ok()) << c.raw.substr(0, 60);
        EXPECT_EQ(r.status, c.status) << c.raw.substr(0, 60);
        EXPECT_EQ(r.Header("Connection"), "close");
    }
    EXPECT_TRUE(ProbeGet(market->Port(), "/list=sh600000,").Ok());
}

TEST(MarketServer, ManyClientsAtOnce) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const char* targets[] = {
        "/list=sh600000,sz000001,hk00700,",     "/list=sh000001_zdp,",
        "/flashdata/hushen/minute/sz000001.js", "/down/zs.txt",
        "/php/getltgb.php?stock=600000",        "/newchart/min/n/sh600000.gif"};
    constexpr int kThreads = 8, kEach = 20;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            THttpProbe reused(market->Port());
            for (int i = 0; i < kEach; ++i) {
                const std::string target = targets[(t + i) % 6];
                const TProbeReply r =
                    i % 2 ? ProbeGet(market->Port(), target, 10000)
                          : reused.Exchange("GET " + target + " HTTP/1.1\r\n\r\n", 10000);
                good += r.Ok() && r.status == 200 && !r.body.empty();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good.load(), kThreads * kEach);
    EXPECT_EQ(market->Requests().size(), static_cast<size_t>(kThreads * kEach));
}

TEST(MarketServer, StopReleasesWaitingClients) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    market->SetFaults(Fault({{"stall", ""}, {"path", "/list="}}));
    THttpProbe stalled(market->Port());
    EXPECT_EQ(stalled.Exchange("GET /list=sh600000, HTTP/1.1\r\n\r\n", 200).outcome,
              TProbeReply::TOutcome::TimedOut);
    market->SetFaults(Fault({{"delay", "20000"}}));
    TProbeReply delayed;
    std::thread client([&] { delayed = ProbeGet(market->Port(), "/down/zs.txt", 15000); });
    // Wait (bounded) until the delayed request has arrived.
    for (int i = 0; i < 500 && market->Requests().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(market->Requests().size(), 2u);

    const auto start = TClock::now();
    market->Stop();
    client.join();
    EXPECT_LT(MillisSince(start), 5000);  // the 20 s delay was abandoned
    EXPECT_EQ(delayed.outcome, TProbeReply::TOutcome::Closed);
    EXPECT_EQ(ProbeGet(market->Port(), "/down/zs.txt", 1000).outcome,
              TProbeReply::TOutcome::Failed);
}

TEST(MarketOptions, CommandLine) {
    TMarketOptions o;
    std::string error;
    bool help = false;
    ASSERT_TRUE(ParseMarketOptions({"--port",      "8123",
                                    "--seed",      "42",
                                    "--date",      "2024-03-15",
                                    "--pin",       "10:15",
                                    "--speed",     "20",
                                    "--delay",     "100",
                                    "--malformed", "--status",
                                    "500",         "--fault-path",
                                    "/list=",      "--log",
                                    "-",           "--latest-version",
                                    "381",         "--workers",
                                    "2",           "--extra-stocks",
                                    "5000",        "--extra-indices",
                                    "60",          "--freeze",
                                    "10:20:30",    "--hkdelay"},
                                   o, error, help))
        << error;
    EXPECT_EQ(o.port, 8123);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.date, kTestDate);
    EXPECT_EQ(o.startSecond, 10 * 3600 + 15 * 60);
    EXPECT_TRUE(o.pinned);
    EXPECT_EQ(o.speed, 20);
    EXPECT_EQ(o.faults.delayMs, 100);
    EXPECT_TRUE(o.faults.malformed);
    EXPECT_EQ(o.faults.status, 500);
    EXPECT_EQ(o.faults.pathPrefix, "/list=");
    EXPECT_EQ(o.logTarget, "-");
    EXPECT_EQ(o.latestVersion, "381");
    EXPECT_EQ(o.workers, 2);
    EXPECT_EQ(o.extraStocks, 5000);
    EXPECT_EQ(o.extraIndices, 60);
    EXPECT_EQ(o.faults.frozenSecond, 10 * 3600 + 20 * 60 + 30);
    EXPECT_TRUE(o.faults.hongKongDelay);
    EXPECT_FALSE(help);

    const std::vector<std::vector<std::string>> bad = {
        {"--port", "70000"},      {"--port"},
        {"--seed", "x"},          {"--date", "15/03/2024"},
        {"--start", "9h"},        {"--speed", "-1"},
        {"--status", "418"},      {"--workers", "0"},
        {"--frobnicate"},         {"--extra-stocks", "5001"},
        {"--extra-stocks", "-1"}, {"--extra-indices", "61"},
        {"--after", "-2"},
    };
    for (const auto& args : bad) {
        TMarketOptions ignored;
        error.clear();
        EXPECT_FALSE(ParseMarketOptions(args, ignored, error, help)) << args[0];
        EXPECT_FALSE(error.empty());
    }
    TMarketOptions lists;
    ASSERT_TRUE(ParseMarketOptions({"--dashes", "--nodiff", "--after", "3"}, lists, error, help))
        << error;
    EXPECT_TRUE(lists.faults.dashes && lists.faults.noDiff);
    EXPECT_EQ(lists.faults.after, 3);
    ASSERT_TRUE(ParseMarketOptions({"--help"}, o, error, help));
    EXPECT_TRUE(help);
}

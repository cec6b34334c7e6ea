// The minute-history download against the simulated market.

#include "intraday/fixhqthread.h"
#include "intraday/minutequery.h"
#include "intraday/realtimedata.h"
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "tests/market/markettesting.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace {

std::vector<MinutePoint> PointsOf(const TMainInfo& r) {
    return r.Series->Lock().Points();
}

TEST(MinuteReply, ParsesTheServicesShape) {
    const char* const kTwoMinutes =
        "min_data=\"\\n\\\ndate:240315\\n\\\n0930 10.00 100\\n\\\n0931 10.05 250\\n\\\n\";\n";
    const struct {
        const char* name;
        std::string reply;
        bool parsed;
        std::string text;
    } cases[] = {
        {"two minutes", kTwoMinutes, true, "0930,10.00,100;0931,10.05,250;"},
        {"CR LF lines", "min_data=\"\r\ndate:240315\r\n0930 10.00 100\r\n\";", true,
         "0930,10.00,100;"},
        {"no minutes yet", "min_data=\"\\n\\\ndate:240315\\n\\\n\";\n", true, ""},
        {"not found", "http_status=\"404\";", false, ""},
        {"another first line", "var min_data=\"\ndate:240315\n0930 10.00 100\n\";", false, ""},
        {"no date", "min_data=\"\n0930 10.00 100\n0931 10.05 250\n\";", false, ""},
        {"empty", "", false, ""},
    };
    for (const auto& c : cases) {
        const auto h = ParseMinuteReply(c.reply);
        ASSERT_EQ(h.has_value(), c.parsed) << c.name;
        if (!h)
            continue;
        EXPECT_EQ(h->Text, c.text) << c.name;
        EXPECT_EQ(h->Day, QDate(2024, 3, 15)) << c.name;
    }
}

// A query reply for `code` with the given lines and date, the way the
// service wraps them.
std::string QueryReply(const std::string& code, const std::string& lines,
                       const std::string& date = "20260522", int status = 0) {
    return "{\"code\":" + std::to_string(status) + ",\"msg\":\"\",\"data\":{\"" + code +
           "\":{\"data\":{\"data\":[" + lines + "],\"date\":\"" + date + "\"},\"qt\":{}}}}";
}

TEST(MinuteQueryReply, ReadsWholeRepliesOnly) {
    const std::string kTwo = "\"0930 11.47 1715 1967105.00\",\"0931 11.50 2210 2535000.50\"";
    const struct {
        const char* name;
        std::string code;
        std::string reply;
        bool parsed;
        std::string text;
    } cases[] = {
        {"main board, lots", "sh600000", QueryReply("sh600000", kTwo), true,
         "0930,11.47,1715;0931,11.50,2210;"},
        {"STAR, shares to lots", "sh688981",
         QueryReply("sh688981", "\"0930 55.10 123456 6802425.60\""), true, "0930,55.10,1234;"},
        {"index", "sh000001", QueryReply("sh000001", "\"0930 3100.123 9876543 123456789012.00\""),
         true, "0930,3100.123,9876543;"},
        {"amount not a plain figure", "sh000001",
         QueryReply("sh000001", "\"0930 3100.123 9876543 1.2e10\""), false, ""},
        {"malformed line", "sh600000",
         QueryReply("sh600000", kTwo + ",\"0932 ?\",\"0933 11.52 2300 2600000.00\""), false, ""},
        {"minute out of order", "sh600000",
         QueryReply("sh600000", "\"0931 11.50 2210 2535000.50\",\"0930 11.47 1715 1967105.00\""),
         false, ""},
        {"no such hour", "sh600000", QueryReply("sh600000", "\"2530 11.47 1715 1967105.00\""),
         false, ""},
        {"line not a string", "sh600000", QueryReply("sh600000", "930"), false, ""},
        {"other code's entry", "sz000001", QueryReply("sh600000", kTwo), false, ""},
        {"impossible date", "sh600000", QueryReply("sh600000", kTwo, "20260231"), false, ""},
        {"short date", "sh600000", QueryReply("sh600000", kTwo, "260522"), false, ""},
        {"code not 0", "sh600000", QueryReply("sh600000", kTwo, "20260522", -1), false, ""},
        {"no lines", "sh600000", QueryReply("sh600000", ""), false, ""},
        {"cut short", "sh600000", QueryReply("sh600000", kTwo).substr(0, 60), false, ""},
        {"empty", "sh600000", "", false, ""},
    };
    for (const auto& c : cases) {
        const auto h = ParseMinuteQueryReply(c.reply, c.code);
        ASSERT_EQ(h.has_value(), c.parsed) << c.name;
        if (!h)
            continue;
        EXPECT_EQ(h->Text, c.text) << c.name;
        EXPECT_EQ(h->Day, QDate(2026, 5, 22)) << c.name;
    }
}

TEST(MinuteReply, ListsForWhatTheOptionsDialogAdded) {
    EXPECT_EQ(AddedStockFixCodes({QStringLiteral("600000"), QStringLiteral("00700"),
                                  QStringLiteral("../x/y"), QStringLiteral("830799")}),
              "sh600000,sz600000,bj830799,");
    EXPECT_EQ(AddedIndexFixCodes({QStringLiteral("sh000300"), QStringLiteral("hkHSI")}),
              "sh000300,");
    EXPECT_EQ(AddedStockFixCodes({}), "");
}

class MinuteFix : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        SetDataDirs(dir_.path() + QStringLiteral("/"), dir_.path() + QStringLiteral("/"));
        PinClock(QTime(10, 1));
        market_ = StartMarket(PinnedAt("10:00:30"));
        setup_.Hosts.Minute = QString::fromStdString(market_->BaseUrl());
        setup_.Hosts.MinuteQuery = setup_.Hosts.Minute;
    }
    void TearDown() override {
        fixer_.Shutdown();
        lists_.Clear();
        Clock::SetNowForTesting(nullptr);
    }
    static void PinClock(const QTime& time, const QDate& day = kTestDate) {
        Clock::SetNowForTesting([=] { return QDateTime(day, time); });
    }
    TMainInfo& Watch(const char* code) {
        EXPECT_TRUE(lists_.AddStock(code, ""));
        return *lists_.Stock(lists_.FindStockByCode(code));
    }
    TMainInfo& WatchIndex(const char* code) {
        auto r = std::make_unique<TMainInfo>();
        r->Code = code;
        r->Series = std::make_unique<TRealTimeData>(
            dir_.filePath(QString::fromLatin1(code) + QStringLiteral(".dat")));
        lists_.AppendIndex(std::move(r));
        return *lists_.IndexRecord(lists_.FindIndexByCode(code));
    }
    void Fix(const std::string& codes, const std::string& indexCodes) {
        fixer_.Start(setup_, codes, indexCodes);
        fixer_.WaitAll();
    }
    // The requests of both minute services, in order.
    std::vector<std::string> MinuteTargets() const {
        std::vector<std::string> targets;
        for (const THttpRequest& r : market_->Requests())
            if (r.Path().starts_with("/flashdata/") || r.Path().starts_with("/appstock/"))
                targets.push_back(r.target);
        return targets;
    }
    // Only the query fails, in the given way.
    void FailTheQuery(TFaultSwitches faults) {
        faults.pathPrefix = "/appstock";
        market_->SetFaults(faults);
    }

    QTemporaryDir dir_;
    std::unique_ptr<TSimMarket> market_;
    TRecordLists lists_;
    TServiceSetup setup_;
    TMinuteFixer fixer_{lists_};
};

// 09:30 to 10:00 on the pinned market clock.
constexpr size_t kMorningMinutes = 31;

// The market without the code answers the query with a non-zero "code",
// so its file is asked too; the market with it answers the query.
TEST_F(MinuteFix, QuickAddFillsTheSeriesFromTheQueryOfTheMarketThatHasTheCode) {
    const TMainInfo& r = Watch("600000");
    fixer_.Start(setup_, "sz600000,sh600000,", "");
    fixer_.WaitAll();
    EXPECT_EQ(MinuteTargets(), (std::vector<std::string>{
                                   "/appstock/app/minute/query?code=sz600000",
                                   "/flashdata/hushen/minute/sz600000.js",
                                   "/appstock/app/minute/query?code=sh600000",
                               }));
    const auto points = PointsOf(r);
    ASSERT_EQ(points.size(), kMorningMinutes);
    EXPECT_EQ(points.front().Minute, 570);
    EXPECT_EQ(points.back().Minute, 600);
    EXPECT_EQ(r.Series->Lock().Day(), QStringLiteral("20240315"));
}

// Both services tell the same day, so the file fills the series exactly
// as the query would have; STAR volumes come in shares from the query and
// in lots from the file.
TEST_F(MinuteFix, TheFileStandsInWhenTheQueryFails) {
    std::map<std::string, std::vector<MinutePoint>> fromQuery;
    for (const char* code : {"600000", "688981"}) {
        const TMainInfo& r = Watch(code);
        Fix(std::string("sh") + code + ",", "");
        fromQuery[code] = PointsOf(r);
        ASSERT_EQ(fromQuery[code].size(), kMorningMinutes) << code;
        EXPECT_GT(fromQuery[code].back().Volume, 0) << code;
    }
    TFaultSwitches status;
    status.status = 503;
    TFaultSwitches malformed;
    malformed.malformed = true;
    TFaultSwitches close;
    close.close = true;
    TFaultSwitches empty;
    empty.empty = true;
    const struct {
        const char* name;
        TFaultSwitches faults;
    } failures[] = {
        {"status", status}, {"malformed", malformed}, {"closed", close}, {"empty", empty}};
    for (const auto& f : failures) {
        for (const char* code : {"600000", "688981"}) {
            SCOPED_TRACE(std::string(f.name) + " " + code);
            const TMainInfo& r = *lists_.Stock(lists_.FindStockByCode(code));
            r.Series->ReplaceWithHistory("", kTestDate);
            ASSERT_TRUE(PointsOf(r).empty());
            FailTheQuery(f.faults);
            Fix(std::string("sh") + code + ",", "");
            EXPECT_EQ(PointsOf(r), fromQuery[code]);
            // The client may resend a request whose connection closed.
            const auto targets = MinuteTargets();
            ASSERT_GE(targets.size(), 2u);
            EXPECT_EQ(targets.end()[-2], "/appstock/app/minute/query?code=sh" + std::string(code));
            EXPECT_EQ(targets.back(), "/flashdata/hushen/minute/sh" + std::string(code) + ".js");
        }
    }
}

// Both minute services are Tencent's: its pages as referrer, and the
// User-Agent of the settings, or the built-in one when they name none.
TEST_F(MinuteFix, RequestsCarryTheUserAgentInForceAndTencentsReferer) {
    Watch("600000");
    TFaultSwitches faults;
    faults.status = 500;
    FailTheQuery(faults);  // so that the file is asked as well
    for (const QString& agent : {QString(), QStringLiteral("Mozilla/5.0 (X11; Linux) Test/1.0")}) {
        setup_.UserAgent = agent;
        const size_t before = market_->Requests().size();
        Fix("sh600000,", "");
        const auto requests = market_->Requests();
        ASSERT_EQ(requests.size() - before, 2u);
        for (size_t i = before; i < requests.size(); ++i) {
            SCOPED_TRACE(requests[i].target);
            EXPECT_EQ(requests[i].Header("User-Agent"),
                      agent.isEmpty() ? std::string(kBrowserUserAgent) : agent.toStdString());
            EXPECT_EQ(requests[i].Header("Referer"), kTencentReferer);
        }
    }
}

TEST_F(MinuteFix, FailuresLeaveTheSeriesAsItWas) {
    const TMainInfo& r = Watch("600000");
    r.Series->AddPoint(10000, 500, QTime(10, 1));
    const auto before = PointsOf(r);
    Fix("sz600000,", "");  // the service's not-found reply
    EXPECT_EQ(PointsOf(r), before);

    TFaultSwitches faults;
    faults.status = 500;
    market_->SetFaults(faults);  // both services
    Fix("sh600000,", "");
    EXPECT_EQ(PointsOf(r), before);

    faults.status = 0;
    faults.empty = true;
    market_->SetFaults(faults);
    Fix("sh600000,", "");
    EXPECT_EQ(PointsOf(r), before);
}

TEST_F(MinuteFix, AllMeansEveryWatchedSecurityAndIndex) {
    const TMainInfo& a = Watch("600000");
    const TMainInfo& b = Watch("000001");
    const TMainInfo& hk = Watch("00700");  // the service has no Hong Kong data
    const TMainInfo& index = WatchIndex("sh000001");
    Fix("ALL", "ALL");
    EXPECT_EQ(PointsOf(a).size(), kMorningMinutes);
    EXPECT_EQ(PointsOf(b).size(), kMorningMinutes);
    EXPECT_EQ(PointsOf(index).size(), kMorningMinutes);
    EXPECT_TRUE(PointsOf(hk).empty());
}

TEST_F(MinuteFix, AStockWhoseMarketIsNotYetKnownTakesTheReplyOfItsMarket) {
    const TMainInfo& r = Watch("300059");  // ChiNext: the code alone does not tell
    Fix("sz300059,sh300059,", "");
    EXPECT_EQ(PointsOf(r).size(), kMorningMinutes);
}

TEST_F(MinuteFix, NothingToDoSendsNoRequest) {
    Watch("600000");
    Fix("", "");
    Fix(",,", "");
    Fix("ALL", "ALL");  // one watched stock, no index
    EXPECT_EQ(MinuteTargets(),
              std::vector<std::string>{"/appstock/app/minute/query?code=sh600000"});
}

// The history of today and the first live quote may arrive in either order;
// the morning's minutes survive both.
TEST_F(MinuteFix, TodaysHistorySurvivesTheLiveQuote) {
    for (const bool historyFirst : {true, false}) {
        SCOPED_TRACE(historyFirst ? "history first" : "quote first");
        lists_.Clear();
        QFile::remove(dir_.filePath(QStringLiteral("gg600000.dat")));
        const TMainInfo& r = Watch("600000");
        if (historyFirst) {
            Fix("sh600000,", "");
            r.Series->AddPoint(10100, 99999900, QTime(10, 1));
        } else {
            r.Series->AddPoint(10100, 99999900, QTime(10, 1));
            Fix("sh600000,", "");
            r.Series->AddPoint(10100, 99999900, QTime(10, 1));
        }
        const auto points = PointsOf(r);
        ASSERT_EQ(points.size(), kMorningMinutes + 1);
        EXPECT_EQ(points.front().Minute, 570);
        EXPECT_EQ(points.back().Minute, 601);
    }
}

TEST_F(MinuteFix, AnotherDaysHistoryDoesNotPassForTodays) {
    PinClock(QTime(10, 1), kTestDate.addDays(3));
    const QString path = dir_.filePath(QStringLiteral("gg600000.dat"));
    {
        const TMainInfo& r = Watch("600000");
        Fix("sh600000,", "");
        ASSERT_EQ(PointsOf(r).size(), kMorningMinutes);
        lists_.Clear();  // saves the series
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(10) == "YT20240315");
    file.close();

    const TMainInfo& r = Watch("600000");  // today's start does not load it
    EXPECT_TRUE(PointsOf(r).empty());
    Fix("sh600000,", "");
    r.Series->AddPoint(10100, 500, QTime(10, 1));
    EXPECT_EQ(PointsOf(r), (std::vector<MinutePoint>{{10100, 500, 0, 601}}));
}

TEST_F(MinuteFix, ShutdownStopsAStalledDownload) {
    Watch("600000");
    TFaultSwitches faults;
    faults.stall = true;
    market_->SetFaults(faults);
    fixer_.Start(setup_, "sh600000,", "");
    const auto start = std::chrono::steady_clock::now();
    fixer_.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    fixer_.Start(setup_, "sh600000,", "");  // nothing starts after shutdown
    EXPECT_EQ(fixer_.Running(), 0u);
}

}  // namespace

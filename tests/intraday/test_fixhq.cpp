// The minute-history download against the simulated market.

#include "intraday/fixhqthread.h"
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
    std::vector<std::string> MinutePaths() const {
        std::vector<std::string> paths;
        for (const THttpRequest& r : market_->Requests())
            if (r.Path().starts_with("/flashdata/"))
                paths.emplace_back(r.Path());
        return paths;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TSimMarket> market_;
    TRecordLists lists_;
    TServiceSetup setup_;
    TMinuteFixer fixer_{lists_};
};

// 09:30 to 10:00 on the pinned market clock.
constexpr size_t kMorningMinutes = 31;

TEST_F(MinuteFix, QuickAddFillsTheSeriesFromTheMarketThatHasTheCode) {
    const TMainInfo& r = Watch("600000");
    fixer_.Start(setup_, "sz600000,sh600000,", "");
    fixer_.WaitAll();
    EXPECT_EQ(MinutePaths(), (std::vector<std::string>{"/flashdata/hushen/minute/sz600000.js",
                                                       "/flashdata/hushen/minute/sh600000.js"}));
    const auto points = PointsOf(r);
    ASSERT_EQ(points.size(), kMorningMinutes);
    EXPECT_EQ(points.front().Minute, 570);
    EXPECT_EQ(points.back().Minute, 600);
    EXPECT_EQ(r.Series->Lock().Day(), QStringLiteral("20240315"));
}

TEST_F(MinuteFix, FailuresLeaveTheSeriesAsItWas) {
    const TMainInfo& r = Watch("600000");
    r.Series->AddPoint(10000, 500, QTime(10, 1));
    const auto before = PointsOf(r);
    Fix("sz600000,", "");  // the service's not-found reply
    EXPECT_EQ(PointsOf(r), before);

    TFaultSwitches faults;
    faults.status = 500;
    market_->SetFaults(faults);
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
    EXPECT_EQ(MinutePaths(), std::vector<std::string>{"/flashdata/hushen/minute/sh600000.js"});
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

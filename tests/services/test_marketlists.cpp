// The market overview's list service: the reply parser, the route between
// it and the one-request form, and the worker against the simulated market.

#include "services/getmarketthread.h"
#include "services/listreply.h"

#include "../market/markettesting.h"
#include "servicetesting.h"
#include "tools/market/pricemodel.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>

namespace {

QByteArray Reply(const char* rows) {
    return QByteArray("{\"rc\":0,\"rt\":6,\"data\":{\"total\":2,\"diff\":[") + rows + "]}}";
}

constexpr const char* kGood =
    R"({"f2":14.34,"f3":1.27,"f5":82787,"f6":119677563.0,"f12":"601808","f13":1,"f14":"中海油服"})";
constexpr const char* kDashes =
    R"({"f2":"-","f3":"-","f5":"-","f6":"-","f12":"000024","f13":0,"f14":"招商地产"})";

// What one worker run handed over, list by list.
struct TRun {
    std::mutex mutex;
    std::map<int, std::pair<bool, QList<TMarketRow>>> lists;
    std::vector<int> order;
    bool done = false;

    TGetMarketThread::TListReady List() {
        return [this](int list, bool ok, const QList<TMarketRow>& rows) {
            std::lock_guard lock(mutex);
            lists[list] = {ok, rows};
            order.push_back(list);
        };
    }
    TGetMarketThread::TDone Done() {
        return [this] {
            std::lock_guard lock(mutex);
            done = true;
        };
    }
    bool Finished() {
        std::lock_guard lock(mutex);
        return done;
    }
};

TServiceSetup ListSetup(const TSimMarket& market) {
    TServiceSetup setup = SetupFor(market);
    setup.Hosts.Rank = QString::fromStdString(market.BaseUrl());
    return setup;
}

}  // namespace

TEST(ListReply, ReadsRowsAndMissingFigures) {
    const auto rows = ParseListReply(Reply((std::string(kGood) + "," + kDashes).c_str()));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    const TListRow& a = (*rows)[0];
    EXPECT_EQ(a.Code, QStringLiteral("601808"));
    EXPECT_EQ(a.Name, QStringLiteral("中海油服"));
    EXPECT_EQ(a.Market, 1);
    EXPECT_EQ(a.Price, 14.34);
    EXPECT_EQ(a.Change, 1.27);
    EXPECT_EQ(a.Volume, 82787);
    EXPECT_EQ(a.Amount, 119677563.0);
    const TListRow& b = (*rows)[1];
    EXPECT_EQ(b.Code, QStringLiteral("000024"));
    EXPECT_EQ(b.Market, 0);
    EXPECT_FALSE(b.Price || b.Change || b.Volume || b.Amount);

    // Nothing in the list is a list, not a failure.
    for (const char* empty :
         {R"({"rc":0,"data":{"total":0,"diff":[]}})", R"({"rc":0,"rt":4,"data":null})"}) {
        const auto none = ParseListReply(empty);
        ASSERT_TRUE(none) << empty;
        EXPECT_TRUE(none->isEmpty());
    }
    // Ten at most, whatever the service sends.
    std::string twelve = kGood;
    for (int i = 1; i < 12; ++i)
        twelve += std::string(",") + kGood;
    EXPECT_EQ(ParseListReply(Reply(twelve.c_str()))->size(), 10);
}

TEST(ListReply, AnythingMalformedGivesNothingNeverHalfARow) {
    const std::string good = kGood;
    const auto row = [&](const char* from, const char* to) {
        std::string r = good;
        r.replace(r.find(from), std::strlen(from), to);
        return "{\"rc\":0,\"data\":{\"diff\":[" + good + "," + r + "]}}";
    };
    const std::string cases[] = {
        "",
        "not json",
        R"([{"rc":0}])",
        R"({"data":{"diff":[]}})",
        R"({"rc":102,"data":null})",
        R"({"rc":"0","data":{"diff":[]}})",
        R"({"rc":0})",
        R"({"rc":0,"data":{"total":1}})",
        R"({"rc":0,"data":{"diff":{"0":{}}}})",
        R"({"rc":0,"data":[]})",
        "{\"rc\":0,\"data\":{\"diff\":[" + good + ",7]}}",
        row(R"(,"f14":"中海油服")", ""),          // no name
        row(R"("中海油服")", R"("  ")"),          // a blank name
        row(R"("601808")", "601808"),             // code a number
        row(R"("601808")", R"("60 808")"),        // not a code
        row(R"("f2":14.34)", R"("f2":"14.34")"),  // figure as text
        row(R"("f2":14.34)", R"("f2":"--")"),
        row(R"("f2":14.34)", R"("f2":null)"),
        row(R"("f2":14.34,)", ""),              // figure missing
        row(R"("f2":14.34)", R"("f2":-1)"),     // negative price
        row(R"("f5":82787)", R"("f5":1e300)"),  // beyond any market
        row(R"("f13":1)", R"("f13":1.5)"),
        "{\"rc\":0,\"data\":{\"diff\":[" + good + ",{\"f2\":14.3",  // cut off
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseListReply(QByteArray::fromStdString(text)));
    }
}

TEST(ListReply, GridTextsInLotsAndTenThousandYuan) {
    const struct {
        QString (*format)(const std::optional<double>&);
        std::optional<double> value;
        const char* text;
    } cases[] = {
        {ListPriceText, 14.3, "14.30"},
        {ListPriceText, 1.234, "1.234"},
        {ListPriceText, 0.5, "0.50"},
        {ListChangeText, -0.4, "-0.40"},
        {ListChangeText, 10.0, "10.00"},
        {ListLotsText, 82787.0, "82787"},
        {ListTenThousandsText, 119677563.0, "11967.76"},
        {ListTenThousandsText, 5000.0, "0.50"},
        {ListPriceText, std::nullopt, "-"},
        {ListChangeText, std::nullopt, "-"},
        {ListLotsText, std::nullopt, "-"},
        {ListTenThousandsText, std::nullopt, "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format(c.value).toStdString(), c.text);

    TListRow row;
    row.Code = QStringLiteral("600000");
    row.Name = QStringLiteral("浦发银行");
    row.Price = 9.88;
    row.Change = 1.5;
    row.Volume = 1234;
    row.Amount = 12345678;
    const TMarketRow volume = ListMarketRow(row, TListFigure::Volume);
    EXPECT_EQ(volume.Fields, 4);
    EXPECT_EQ(volume.Value, QStringLiteral("1234"));
    EXPECT_EQ(volume.Price, QStringLiteral("9.88"));
    EXPECT_EQ(ListMarketRow(row, TListFigure::Amount).Value, QStringLiteral("1234.57"));
    EXPECT_EQ(ListMarketRow(row, TListFigure::Change).Value, QStringLiteral("1.50"));
}

TEST(ListRequest, PathsAndTheRouteChosenFromTheHosts) {
    EXPECT_EQ(ListRequestPath(0),
              QStringLiteral("/api/qt/clist/get?pn=1&pz=10&po=1&np=1&fltt=2&invt=2&fid=f3"
                             "&fs=m%3A1%20t%3A2%2Cm%3A1%20t%3A23&fields=f2,f3,f5,f6,f12,f13,f14"));
    // Each list asks its own market, field and order.
    const struct {
        int list;
        const char *fs, *fid, *po;
    } lists[] = {
        {1, "m:1 t:2,m:1 t:23", "f3", "0"},
        {3, "m:0 t:6,m:0 t:80", "f3", "0"},
        {4, "m:1 t:2,m:1 t:23", "f5", "1"},
        {7, "m:0 t:6,m:0 t:80", "f6", "1"},
        {8, "m:1 t:23", "f3", "1"},
        {11, "m:0 t:7,m:1 t:3", "f3", "0"},
        {12, "b:MK0021,b:MK0022,b:MK0023,b:MK0024,b:MK0404,b:MK0405,b:MK0406,b:MK0407", "f3", "1"},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.list);
        const QUrlQuery q(ListRequestPath(l.list).section(u'?', 1));
        EXPECT_EQ(q.queryItemValue(QStringLiteral("fs"), QUrl::FullyDecoded).toStdString(), l.fs);
        EXPECT_EQ(q.queryItemValue(QStringLiteral("fid")).toStdString(), l.fid);
        EXPECT_EQ(q.queryItemValue(QStringLiteral("po")).toStdString(), l.po);
    }
    EXPECT_EQ(kMarketLists[8].Node, std::string("科创板涨幅前十"));
    EXPECT_EQ(kMarketLists[9].Node, std::string("科创板跌幅前十"));

    const struct {
        const char *rank, *quote;
        bool listService;
        const char* host;
    } routes[] = {
        {"127.0.0.1:9", "hq.sinajs.cn", true, "127.0.0.1:9"},
        {"127.0.0.1:9", "127.0.0.1:8", true, "127.0.0.1:9"},
        {"", "hq.sinajs.cn", true, kDefaultRankHost},
        {"", "HQ.SINAJS.CN", true, kDefaultRankHost},
        {"", "", true, kDefaultRankHost},
        {"", "http://127.0.0.1:8", false, "http://127.0.0.1:8"},
    };
    for (const auto& r : routes) {
        SCOPED_TRACE(std::string(r.rank) + " / " + r.quote);
        THostSettings hosts;
        hosts.Rank = QString::fromLatin1(r.rank);
        hosts.Quote = QString::fromLatin1(r.quote);
        const TRankingRoute route = RankingRoute(hosts);
        EXPECT_EQ(route.ListService, r.listService);
        EXPECT_EQ(route.Host.toStdString(), r.host);
    }
}

TEST(GetMarketThread, FourteenListsOneAfterAnotherFromTheListService) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TRun run;
    TGetMarketThread worker(ListSetup(*market), run.List(), run.Done(), 0);
    ASSERT_TRUE(WaitFor([&] { return run.Finished(); }));
    worker.Join();

    std::vector<int> expected(kMarketListCount);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(run.order, expected) << "each list as it arrives, in order";
    const auto requests = market->Requests();
    ASSERT_EQ(requests.size(), size_t(kMarketListCount));
    for (int i = 0; i < kMarketListCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(QString::fromStdString(requests[i].target), ListRequestPath(i));
        const auto& [ok, rows] = run.lists[i];
        EXPECT_TRUE(ok);
        EXPECT_EQ(rows.size(), 10);
        for (const TMarketRow& row : rows) {
            EXPECT_EQ(row.Fields, 4);
            EXPECT_EQ(row.Code.size(), 6);
            EXPECT_FALSE(row.Name.isEmpty() || row.Value.isEmpty() || row.Price.isEmpty());
        }
    }
    // Shanghai's volume leader, in lots, as the model has it.
    const TMarketRow top = run.lists[4].second[0];
    const int index = market->Catalogue().IndexOf("sh" + top.Code.toStdString());
    ASSERT_GE(index, 0);
    const TQuoteSnapshot q = market->Model().Quote(index, market->Clock().Now().second);
    EXPECT_EQ(top.Value.toLongLong(), q.volume / 100);
    for (const TMarketRow& row : run.lists[8].second)
        EXPECT_TRUE(row.Code.startsWith(QStringLiteral("688"))) << row.Code.toStdString();
}

TEST(GetMarketThread, AFailingListLeavesTheOthersWhole) {
    const struct {
        const char* fault;
        int after, count;
        bool ok;
        int rows;
    } cases[] = {
        // The connection cut after five requests; twice, as the client
        // tries a kept-alive connection that died once more on a fresh one.
        {"close", 5, 2, false, 0},     {"status", 5, 1, false, 0},  // an error page
        {"malformed", 5, 1, false, 0},  // a row without its name spoils the list
        {"nodiff", 5, 1, true, 0},      // an empty list stays a list
        {"dashes", 5, 1, true, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        auto market = StartMarket(PinnedAt("10:30:00"));
        TFaultSwitches faults;
        std::string error;
        ASSERT_TRUE(faults.Apply(c.fault, c.fault == std::string("status") ? "500" : "", &error))
            << error;
        faults.after = c.after;
        faults.remaining = c.count;
        market->SetFaults(faults);
        TRun run;
        TGetMarketThread worker(ListSetup(*market), run.List(), run.Done(), 0);
        ASSERT_TRUE(WaitFor([&] { return run.Finished(); }));
        worker.Join();
        ASSERT_EQ(run.lists.size(), size_t(kMarketListCount));
        for (int i = 0; i < kMarketListCount; ++i) {
            const auto& [ok, rows] = run.lists[i];
            EXPECT_EQ(ok, i == c.after ? c.ok : true) << i;
            if (i != c.after) {
                EXPECT_EQ(rows.size(), 10) << i;
            }
        }
        EXPECT_EQ(run.lists[c.after].second.size(), c.rows);
        if (c.fault == std::string("dashes")) {
            const TMarketRow& middle = run.lists[c.after].second[5];
            EXPECT_FALSE(middle.Code.isEmpty());
            EXPECT_EQ(middle.Value, QStringLiteral("-"));
            EXPECT_EQ(middle.Price, QStringLiteral("-"));
        }
    }
}

TEST(GetMarketThread, OneRequestFormForAConfiguredQuoteHost) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TRun run;
    TGetMarketThread worker(SetupFor(*market), run.List(), run.Done(), 0);
    ASSERT_TRUE(WaitFor([&] { return run.Finished(); }));
    worker.Join();
    const auto requests = market->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(QString::fromStdString(requests[0].target), MarketRequestPath());
    ASSERT_EQ(run.lists.size(), size_t(kMarketListCount));
    EXPECT_EQ(run.lists[0].second.size(), 10);

    // Its failed request hands over no list at all.
    TFaultSwitches close;
    close.close = true;
    market->SetFaults(close);
    TRun failed;
    TGetMarketThread again(SetupFor(*market), failed.List(), failed.Done(), 0);
    ASSERT_TRUE(WaitFor([&] { return failed.Finished(); }));
    again.Join();
    EXPECT_TRUE(failed.lists.empty());
}

TEST(GetMarketThread, AnAbortStopsBetweenListsAndReportsNothingMore) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TRun run;
    auto worker =
        std::make_unique<TGetMarketThread>(ListSetup(*market), run.List(), run.Done(), 60000);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(run.mutex);
        return !run.order.empty();
    }));
    const auto start = std::chrono::steady_clock::now();
    worker->Abort();
    worker->Join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(run.order, std::vector<int>{0});
    EXPECT_FALSE(run.Finished());
}

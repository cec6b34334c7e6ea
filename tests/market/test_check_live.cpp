// The live check's requests and readers against the simulated market, and
// its failing fast where nothing answers.

#include "quote/defines.h"
#include "tests/market/markettesting.h"
#include "tools/checklive/livecheck.h"
#include "tools/market/pricemodel.h"

#include <QCoreApplication>

#include <chrono>

namespace {

THostSettings AllAt(const QString& host) {
    THostSettings hosts;
    for (QString* h : {&hosts.Quote, &hosts.QuoteTencent, &hosts.Rank, &hosts.Chart,
                       &hosts.MinuteQuery, &hosts.Minute, &hosts.Search})
        *h = host;
    return hosts;
}

int64_t MillisOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

const char* const kServices[] = {"Quote",       "QuoteTencent", "Rank",  "Chart",
                                 "MinuteQuery", "Minute",       "Search"};

}  // namespace

TEST(LiveCheck, EveryServiceOfTheMarketIsAskedOnceAndRead) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);  // the picture reader's plugins
    auto market = StartMarket(PinnedAt("10:30:00"));
    const std::vector<TLiveCheck> checks =
        RunLiveChecks(AllAt(QString::fromStdString(market->BaseUrl())), 5000);
    ASSERT_EQ(checks.size(), std::size(kServices));
    for (size_t i = 0; i < checks.size(); ++i) {
        SCOPED_TRACE(kServices[i]);
        EXPECT_EQ(checks[i].Service, QString::fromLatin1(kServices[i]));
        EXPECT_TRUE(checks[i].Answered) << checks[i].Detail.toStdString();
        EXPECT_TRUE(checks[i].Url.startsWith(QString::fromStdString(market->BaseUrl())));
    }
    const int64_t price =
        market->Model().Quote(market->Catalogue().IndexOf("sh600000"), 10 * 3600 + 30 * 60).price;
    EXPECT_EQ(checks[0].Detail,
              QStringLiteral("3 of 3 quoted: sh600000 浦发银行 %1 at 10:30:00")
                  .arg(QString::fromStdString(FormatFixed(static_cast<double>(price) / 1000, 2))));
    EXPECT_TRUE(checks[1].Detail.startsWith(QStringLiteral("3 of 3 quoted")));
    EXPECT_EQ(checks[2].Detail.left(8), QStringLiteral("10 rows,"));
    EXPECT_EQ(checks[3].Detail, QStringLiteral("GIF 545 x 301"));
    EXPECT_EQ(checks[4].Detail, QStringLiteral("61 minutes of 2024-03-15"));
    EXPECT_EQ(checks[5].Detail, QStringLiteral("61 minutes of 2024-03-15"));
    EXPECT_TRUE(checks[6].Detail.contains(QStringLiteral("600000 浦发银行")));
    // One request each, the quote services' included.
    EXPECT_EQ(market->Requests().size(), std::size(kServices));

    const QString table = LiveCheckTable(checks);
    EXPECT_EQ(table.count(QStringLiteral("answered")), 7);
    EXPECT_FALSE(table.contains(QStringLiteral("NO ANSWER")));
}

// What did not answer says why; the check never waits longer than its
// time-out, whether nothing listens, the service is silent or it refuses.
TEST(LiveCheck, ServicesThatDoNotAnswerFailWithinTheTimeOut) {
    // A port nothing listens on: a market's, after it stopped.
    auto gone = StartMarket(PinnedAt("10:30:00"));
    const QString closed = QString::fromStdString(gone->BaseUrl());
    gone.reset();

    auto market = StartMarket(PinnedAt("10:30:00"));
    const QString base = QString::fromStdString(market->BaseUrl());
    const struct {
        const char* name;
        QString host;
        const char* control;
        const char* detail;  // contained in every check's detail
    } cases[] = {
        {"nothing listening", closed, nullptr, ""},
        {"silent", base, "/_control?fault=stall", ""},
        {"refusing", base, "/_control?status=403", "HTTP 403"},
        {"not its replies", base, "/_control?fault=empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.control)
            Fetch(*market, c.control);
        std::vector<TLiveCheck> checks;
        const int64_t ms = MillisOf([&] { checks = RunLiveChecks(AllAt(c.host), 800); });
        EXPECT_LT(ms, 3000);
        ASSERT_EQ(checks.size(), std::size(kServices));
        for (const TLiveCheck& check : checks) {
            SCOPED_TRACE(check.Service.toStdString());
            EXPECT_FALSE(check.Answered);
            EXPECT_FALSE(check.Detail.isEmpty());
            EXPECT_TRUE(check.Detail.contains(QString::fromLatin1(c.detail)))
                << check.Detail.toStdString();
        }
        EXPECT_EQ(LiveCheckTable(checks).count(QStringLiteral("NO ANSWER")), 7);
        Fetch(*market, "/_control?fault=none");
    }
}

// Without hosts nothing is asked ("Rank" left empty would mean the list
// service's public host, so it names a scheme no service has).
TEST(LiveCheck, ServicesWithoutAHostAreNotAsked) {
    THostSettings hosts = AllAt(QString());
    hosts.Rank = QStringLiteral("file:///tmp");
    for (const TLiveCheck& check : RunLiveChecks(hosts, 800)) {
        SCOPED_TRACE(check.Service.toStdString());
        EXPECT_FALSE(check.Answered);
        EXPECT_TRUE(check.Url.isEmpty());
        EXPECT_EQ(check.Detail, QStringLiteral("no host set"));
    }
}

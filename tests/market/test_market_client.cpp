// The program's own HTTP client against the simulated services and their
// faults: what the refresh, the K-line window and the SMS sender will meet.

#include "quote/moxhttp.h"
#include "tests/market/markettesting.h"

#include <QImage>
#include <QTemporaryDir>

#include <chrono>

TEST(MarketWithClient, FaultsAsTheClientSeesThem) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const QString url = QString::fromStdString(market->BaseUrl() + "/list=sh600000,");
    THttpOptions quick;
    quick.TimeoutMs = 500;
    const struct {
        const char* fault;
        const char* value;
        bool fails;
    } cases[] = {
        {"none", "", false}, {"delay", "100", false}, {"stall", "", true},
        {"close", "", true}, {"empty", "", true},     {"malformed", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TFaultSwitches faults;
        ASSERT_TRUE(faults.Apply(c.fault, c.value, nullptr));
        market->SetFaults(faults);
        std::string text;
        QString error;
        const auto start = std::chrono::steady_clock::now();
        HttpGetText(url, text, 0, error, TmoxProxy(), quick);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(!error.isEmpty(), c.fails) << error.toStdString();
        EXPECT_EQ(text.empty(), c.fails);
        EXPECT_LT(took, std::chrono::seconds(5));  // a stall ends with the client's time-out
        if (std::string(c.fault) == "empty") {
            EXPECT_EQ(error, QStringLiteral("无内容。"));
        }
    }
}

TEST(MarketWithClient, ChartPictureDownloadsToAFileQtCanShow) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.path() + QStringLiteral("/sh600000.gif");
    QString error;
    HttpGetFile(QString::fromStdString(market->BaseUrl() + "/newchart/mink5/n/sh600000.gif"), path,
                0, error, TmoxProxy());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(545, 301));
}

TEST(MarketWithClient, SmsPostReachesTheGateway) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    std::string reply;
    HttpPost(QString::fromStdString(market->BaseUrl() + "/fetion.php"),
             "username=13900000000&password=pw&sendto=13900000000&message=%C6%D6%B7%A2%D2%F8%D0%D0",
             0, reply, TmoxProxy());
    EXPECT_EQ(reply, "发送成功\n");
    const std::vector<TSmsMessage> sent = market->SmsMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, "浦发银行");
    const std::vector<THttpRequest> requests = market->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
}

#include "services/sms.h"

#include "../market/markettesting.h"
#include "servicetesting.h"

#include <gtest/gtest.h>

TEST(SmsFormBody, EncodesEveryValueAsGbkPercentBytes) {
    // 浦 is GBK C6 D6, 发 B7 A2, 银 D2 F8, 行 D0 D0.
    const std::string body = SmsFormBody(QStringLiteral("13800138000"), QStringLiteral("pw"),
                                         QStringLiteral("13800138000"),
                                         QStringLiteral("浦发银行已经达到警戒价位:10.50"));
    EXPECT_EQ(body.rfind("username=13800138000&password=pw&sendto=13800138000&message=", 0), 0u);
    EXPECT_EQ(body.substr(body.find("&message=") + 9, 24), "%C6%D6%B7%A2%D2%F8%D0%D0");
    EXPECT_TRUE(body.ends_with("%3A10.50")) << body;

    const struct {
        const char* value;
        const char* encoded;
    } cases[] = {
        {"a&b=c", "a%26b%3Dc"}, {"100%", "100%25"}, {"1+1 2", "1%2B1%202"},
        {"-_.~", "-_.~"},       {"", ""},
    };
    for (const auto& c : cases) {
        const std::string b = SmsFormBody({}, {}, {}, QString::fromUtf8(c.value));
        EXPECT_EQ(b, std::string("username=&password=&sendto=&message=") + c.encoded) << c.value;
    }
}

TEST(SendSms, MessageAndPasswordArriveIntactAtTheGateway) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const QString text = QStringLiteral("浦发银行已经达到警戒价位:10.50 & 100% 涨停");
    const QString reply = SendSms(SetupFor(*market), QStringLiteral("13800138000"),
                                  QStringLiteral("p&ss=1%"), QStringLiteral("13900139000"), text);
    EXPECT_EQ(reply, QStringLiteral("发送成功\n"));
    const auto sent = market->SmsMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].username, "13800138000");
    EXPECT_EQ(sent[0].password, "p&ss=1%");
    EXPECT_EQ(sent[0].sendto, "13900139000");
    EXPECT_EQ(sent[0].message, text.toStdString());
    const auto requests = market->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST(TSMSThread, SendsToTheOwnPhoneAndEndsSilentlyOnFailure) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    {
        TSMSThread sms(SetupFor(*market), QStringLiteral("13800138000"), QStringLiteral("pw"),
                       QStringLiteral("已经低于警戒价位:9.80"));
        ASSERT_TRUE(WaitFor([&] { return sms.Finished(); }));
    }
    const auto sent = market->SmsMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].username, "13800138000");
    EXPECT_EQ(sent[0].sendto, "13800138000");
    EXPECT_EQ(sent[0].message, "已经低于警戒价位:9.80");

    // A gateway that never answers: destroying the thread breaks the request
    // off instead of waiting for its time-out.
    TFaultSwitches stall;
    stall.stall = true;
    market->SetFaults(stall);
    const auto start = std::chrono::steady_clock::now();
    {
        TSMSThread sms(SetupFor(*market), QStringLiteral("1"), QStringLiteral("2"),
                       QStringLiteral("x"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(sms.Finished());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(TWorkerSet, StopAllAbortsAndJoinsRunningWork) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TFaultSwitches stall;
    stall.stall = true;
    stall.pathPrefix = "/fetion.php";
    market->SetFaults(stall);
    TWorkerSet set;
    set.Add(std::make_unique<TSMSThread>(SetupFor(*market), QStringLiteral("1"),
                                         QStringLiteral("2"), QStringLiteral("x")));
    set.Add(std::make_unique<TSMSThread>(SetupFor(*market), QStringLiteral("1"),
                                         QStringLiteral("2"), QStringLiteral("y")));
    EXPECT_EQ(set.Running(), 2);
    set.StopAll();
    EXPECT_EQ(set.Running(), 0);
}

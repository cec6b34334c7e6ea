// Pushes to the phone: each service's request as it reaches the simulated
// market, the answers judged, no secret in what the user sees, and the
// retry before a failure is reported.
#include "services/push.h"

#include "portfolio/stockcatalogue.h"
#include "quote/recordlists.h"
#include "services/pushdesk.h"
#include "services/servicehub.h"
#include "tests/market/markettesting.h"
#include "tests/quote/processuntil.h"
#include "tests/services/servicetesting.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QString kTitle = QStringLiteral("价格提醒");
const QString kText = QStringLiteral("浦发银行已经高于警戒价位:10");
const char* const kSecret = "SEC0123456789abcdef";
// 2024-03-15 09:30:00 in Beijing, in milliseconds.
constexpr qint64 kNowMs = 1710466200000;

TMarketOptions SignedMarket() {
    TMarketOptions o = PinnedAt("10:30:00");
    o.pushSecret = kSecret;
    return o;
}

TPushSettings PushTo(const TSimMarket& market, int service, const char* key) {
    TPushSettings push;
    push.Service = service;
    push.Server = QString::fromStdString(market.BaseUrl());
    push.Key = QString::fromUtf8(key);
    push.Secret = QString::fromLatin1(kSecret);
    return push;
}

struct TExpectedRequest {
    int Service;
    const char* Key;
    const char* Target;
    const char* ContentType;
    const char* Title;  // the Title header; empty: none sent
    const char* Body;
    const char* Received;  // the service's name in the market's record
};

// The bots carry the title on the first line of their text.
const TExpectedRequest kRequests[] = {
    {1, "tw-alerts", "/tw-alerts", "text/plain; charset=utf-8",
     "=?UTF-8?B?5Lu35qC85o+Q6YaS?=", "浦发银行已经高于警戒价位:10", "ntfy"},
    {2, "barkKEY123", "/push", "application/json; charset=utf-8", "",
     R"({"device_key":"barkKEY123","title":"价格提醒","body":"浦发银行已经高于警戒价位:10","group":"Tickwell"})",
     "bark"},
    {3, "SCT12345abc", "/SCT12345abc.send", "application/x-www-form-urlencoded", "",
     "title=%E4%BB%B7%E6%A0%BC%E6%8F%90%E9%86%92&desp=%E6%B5%A6%E5%8F%91%E9%93%B6%E8%A1%8C%E5%B7%"
     "B2%E7%BB%8F%E9%AB%98%E4%BA%8E%E8%AD%A6%E6%88%92%E4%BB%B7%E4%BD%8D%3A10",
     "serverchan"},
    {4, "pp0123token", "/send", "application/json; charset=utf-8", "",
     R"({"token":"pp0123token","title":"价格提醒","content":"浦发银行已经高于警戒价位:10"})",
     "pushplus"},
    {5, "wc-key-1", "/cgi-bin/webhook/send?key=wc-key-1", "application/json; charset=utf-8", "",
     R"({"msgtype":"text","text":{"content":"价格提醒\n浦发银行已经高于警戒价位:10"}})", "wecom"},
    // sign = base64(HMAC-SHA256(secret, "1710466200000\n" + secret)), URL-encoded.
    {6, "dt-token-1",
     "/robot/send?access_token=dt-token-1&timestamp=1710466200000&sign="
     "K87oGO5JLl3sn7hQBBXNiXAGhmzTY5S%2F%2FGDHKdlDCnM%3D",
     "application/json; charset=utf-8", "",
     R"({"msgtype":"text","text":{"content":"价格提醒\n浦发银行已经高于警戒价位:10"}})",
     "dingtalk"},
    // sign = base64(HMAC-SHA256("1710466200\n" + secret, "")).
    {7, "fs-hook-1", "/open-apis/bot/v2/hook/fs-hook-1", "application/json; charset=utf-8", "",
     R"({"timestamp":"1710466200","sign":"ZmghW6kul5iKAIPXB9kVDkzZW7rYfm/Y/GZT4oQ8tZA=","msg_type":"text","content":{"text":"价格提醒\n浦发银行已经高于警戒价位:10"}})",
     "feishu"},
};

}  // namespace

TEST(SendPush, EachServiceSendsItsDocumentedRequest) {
    auto market = StartMarket(SignedMarket());
    for (const TExpectedRequest& e : kRequests) {
        SCOPED_TRACE(e.Received);
        const size_t before = market->Requests().size();
        const TPushResult result = SendPush(SetupFor(*market), PushTo(*market, e.Service, e.Key),
                                            kTitle, kText, nullptr, kNowMs);
        EXPECT_TRUE(result.Ok) << result.Answer.toStdString();
        const auto requests = market->Requests();
        ASSERT_EQ(requests.size(), before + 1);
        const THttpRequest& r = requests.back();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, e.Target);
        EXPECT_EQ(r.Header("Content-Type"), e.ContentType);
        EXPECT_EQ(r.Header("Title"), e.Title);
        EXPECT_EQ(r.body, e.Body);

        // The market read the push back as it was meant.
        const auto pushes = market->PushMessages();
        ASSERT_FALSE(pushes.empty());
        EXPECT_EQ(pushes.back().service, e.Received);
        EXPECT_EQ(pushes.back().key, e.Key);
        const bool bot = e.Service >= 5;
        EXPECT_EQ(pushes.back().title, bot ? "" : kTitle.toStdString());
        EXPECT_EQ(pushes.back().text, (bot ? kTitle + u'\n' + kText : kText).toStdString());
        // What the user is shown never carries the key, even where the
        // service's answer repeats it (ntfy names the topic).
        EXPECT_FALSE(result.Answer.contains(QString::fromUtf8(e.Key)));
    }
    EXPECT_EQ(market->PushMessages().size(), std::size(kRequests));
}

TEST(SendPush, TextsThatNeedEscapingArriveIntact) {
    auto market = StartMarket(SignedMarket());
    const QString text = QStringLiteral("他说\"10%\"\\ 新高\n第二行\t& key=1");
    for (int service = 1; service < kPushServiceCount; ++service) {
        SCOPED_TRACE(service);
        const TPushResult result = SendPush(SetupFor(*market), PushTo(*market, service, "k-1"),
                                            QStringLiteral("T \"1\""), text);
        EXPECT_TRUE(result.Ok) << result.Answer.toStdString();
        ASSERT_FALSE(market->PushMessages().empty());
        const std::string got = market->PushMessages().back().text;
        EXPECT_TRUE(got.ends_with(text.toStdString())) << got;
    }
}

TEST(SendPush, BotsSignWithTheClockAndAWrongSecretIsRefused) {
    auto market = StartMarket(SignedMarket());
    for (int service : {6, 7}) {
        SCOPED_TRACE(service);
        TPushSettings push = PushTo(*market, service, "bot-1");
        EXPECT_TRUE(SendPush(SetupFor(*market), push, kTitle, kText).Ok);
        push.Secret = QStringLiteral("SECwrong");
        const TPushResult refused = SendPush(SetupFor(*market), push, kTitle, kText);
        EXPECT_FALSE(refused.Ok);
        EXPECT_TRUE(refused.Answer.contains(QStringLiteral("sign")))
            << refused.Answer.toStdString();
        EXPECT_FALSE(refused.Answer.contains(QStringLiteral("SECwrong")));
    }
}

TEST(SendPush, RefusalsAndFailuresAreShownWithoutTheSecrets) {
    auto market = StartMarket(SignedMarket());
    TFaultSwitches refuse;
    refuse.refuse = true;
    market->SetFaults(refuse);
    for (const TExpectedRequest& e : kRequests) {
        SCOPED_TRACE(e.Received);
        const TPushResult result =
            SendPush(SetupFor(*market), PushTo(*market, e.Service, e.Key), kTitle, kText);
        EXPECT_FALSE(result.Ok);
        // Every refusal of the simulated services quotes the key.
        EXPECT_TRUE(result.Answer.contains(QStringLiteral("***"))) << result.Answer.toStdString();
        EXPECT_FALSE(result.Answer.contains(QString::fromUtf8(e.Key)));
        EXPECT_FALSE(result.Answer.contains(QString::fromLatin1(kSecret)));
    }
    EXPECT_TRUE(market->PushMessages().empty());

    // An error page, and a server that is not there.
    TFaultSwitches broken;
    broken.status = 500;
    market->SetFaults(broken);
    const TPushResult page =
        SendPush(SetupFor(*market), PushTo(*market, 1, "tw-alerts"), kTitle, kText);
    EXPECT_FALSE(page.Ok);
    EXPECT_TRUE(page.Answer.startsWith(QStringLiteral("HTTP 500"))) << page.Answer.toStdString();
    const uint16_t port = market->Port();
    market->Stop();
    TPushSettings gone;
    gone.Service = 6;
    gone.Server = QStringLiteral("http://127.0.0.1:%1").arg(port);
    gone.Key = QStringLiteral("dt-token-1");
    gone.Secret = QString::fromLatin1(kSecret);
    const TPushResult unreachable = SendPush(TServiceSetup(), gone, kTitle, kText);
    EXPECT_FALSE(unreachable.Ok);
    EXPECT_FALSE(unreachable.Answer.isEmpty());
    EXPECT_FALSE(unreachable.Answer.contains(gone.Key));
    EXPECT_FALSE(unreachable.Answer.contains(gone.Secret));
}

TEST(WithoutPushSecrets, BlotsTheKeysWhereverTheyStand) {
    TPushSettings push;
    push.Key = QStringLiteral("k/1 2");
    push.Secret = QStringLiteral("SECs");
    EXPECT_EQ(WithoutPushSecrets(QStringLiteral("bad k/1 2, k%2F1%202, SECs"), push),
              QStringLiteral("bad ***, ***, ***"));
    // A webhook address standing in "Server" carries the key itself.
    push = {};
    push.Server = QStringLiteral("https://oapi.dingtalk.com/robot/send?access_token=tok9abcdef12");
    EXPECT_EQ(WithoutPushSecrets(QStringLiteral("token tok9abcdef12 is not exist"), push),
              QStringLiteral("token *** is not exist"));
    push.Server = QStringLiteral("https://open.feishu.cn/open-apis/bot/v2/hook/hook-id-3");
    EXPECT_EQ(WithoutPushSecrets(QStringLiteral("invalid: hook-id-3"), push),
              QStringLiteral("invalid: ***"));
}

TEST(SendPush, NothingIsSentWithoutAServiceOrItsKey) {
    auto market = StartMarket(SignedMarket());
    TPushSettings none = PushTo(*market, 0, "k");
    EXPECT_FALSE(SendPush(SetupFor(*market), none, kTitle, kText).Ok);
    TPushSettings keyless = PushTo(*market, 2, "");
    const TPushResult result = SendPush(SetupFor(*market), keyless, kTitle, kText);
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Answer.isEmpty());
    EXPECT_TRUE(market->Requests().empty());
}

TEST(BuildPushRequest, PublicServersAndWebhookAddresses) {
    TPushSettings push;
    push.Key = QStringLiteral("a b/c");
    const struct {
        int Service;
        const char* Server;
        const char* Url;
    } cases[] = {
        {1, "", "https://ntfy.sh/a%20b%2Fc"},
        {2, "", "https://api.day.app/push"},
        {3, "", "https://sctapi.ftqq.com/a%20b%2Fc.send"},
        {4, "", "https://www.pushplus.plus/send"},
        {5, "", "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=a%20b%2Fc"},
        {6, "", "https://oapi.dingtalk.com/robot/send?access_token=a%20b%2Fc"},
        {7, "", "https://open.feishu.cn/open-apis/bot/v2/hook/a%20b%2Fc"},
        {1, "ntfy.example.org:8080/base/", "http://ntfy.example.org:8080/base/a%20b%2Fc"},
        // A whole webhook address in "Server" is taken as it stands.
        {5, "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?debug=1",
         "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?debug=1&key=a%20b%2Fc"},
        {7, "https://open.feishu.cn/open-apis/bot/v2/hook/",
         "https://open.feishu.cn/open-apis/bot/v2/hook/a%20b%2Fc"},
    };
    for (const auto& c : cases) {
        push.Service = c.Service;
        push.Server = QString::fromUtf8(c.Server);
        const auto request = BuildPushRequest(push, kTitle, kText, kNowMs);
        ASSERT_TRUE(request) << c.Service;
        EXPECT_EQ(request->Url.toStdString(), c.Url);
    }
    // A bot's webhook with its key in it needs no "Key"; another scheme
    // is never reached.
    push.Key.clear();
    push.Service = 6;
    push.Server = QStringLiteral("https://oapi.dingtalk.com/robot/send?access_token=abc");
    ASSERT_TRUE(BuildPushRequest(push, kTitle, kText, kNowMs));
    push.Service = 2;
    push.Key = QStringLiteral("k");
    push.Server = QStringLiteral("file:///etc");
    EXPECT_FALSE(BuildPushRequest(push, kTitle, kText, kNowMs));
}

TEST(TPushDesk, AFailedPushIsRetriedOnceThenReported) {
    auto market = StartMarket(SignedMarket());
    TRecordLists lists;
    TStockCatalogue catalogue;
    TServiceHub hub(lists, catalogue);
    hub.SetSetup(SetupFor(*market));
    const TPushSettings push = PushTo(*market, 5, "wc-key-1");
    TPushDesk desk([&](const QString& title, const QString& text, QObject* context,
                       std::function<void(const TPushResult&)> done) {
        hub.StartPush(push, title, text, context, std::move(done));
    });
    constexpr int kDelayMs = 300;
    desk.SetRetryDelay(std::chrono::milliseconds(kDelayMs));
    QStringList reported;
    QObject::connect(&desk, &TPushDesk::FailureChanged,
                     [&](const QString& failure) { reported.append(failure); });

    // Down for both tries: one report, after the pause.
    TFaultSwitches refuse;
    refuse.refuse = true;
    refuse.remaining = 2;
    market->SetFaults(refuse);
    QElapsedTimer clock;
    clock.start();
    desk.Send(kTitle, kText);
    ASSERT_TRUE(ProcessUntil([&] { return !reported.isEmpty(); }));
    EXPECT_GE(clock.elapsed(), kDelayMs);
    EXPECT_EQ(market->Requests().size(), 2u);
    EXPECT_TRUE(desk.Failure().startsWith(QStringLiteral("推送失败：")))
        << desk.Failure().toStdString();
    EXPECT_TRUE(desk.Failure().contains(kText));
    EXPECT_FALSE(desk.Failure().contains(push.Key));

    // Back on the second try: the report goes away.
    refuse.remaining = 1;
    market->SetFaults(refuse);
    desk.Send(kTitle, kText);
    ASSERT_TRUE(ProcessUntil([&] { return reported.size() == 2; }));
    EXPECT_TRUE(desk.Failure().isEmpty());
    EXPECT_EQ(market->Requests().size(), 4u);
    ASSERT_EQ(market->PushMessages().size(), 1u);

    // A push that goes through at once is not sent again.
    desk.Send(kTitle, kText);
    ASSERT_TRUE(ProcessUntil([&] { return market->PushMessages().size() == 2; }));
    ProcessUntil([] { return false; }, kDelayMs * 2);
    EXPECT_EQ(market->Requests().size(), 5u);
    EXPECT_EQ(reported.size(), 2);
}

#include "tools/market/pushreceiver.h"

#include "tools/market/textformat.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

#include <string_view>

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

THttpResponse Json(const QJsonObject& body, int status = 200) {
    THttpResponse r;
    r.status = status;
    r.contentType = kJson;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
    return r;
}

QJsonObject ParseJson(const std::string& body, bool& ok) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    ok = error.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

std::string Text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().toStdString();
}

std::string Query(const THttpRequest& request, std::string_view key) {
    return PercentDecode(request.QueryValue(key), false);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A header value that may be an RFC 2047 encoded word (base64 form only,
// the one a client sends for non-ASCII text).
std::string DecodeHeader(const std::string& value) {
    constexpr std::string_view kPrefix = "=?UTF-8?B?";
    if (value.size() > kPrefix.size() + 2 && StartsWith(value, kPrefix) && value.ends_with("?=")) {
        const std::string data = value.substr(kPrefix.size(), value.size() - kPrefix.size() - 2);
        return QByteArray::fromBase64(QByteArray::fromStdString(data)).toStdString();
    }
    return value;
}

QByteArray Mac(const QByteArray& data, const QByteArray& key) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256).toBase64();
}

bool IsTopic(std::string_view topic) {
    if (topic.empty() || topic.size() > 64)
        return false;
    for (const char c : topic) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

THttpResponse Ntfy(const THttpRequest& request, std::string_view topic,
                   const TPushBehaviour& behaviour, std::optional<TPushMessage>& received) {
    if (behaviour.refuse)
        return Json(
            {{QStringLiteral("code"), 40301},
             {QStringLiteral("http"), 403},
             {QStringLiteral("error"),
              QStringLiteral("forbidden: topic %1 is reserved")
                  .arg(QString::fromUtf8(topic.data(), static_cast<qsizetype>(topic.size())))}},
            403);
    received = TPushMessage{"ntfy", std::string(topic), DecodeHeader(request.Header("Title")),
                            request.body};
    return Json({{QStringLiteral("id"), QStringLiteral("sim1")},
                 {QStringLiteral("event"), QStringLiteral("message")},
                 {QStringLiteral("topic"), QString::fromStdString(std::string(topic))},
                 {QStringLiteral("message"), QString::fromStdString(request.body)}});
}

THttpResponse Bark(const THttpRequest& request, const TPushBehaviour& behaviour,
                   std::optional<TPushMessage>& received) {
    bool ok = false;
    const QJsonObject json = ParseJson(request.body, ok);
    const std::string key = Text(json, "device_key");
    if (!ok || key.empty())
        return Json({{QStringLiteral("code"), 400},
                     {QStringLiteral("message"),
                      QStringLiteral("request bind failed: device key is empty")}},
                    400);
    if (behaviour.refuse)
        return Json({{QStringLiteral("code"), 400},
                     {QStringLiteral("message"),
                      QString::fromStdString("failed to get device token: " + key)}},
                    400);
    received = TPushMessage{"bark", key, Text(json, "title"), Text(json, "body")};
    return Json({{QStringLiteral("code"), 200},
                 {QStringLiteral("message"), QStringLiteral("success")},
                 {QStringLiteral("timestamp"), 1710466200}});
}

THttpResponse ServerChan(const THttpRequest& request, std::string_view key,
                         const TPushBehaviour& behaviour, std::optional<TPushMessage>& received) {
    if (behaviour.refuse)
        return Json({{QStringLiteral("code"), 40001},
                     {QStringLiteral("message"),
                      QString::fromStdString("bad pushtoken " + std::string(key))}});
    TPushMessage m{"serverchan", std::string(key), {}, {}};
    for (std::string_view pair : SplitText(request.body, '&')) {
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string value = PercentDecode(pair.substr(eq + 1), true);
        if (pair.substr(0, eq) == "title")
            m.title = value;
        else if (pair.substr(0, eq) == "desp")
            m.text = value;
    }
    if (m.title.empty())
        return Json({{QStringLiteral("code"), 20001},
                     {QStringLiteral("message"), QStringLiteral("标题不能为空")}});
    received = m;
    return Json(
        {{QStringLiteral("code"), 0},
         {QStringLiteral("message"), QStringLiteral("")},
         {QStringLiteral("data"), QJsonObject{{QStringLiteral("pushid"), QStringLiteral("1")},
                                              {QStringLiteral("error"), QStringLiteral("SUCCESS")},
                                              {QStringLiteral("errno"), 0}}}});
}

THttpResponse PushPlus(const THttpRequest& request, const TPushBehaviour& behaviour,
                       std::optional<TPushMessage>& received) {
    bool ok = false;
    const QJsonObject json = ParseJson(request.body, ok);
    const std::string token = Text(json, "token");
    if (!ok || token.empty())
        return Json({{QStringLiteral("code"), 999},
                     {QStringLiteral("msg"), QStringLiteral("token不能为空")}});
    if (behaviour.refuse)
        return Json({{QStringLiteral("code"), 903},
                     {QStringLiteral("msg"), QString::fromStdString("无效的用户token：" + token)}});
    received = TPushMessage{"pushplus", token, Text(json, "title"), Text(json, "content")};
    return Json({{QStringLiteral("code"), 200},
                 {QStringLiteral("msg"), QStringLiteral("请求成功")},
                 {QStringLiteral("data"), QStringLiteral("sim1")}});
}

// The text of a bot's {"msgtype":"text","text":{"content":…}}; empty when
// the body is not of that shape.
std::string BotContent(const std::string& body) {
    bool ok = false;
    const QJsonObject json = ParseJson(body, ok);
    if (!ok || Text(json, "msgtype") != "text")
        return {};
    return Text(json.value(QLatin1String("text")).toObject(), "content");
}

THttpResponse WeCom(const THttpRequest& request, const TPushBehaviour& behaviour,
                    std::optional<TPushMessage>& received) {
    const std::string key = Query(request, "key");
    if (key.empty() || behaviour.refuse)
        return Json({{QStringLiteral("errcode"), 93000},
                     {QStringLiteral("errmsg"),
                      QString::fromStdString("invalid webhook url, key: " + key)}});
    const std::string content = BotContent(request.body);
    if (content.empty())
        return Json({{QStringLiteral("errcode"), 40008},
                     {QStringLiteral("errmsg"), QStringLiteral("invalid message type")}});
    received = TPushMessage{"wecom", key, {}, content};
    return Json({{QStringLiteral("errcode"), 0}, {QStringLiteral("errmsg"), QStringLiteral("ok")}});
}

THttpResponse DingTalk(const THttpRequest& request, const TPushBehaviour& behaviour,
                       std::optional<TPushMessage>& received) {
    const std::string token = Query(request, "access_token");
    if (token.empty() || behaviour.refuse)
        return Json(
            {{QStringLiteral("errcode"), 300001},
             {QStringLiteral("errmsg"), QString::fromStdString("token is not exist: " + token)}});
    if (!behaviour.secret.empty()) {
        const QByteArray secret = QByteArray::fromStdString(behaviour.secret);
        const std::string timestamp = Query(request, "timestamp");
        const QByteArray expected =
            Mac(QByteArray::fromStdString(timestamp) + '\n' + secret, secret);
        if (timestamp.empty() || Query(request, "sign") != expected.toStdString())
            return Json(
                {{QStringLiteral("errcode"), 310000},
                 {QStringLiteral("errmsg"),
                  QStringLiteral("sign not match, more: [https://ding-doc.dingtalk.com]")}});
    }
    const std::string content = BotContent(request.body);
    if (content.empty())
        return Json({{QStringLiteral("errcode"), 40035},
                     {QStringLiteral("errmsg"), QStringLiteral("缺少参数 json")}});
    received = TPushMessage{"dingtalk", token, {}, content};
    return Json({{QStringLiteral("errcode"), 0}, {QStringLiteral("errmsg"), QStringLiteral("ok")}});
}

THttpResponse Feishu(const THttpRequest& request, std::string_view id,
                     const TPushBehaviour& behaviour, std::optional<TPushMessage>& received) {
    if (behaviour.refuse)
        return Json({{QStringLiteral("code"), 19001},
                     {QStringLiteral("data"), QJsonObject()},
                     {QStringLiteral("msg"),
                      QString::fromStdString("param invalid: incoming webhook access token "
                                             "invalid: " +
                                             std::string(id))}});
    bool ok = false;
    const QJsonObject json = ParseJson(request.body, ok);
    if (!behaviour.secret.empty()) {
        const std::string timestamp = Text(json, "timestamp");
        const QByteArray expected =
            Mac({}, QByteArray::fromStdString(timestamp + '\n' + behaviour.secret));
        if (timestamp.empty() || Text(json, "sign") != expected.toStdString())
            return Json(
                {{QStringLiteral("code"), 19021},
                 {QStringLiteral("data"), QJsonObject()},
                 {QStringLiteral("msg"),
                  QStringLiteral(
                      "sign match fail or timestamp is not within one hour from current time")}});
    }
    const std::string text = Text(json.value(QLatin1String("content")).toObject(), "text");
    if (!ok || Text(json, "msg_type") != "text" || text.empty())
        return Json({{QStringLiteral("code"), 9499},
                     {QStringLiteral("data"), QJsonObject()},
                     {QStringLiteral("msg"), QStringLiteral("Bad Request")}});
    received = TPushMessage{"feishu", std::string(id), {}, text};
    return Json({{QStringLiteral("StatusCode"), 0},
                 {QStringLiteral("StatusMessage"), QStringLiteral("success")},
                 {QStringLiteral("code"), 0},
                 {QStringLiteral("msg"), QStringLiteral("success")}});
}

}  // namespace

std::optional<THttpResponse> ReceivePush(const THttpRequest& request,
                                         const TPushBehaviour& behaviour,
                                         std::optional<TPushMessage>& received) {
    received.reset();
    if (request.method != "POST")
        return std::nullopt;
    const std::string_view path = request.Path();
    if (path == "/push")
        return Bark(request, behaviour, received);
    if (path == "/send")
        return PushPlus(request, behaviour, received);
    if (path == "/cgi-bin/webhook/send")
        return WeCom(request, behaviour, received);
    if (path == "/robot/send")
        return DingTalk(request, behaviour, received);
    constexpr std::string_view kFeishu = "/open-apis/bot/v2/hook/";
    if (StartsWith(path, kFeishu) && IsTopic(path.substr(kFeishu.size())))
        return Feishu(request, path.substr(kFeishu.size()), behaviour, received);
    const std::string_view segment = path.substr(1);
    if (segment.ends_with(".send") && IsTopic(segment.substr(0, segment.size() - 5)))
        return ServerChan(request, segment.substr(0, segment.size() - 5), behaviour, received);
    if (IsTopic(segment))
        return Ntfy(request, segment, behaviour, received);
    return std::nullopt;
}

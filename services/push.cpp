#include "services/push.h"

#include "quote/serviceurl.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QStringList>
#include <QUrl>

#include <array>
#include <cstdio>

namespace {

enum : int {
    kNone = 0,
    kNtfy = 1,
    kBark = 2,
    kServerChan = 3,
    kPushPlus = 4,
    kWeCom = 5,
    kDingTalk = 6,
    kFeishu = 7,
};

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr int kAnswerCap = 300;  // characters of a reply worth showing

struct TServiceInfo {
    const char* Name;
    const char* PublicServer;
    const char* Path;  // a bot's: its path, which also marks a webhook address in "Server"
};

constexpr std::array<TServiceInfo, kPushServiceCount> kServices = {{
    {"不使用", "", ""},
    {"ntfy", "https://ntfy.sh", ""},
    {"Bark", "https://api.day.app", ""},
    {"Server酱", "https://sctapi.ftqq.com", ""},
    {"PushPlus", "https://www.pushplus.plus", ""},
    {"企业微信机器人", "https://qyapi.weixin.qq.com", "/cgi-bin/webhook/send"},
    {"钉钉机器人", "https://oapi.dingtalk.com", "/robot/send"},
    {"飞书机器人", "https://open.feishu.cn", "/open-apis/bot/v2/hook/"},
}};

bool Known(int service) {
    return service > kNone && service < kPushServiceCount;
}

// A JSON string literal; UTF-8 passes as it is.
std::string JsonText(const QString& text) {
    std::string out = "\"";
    for (const char ch : text.toStdString()) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + '"';
}

QString Encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// "http(s)://host[:port][/base]" of a server value; empty for none or a
// scheme other than http(s).
QString BaseOf(const QString& server) {
    QString url = ServiceUrl(server, QStringLiteral("/"));
    if (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString WithQuery(const QString& url, const QString& pair) {
    return url + (url.contains(u'?') ? u'&' : u'?') + pair;
}

// A header value: ASCII as it is, anything else as an RFC 2047 encoded
// word, which ntfy decodes.
std::string HeaderText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    bool ascii = true;
    for (const char c : utf8)
        ascii =
            ascii && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
    if (ascii)
        return utf8.toStdString();
    return "=?UTF-8?B?" + utf8.toBase64().toStdString() + "?=";
}

// What a bot posts: the title on its own line above the text.
QString BotText(const QString& title, const QString& text) {
    return title.isEmpty() ? text : title + u'\n' + text;
}

}  // namespace

QString PushServiceName(int service) {
    return service >= 0 && service < kPushServiceCount ? QString::fromUtf8(kServices[service].Name)
                                                       : QString();
}

QString PushPublicServer(int service) {
    return Known(service) ? QString::fromLatin1(kServices[service].PublicServer) : QString();
}

QString DingTalkSign(qint64 timestampMs, const QString& secret) {
    const QByteArray data = QByteArray::number(timestampMs) + '\n' + secret.toUtf8();
    const QByteArray mac =
        QMessageAuthenticationCode::hash(data, secret.toUtf8(), QCryptographicHash::Sha256);
    return Encoded(QString::fromLatin1(mac.toBase64()));
}

QString FeishuSign(qint64 timestampS, const QString& secret) {
    const QByteArray key = QByteArray::number(timestampS) + '\n' + secret.toUtf8();
    const QByteArray mac =
        QMessageAuthenticationCode::hash(QByteArray(), key, QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toBase64());
}

std::optional<TPushRequest> BuildPushRequest(const TPushSettings& push, const QString& title,
                                             const QString& text, qint64 nowMs) {
    const int service = push.Service;
    if (!Known(service))
        return std::nullopt;
    const TServiceInfo& info = kServices[service];
    const QString server = push.Server.isEmpty() ? PushPublicServer(service) : push.Server;
    const QString base = BaseOf(server);
    if (base.isEmpty())
        return std::nullopt;
    // A bot's whole webhook address may stand in "Server", its key included.
    const QString botPath = QString::fromLatin1(info.Path);
    QString marker = botPath;
    if (marker.endsWith(u'/'))
        marker.chop(1);  // the base has lost its last slash
    const bool webhook = service >= kWeCom && SplitHttpUrl(base).Path.contains(marker);
    const QString& key = push.Key;
    if (key.isEmpty() && !webhook)
        return std::nullopt;

    TPushRequest r;
    r.ContentType = kJson;
    switch (service) {
        case kNtfy:
            r.Url = base + u'/' + Encoded(key);
            r.ContentType = "text/plain; charset=utf-8";
            if (!title.isEmpty())
                r.Headers.emplace_back("Title", HeaderText(title));
            r.Body = text.toStdString();
            break;
        case kBark:
            r.Url = base + QStringLiteral("/push");
            r.Body = "{\"device_key\":" + JsonText(key) + ",\"title\":" + JsonText(title) +
                     ",\"body\":" + JsonText(text) + ",\"group\":\"Tickwell\"}";
            break;
        case kServerChan:
            r.Url = base + u'/' + Encoded(key) + QStringLiteral(".send");
            r.ContentType = "application/x-www-form-urlencoded";
            r.Body = "title=" + QUrl::toPercentEncoding(title).toStdString() +
                     "&desp=" + QUrl::toPercentEncoding(text).toStdString();
            break;
        case kPushPlus:
            r.Url = base + QStringLiteral("/send");
            r.Body = "{\"token\":" + JsonText(key) + ",\"title\":" + JsonText(title) +
                     ",\"content\":" + JsonText(text) + "}";
            break;
        case kWeCom:
        case kDingTalk: {
            r.Url = webhook ? base : base + botPath;
            if (!key.isEmpty())
                r.Url = WithQuery(r.Url, (service == kWeCom ? QStringLiteral("key=")
                                                            : QStringLiteral("access_token=")) +
                                             Encoded(key));
            if (service == kDingTalk && !push.Secret.isEmpty())
                r.Url = WithQuery(r.Url, QStringLiteral("timestamp=%1&sign=%2")
                                             .arg(nowMs)
                                             .arg(DingTalkSign(nowMs, push.Secret)));
            r.Body =
                "{\"msgtype\":\"text\",\"text\":{\"content\":" + JsonText(BotText(title, text)) +
                "}}";
            break;
        }
        case kFeishu: {
            r.Url = webhook ? base : base + botPath;
            if (!key.isEmpty()) {
                if (!r.Url.endsWith(u'/'))
                    r.Url += u'/';
                r.Url += Encoded(key);
            }
            std::string signature;
            if (!push.Secret.isEmpty()) {
                const qint64 seconds = nowMs / 1000;
                signature = "\"timestamp\":\"" + std::to_string(seconds) +
                            "\",\"sign\":" + JsonText(FeishuSign(seconds, push.Secret)) + ",";
            }
            r.Body = "{" + signature + "\"msg_type\":\"text\",\"content\":{\"text\":" +
                     JsonText(BotText(title, text)) + "}}";
            break;
        }
        default:
            return std::nullopt;
    }
    return r;
}

QString WithoutPushSecrets(QString text, const TPushSettings& push) {
    QStringList secrets{push.Key, push.Secret};
    // A bot's whole webhook address in "Server" carries its key: the query's
    // values and a Feishu hook's id.
    const QString path = SplitHttpUrl(push.Server.trimmed()).Path;
    const qsizetype query = path.indexOf(u'?');
    if (query >= 0) {
        // Short values ("debug=1") are no keys, and would blot out digits.
        for (const QString& pair : path.mid(query + 1).split(u'&', Qt::SkipEmptyParts)) {
            if (const QString value = pair.section(u'=', 1); value.size() >= 6)
                secrets.append(value);
        }
    }
    const QString hook = QStringLiteral("/hook/");
    if (const qsizetype at = path.indexOf(hook); at >= 0)
        secrets.append(path.mid(at + hook.size()).section(u'?', 0, 0).section(u'/', 0, 0));
    for (const QString& secret : secrets) {
        if (secret.isEmpty())
            continue;
        text.replace(secret, QStringLiteral("***"));
        text.replace(Encoded(secret), QStringLiteral("***"));
    }
    return text;
}

TPushResult JudgePushReply(const TPushSettings& push, int status, const std::string& reply,
                           const QString& errorText) {
    TPushResult result;
    // Blotted before it is cut, so no piece of a key is left at the cut.
    QString answer = WithoutPushSecrets(QString::fromUtf8(reply).trimmed(), push);
    if (answer.size() > kAnswerCap)
        answer = answer.left(kAnswerCap) + QStringLiteral("…");
    if (!errorText.isEmpty()) {
        result.Answer = WithoutPushSecrets(errorText, push);
        return result;
    }
    if (status < 200 || status > 299) {
        result.Answer = QStringLiteral("HTTP %1").arg(status);
        if (!answer.isEmpty())
            result.Answer += u' ' + answer;
        return result;
    }
    result.Answer = answer.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : answer;
    if (push.Service == kNtfy) {
        result.Ok = true;
        return result;
    }
    // The JSON services answer 200 also when they refuse: their own code
    // tells.
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
    const char* codeName = "code";
    int success = 0;
    switch (push.Service) {
        case kBark:
        case kPushPlus:
            success = 200;
            break;
        case kWeCom:
        case kDingTalk:
            codeName = "errcode";
            break;
        default:
            break;
    }
    QJsonValue code = json.value(QLatin1String(codeName));
    if (push.Service == kFeishu && code.isUndefined())
        code = json.value(QLatin1String("StatusCode"));  // the older form of its answer
    result.Ok = code.isDouble() && code.toInt() == success;
    return result;
}

TPushResult SendPush(const TServiceSetup& setup, const TPushSettings& push, const QString& title,
                     const QString& text, const std::atomic<bool>* abort, qint64 nowMs) {
    const std::optional<TPushRequest> request = BuildPushRequest(
        push, title, text, nowMs > 0 ? nowMs : QDateTime::currentMSecsSinceEpoch());
    if (!request) {
        TPushResult r;
        r.Answer = Known(push.Service) ? QStringLiteral("推送设置不完整：请填写服务地址和密钥。")
                                       : QStringLiteral("没有选择推送服务。");
        return r;
    }
    THttpOptions options = setup.RequestOptions(abort);
    options.ContentType = request->ContentType;
    options.Headers = request->Headers;
    options.MaxBodyBytes = 64u << 10;  // a short answer is all a service sends
    std::string reply;
    QString error;
    int status = 0;
    HttpPost(request->Url, request->Body, setup.ProxyAccess, reply, setup.Proxy, options, error,
             status);
    return JudgePushReply(push, status, reply, error);
}

TPushThread::TPushThread(TServiceSetup setup, TPushSettings push, QString title, QString text,
                         TDone done)
    : setup_(std::move(setup)),
      push_(std::move(push)),
      title_(std::move(title)),
      text_(std::move(text)),
      done_(std::move(done)),
      thread_([this](const std::atomic<bool>& abort) {
          const TPushResult result = SendPush(setup_, push_, title_, text_, &abort);
          if (!abort && done_)
              done_(result);
      }) {}

#pragma once

#include "quote/servicesetup.h"
#include "quote/workerthread.h"
#include "store/settings.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Alerts pushed to the phone through one of the push services of
// TPushSettings::Service.

// The service's name as the options page lists it.
QString PushServiceName(int service);
// Where the service is reached when "Server" is empty; empty for none.
QString PushPublicServer(int service);

// One request as it goes out: always a POST.
struct TPushRequest {
    QString Url;
    std::string ContentType;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;  // UTF-8
};

// The request that pushes `title` and `text` with these settings;
// `nowMs` (milliseconds since the epoch) times a bot's signature. None when
// no service is chosen or the key it needs is missing.
std::optional<TPushRequest> BuildPushRequest(const TPushSettings& push, const QString& title,
                                             const QString& text, qint64 nowMs);

// The DingTalk bot's signature, URL-encoded: HMAC-SHA256 keyed with the
// secret over the timestamp (ms), a line feed and the secret, in base64.
QString DingTalkSign(qint64 timestampMs, const QString& secret);
// The Feishu bot's signature: HMAC-SHA256 keyed with the timestamp (s), a
// line feed and the secret, over nothing, in base64.
QString FeishuSign(qint64 timestampS, const QString& secret);

// How a push went. Answer is the service's reply or why none came, fit to
// be shown: never with the key or the secret in it.
struct TPushResult {
    bool Ok = false;
    QString Answer;
};

// Judges a service's answer: the status and, for the services that answer
// in JSON, their own result code.
TPushResult JudgePushReply(const TPushSettings& push, int status, const std::string& reply,
                           const QString& errorText);

// `text` with every trace of the key and the secret blotted out.
QString WithoutPushSecrets(QString text, const TPushSettings& push);

// Sends one push with the proxy and time-outs of `setup`. Blocks for the
// request; the abort flag, when given, breaks it off. `nowMs` times a
// bot's signature; 0: the clock's time.
TPushResult SendPush(const TServiceSetup& setup, const TPushSettings& push, const QString& title,
                     const QString& text, const std::atomic<bool>* abort = nullptr,
                     qint64 nowMs = 0);

// One push in the background. `done` runs on the worker's thread with the
// result, unless the work was aborted.
class TPushThread final : public TBackgroundWork {
public:
    using TDone = std::function<void(const TPushResult&)>;
    TPushThread(TServiceSetup setup, TPushSettings push, QString title, QString text, TDone done);
    void Abort() override { thread_.Abort(); }
    bool Finished() const override { return thread_.Finished(); }
    void Join() override { thread_.Join(); }

private:
    const TServiceSetup setup_;
    const TPushSettings push_;
    const QString title_;
    const QString text_;
    const TDone done_;
    TWorkerThread thread_;  // last: runs once the rest exists
};

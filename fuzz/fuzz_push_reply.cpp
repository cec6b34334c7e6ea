// A push service's answer, as each of the seven services' judge reads it:
// never a key or a secret in what the user is shown, never a long text,
// never a success from an error status or from bytes that are no JSON.
#include "services/push.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    TPushSettings push;
    push.Key = QStringLiteral("KEY-abcdef");
    push.Secret = QStringLiteral("SEC-xyz123");
    const bool json = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).isObject();
    for (int service = 1; service < kPushServiceCount; ++service) {
        push.Service = service;
        for (const int status : {200, 500}) {
            const TPushResult r = JudgePushReply(push, status, reply, QString());
            if (r.Answer.contains(push.Key) || r.Answer.contains(push.Secret))
                std::abort();
            if (r.Answer.size() > 320 || r.Answer.isEmpty())
                std::abort();
            if (r.Ok && (status != 200 || (service != 1 && !json)))
                std::abort();
            if (service == 1 && status == 200 && !r.Ok)
                std::abort();
        }
    }
    return 0;
}

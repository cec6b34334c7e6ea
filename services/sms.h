#pragma once

#include "quote/servicesetup.h"
#include "quote/workerthread.h"

#include <QString>

#include <string>

// The gateway form: "username=…&password=…&sendto=…&message=…", each value
// as GBK bytes with every byte but ASCII letters, digits and "-_.~" written
// as %XX, so no value can add or change a field.
std::string SmsFormBody(const QString& user, const QString& password, const QString& destination,
                        const QString& message);

// Posts one text message to the SMS gateway of `setup` and returns the
// gateway's reply (UTF-8), empty when it could not be reached or no gateway
// is set. Blocks for the request; never shows anything. The abort flag, when
// given, breaks the request off.
QString SendSms(const TServiceSetup& setup, const QString& user, const QString& password,
                const QString& destination, const QString& message,
                const std::atomic<bool>* abort = nullptr);

// One alert sent to the user's own phone in the background. The reply is
// not looked at; failures end the run silently.
class TSMSThread final : public TBackgroundWork {
public:
    TSMSThread(TServiceSetup setup, QString phoneNumber, QString password, QString text);
    void Abort() override { thread_.Abort(); }
    bool Finished() const override { return thread_.Finished(); }
    void Join() override { thread_.Join(); }

private:
    const TServiceSetup setup_;
    const QString phoneNumber_;
    const QString password_;
    const QString text_;
    TWorkerThread thread_;  // last: runs once the texts exist
};

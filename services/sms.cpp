#include "services/sms.h"

#include "quote/gbk.h"
#include "quote/serviceurl.h"

namespace {

constexpr const char* kSmsPath = "/fetion.php";

void AppendEncoded(std::string& body, const QString& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : EncodeGbk(value.toStdString())) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            body += static_cast<char>(c);
        } else {
            body += '%';
            body += kHex[c >> 4];
            body += kHex[c & 0xF];
        }
    }
}

}  // namespace

std::string SmsFormBody(const QString& user, const QString& password, const QString& destination,
                        const QString& message) {
    std::string body = "username=";
    AppendEncoded(body, user);
    body += "&password=";
    AppendEncoded(body, password);
    body += "&sendto=";
    AppendEncoded(body, destination);
    body += "&message=";
    AppendEncoded(body, message);
    return body;
}

QString SendSms(const TServiceSetup& setup, const QString& user, const QString& password,
                const QString& destination, const QString& message,
                const std::atomic<bool>* abort) {
    const QString url = ServiceUrl(setup.Hosts.SMS, QString::fromLatin1(kSmsPath));
    if (url.isEmpty())
        return {};
    std::string reply;
    HttpPost(url, SmsFormBody(user, password, destination, message), setup.ProxyAccess, reply,
             setup.Proxy, setup.RequestOptions(abort));
    return QString::fromUtf8(reply);
}

TSMSThread::TSMSThread(TServiceSetup setup, QString phoneNumber, QString password, QString text)
    : setup_(std::move(setup)),
      phoneNumber_(std::move(phoneNumber)),
      password_(std::move(password)),
      text_(std::move(text)),
      thread_([this](const std::atomic<bool>& abort) {
          SendSms(setup_, phoneNumber_, password_, phoneNumber_, text_, &abort);
      }) {}

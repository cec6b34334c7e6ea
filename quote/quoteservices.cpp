#include "quote/quoteservices.h"

#include "quote/defines.h"
#include "quote/serviceurl.h"
#include "store/sqliteinifile.h"

#include <algorithm>
#include <utility>

std::string QuoteListUrl(const QString& quoteHost) {
    return ServiceUrl(quoteHost, QLatin1String(kQuoteListPath)).toStdString();
}

int QuoteListDeadlineMs(int intervalMs) {
    return std::clamp(intervalMs * 3 / 4, 750, 30000);
}

TQuoteServices MakeQuoteServices(const QString& quoteHost, const QString& settingsPath,
                                 int proxyAccess, TmoxProxy proxy, const std::atomic<bool>* abort,
                                 int deadlineMs) {
    TQuoteServices services;
    services.QuoteListUrl = QuoteListUrl(quoteHost);
    THttpOptions options;
    options.Referer = QString::fromLatin1(kFinanceReferer);
    options.Abort = abort;
    options.MaxBodyBytes = kQuoteReplyCap;
    options.DeadlineMs = deadlineMs;
    services.Get = [proxyAccess, proxy = std::move(proxy), options](
                       const std::string& url, std::string& reply, QString& error) {
        HttpGetText(QString::fromStdString(url), reply, proxyAccess, error, proxy, options);
    };
    services.Save = [settingsPath](const std::string& code, const char* key,
                                   const std::string& value) {
        TSQLiteIniFile store(settingsPath);
        store.SetOptionName(QStringLiteral("Stocks"));
        store.WriteString(QString::fromStdString(code), QString::fromLatin1(key),
                          QString::fromStdString(value));
    };
    return services;
}

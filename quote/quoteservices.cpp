#include "quote/quoteservices.h"

#include "quote/defines.h"
#include "quote/serviceurl.h"
#include "store/sqliteinifile.h"

#include <algorithm>

std::string QuoteListUrl(const QString& quoteHost) {
    return ServiceUrl(quoteHost, QLatin1String(kQuoteListPath)).toStdString();
}

std::string TencentListUrl(const QString& host) {
    return ServiceUrl(host, QStringLiteral("/q=")).toStdString();
}

int QuoteListDeadlineMs(int intervalMs) {
    return std::clamp(intervalMs * 3 / 4, 750, 30000);
}

TQuoteServices MakeQuoteServices(const TServiceSetup& setup, const std::atomic<bool>* abort) {
    TQuoteServices services;
    services.QuoteListUrl = QuoteListUrl(setup.Hosts.Quote);
    services.TencentListUrl = TencentListUrl(setup.Hosts.QuoteTencent);
    services.Policy = setup.QuoteSources;
    if (services.QuoteListUrl.empty() && services.TencentListUrl.empty()) {
        // No quote host: the refresh runs and stays quiet.
        services.Get = [](const std::string&, std::string&, QString& error) {
            error = QStringLiteral("no quote service");
        };
        services.Save = [](const std::string&, const char*, const std::string&) {};
        return services;
    }
    // Each service with the referrer of its own site.
    auto optionsFor = [&](TReferer referer) {
        THttpOptions options = setup.RequestOptions(abort, referer);
        options.MaxBodyBytes = kQuoteReplyCap;
        options.DeadlineMs = setup.QuoteListDeadlineMs;
        return options;
    };
    services.Get = [proxyAccess = setup.ProxyAccess, proxy = setup.Proxy,
                    first = optionsFor(TReferer::Finance), tencent = optionsFor(TReferer::Tencent),
                    tencentUrl = services.TencentListUrl](const std::string& url,
                                                          std::string& reply, QString& error) {
        // A service without its host leaves nothing to ask.
        if (url.find("://") == std::string::npos) {
            error = QStringLiteral("no quote service");
            return;
        }
        const bool toTencent = !tencentUrl.empty() && url.rfind(tencentUrl, 0) == 0;
        int status = 0;
        HttpGetText(QString::fromStdString(url), reply, proxyAccess, error, proxy,
                    toTencent ? tencent : first, status);
        if (error.isEmpty() && status >= 400)
            error = QStringLiteral("HTTP %1").arg(status);
    };
    services.Save = [settingsPath = setup.SettingsPath](const std::string& code, const char* key,
                                                        const std::string& value) {
        TSQLiteIniFile store(settingsPath);
        store.SetOptionName(QStringLiteral("Stocks"));
        store.WriteString(QString::fromStdString(code), QString::fromLatin1(key),
                          QString::fromStdString(value));
    };
    return services;
}

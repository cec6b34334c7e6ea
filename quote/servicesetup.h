#pragma once

#include "quote/defines.h"
#include "quote/moxhttp.h"
#include "store/settings.h"
#include "store/settingspaths.h"

#include <QString>

#include <atomic>
#include <memory>

class TQuoteSourcePolicy;

// Which site's pages a service expects its requests to come from.
enum class TReferer {
    None,
    Finance,  // the first quote service's finance site (kFinanceReferer)
    Tencent,  // Tencent's stock pages (kTencentReferer)
};

// How to reach the remote services: their hosts, the proxy, the referrer
// the finance pages' services expect, and where the program keeps its
// files. Every worker is handed a copy when it starts, so a settings
// reload never changes a run halfway.
struct TServiceSetup {
    THostSettings Hosts;
    int ProxyAccess = 0;
    TmoxProxy Proxy;
    QString Referer = QString::fromLatin1(kFinanceReferer);
    QString UserAgent;     // the setting "UserAgent"; empty: the built-in one
    QString SettingsPath;  // the store file
    QString DataDir;       // ends with '/'
    QString TempDir;       // ends with '/'
    // How long one quote-list request may take: less than the refresh
    // interval (3 s unless the settings say otherwise).
    int QuoteListDeadlineMs = 2250;
    // Refresh round the clock ("PollAlways"); off: only while a watched
    // market is in session.
    bool PollAlways = true;
    int QuoteSource = 0;  // the setting "QuoteSource"
    // Shared by every refresh; none: the first quote service only.
    std::shared_ptr<TQuoteSourcePolicy> QuoteSources;

    // Request options for one transfer, with the User-Agent in force and
    // the referrer the service expects.
    THttpOptions RequestOptions(const std::atomic<bool>* abort, TReferer referer) const {
        THttpOptions options;
        options.Abort = abort;
        options.UserAgent = UserAgent;
        if (referer == TReferer::Finance)
            options.Referer = Referer;
        else if (referer == TReferer::Tencent)
            options.Referer = QString::fromLatin1(kTencentReferer);
        return options;
    }
    // `referer`: the finance site's, for the services that refuse a request
    // without its pages behind it.
    THttpOptions RequestOptions(const std::atomic<bool>* abort, bool referer = false) const {
        return RequestOptions(abort, referer ? TReferer::Finance : TReferer::None);
    }
};

// The setup of the settings in force, for the store and folders of `paths`.
TServiceSetup MakeServiceSetup(const TSettings& settings, const TSettingsPaths& paths);

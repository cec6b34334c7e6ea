#include "quote/servicesetup.h"

#include "quote/quoteservices.h"

TServiceSetup MakeServiceSetup(const TSettings& settings, const TSettingsPaths& paths) {
    TServiceSetup setup;
    setup.Hosts = settings.Hosts;
    setup.ProxyAccess = settings.Net.ProxyAccess;
    setup.Proxy = settings.Net.Proxy;
    setup.SettingsPath = paths.SettingsPath;
    setup.DataDir = paths.DataDir;
    setup.TempDir = paths.TempDir;
    setup.PollAlways = settings.Other.PollAlways;
    setup.QuoteListDeadlineMs = QuoteListDeadlineMs(settings.TimerIntervalMs());
    setup.QuoteSource = settings.Other.QuoteSource;
    setup.UserAgent = settings.Other.UserAgent;
    return setup;
}

// tickwell-hosts PROGRAM URL
//
// Points every service host in the settings store of the Tickwell program
// at PROGRAM to one base URL (the simulated market, for a demo or a test).
// A store that does not exist yet is made with its first-run contents
// first, exactly as the program would make it. The simulated market keeps
// a clock of its own, so the program is set to refresh whatever the time
// of day ("Other"/"PollAlways").

#include "store/firstrun.h"
#include "store/settings.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tickwell"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: tickwell-hosts PROGRAM URL\n");
        return 2;
    }
    const QString base = args.at(2);
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
        url.host().isEmpty()) {
        std::fprintf(stderr, "tickwell-hosts: not an http address: %s\n", qPrintable(base));
        return 2;
    }
    try {
        const TSettingsPaths paths = ResolveSettingsPaths(args.at(1));
        PrepareFolders(paths);
        PrepareSettingsStore(paths);
        TSQLiteIniFile ini(paths.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kOptionTable));
        TStoreTransaction transaction(ini);
        for (const char* key : {"Quote", "QuoteTencent", "Chart", "Minute", "MinuteQuery", "Rank",
                                "Lookup", "Search", "Update", "SMS"})
            ini.WriteString(QStringLiteral("Hosts"), QString::fromLatin1(key), base);
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("PollAlways"), QStringLiteral("1"));
        transaction.Commit();
        std::printf("%s\n", qPrintable(paths.SettingsPath));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tickwell-hosts: %s\n", e.what());
        return 1;
    }
    return 0;
}

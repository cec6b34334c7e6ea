// tickwell-check-live [--timeout MS] [--host URL]
//
// One request to each remote service Tickwell uses with its default hosts
// (or every one at URL, such as the simulated market), each reply read by
// Tickwell's own reader for it, and a table of what answered. Exit status
// 0 when every service answered, 1 when one did not, 2 for a bad command.

#include "tools/checklive/livecheck.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    int timeoutMs = 5000;
    THostSettings hosts;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        bool ok = i + 1 < args.size();
        if (arg == u"--timeout" && ok) {
            timeoutMs = args.at(++i).toInt(&ok);
            ok = ok && timeoutMs >= 100 && timeoutMs <= 60000;
        } else if (arg == u"--host" && ok) {
            const QString host = args.at(++i);
            for (QString* h : {&hosts.Quote, &hosts.QuoteTencent, &hosts.Rank, &hosts.Chart,
                               &hosts.MinuteQuery, &hosts.Minute, &hosts.Search})
                *h = host;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr,
                         "usage: tickwell-check-live [--timeout MS (100-60000)] [--host URL]\n");
            return 2;
        }
    }
    const std::vector<TLiveCheck> checks = RunLiveChecks(hosts, timeoutMs);
    std::fputs(LiveCheckTable(checks).toUtf8().constData(), stdout);
    int failed = 0;
    for (const TLiveCheck& c : checks)
        failed += !c.Answered;
    if (failed == static_cast<int>(checks.size()))
        std::printf("No service answered: is this machine on the internet?\n");
    else if (failed)
        std::printf("%d of %zu services did not answer.\n", failed, checks.size());
    else
        std::printf("Every service answered.\n");
    return failed ? 1 : 0;
}

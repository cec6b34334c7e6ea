#include "services/getzsthread.h"

#include "quote/defines.h"
#include "quote/serviceurl.h"
#include "store/sqliteinifile.h"

#include <exception>

bool ImportIndexCatalogue(const TServiceSetup& setup, const std::atomic<bool>* abort) {
    const QString url = ServiceUrl(setup.Hosts.Update, QString::fromLatin1(kIndexCataloguePath));
    if (url.isEmpty() || setup.SettingsPath.isEmpty())
        return false;
    const QString file = setup.DataDir + QStringLiteral("zs.txt");
    QString error;
    THttpOptions options;
    options.Abort = abort;
    HttpGetFile(url, file, setup.ProxyAccess, error, setup.Proxy, options);
    if (!error.isEmpty() || (abort && *abort))
        return false;
    try {
        // Emptying and refilling run in one transaction: other connections
        // see the old catalogue or the new one, never a part.
        ImportIniFile(file, setup.SettingsPath, QString::fromLatin1(kIndexTable), true);
        return true;
    } catch (const std::exception&) {
        return false;  // what was written before the failure stays; nothing is shown
    }
}

TGetZSThread::TGetZSThread(TServiceSetup setup)
    : setup_(std::move(setup)),
      thread_([this](const std::atomic<bool>& abort) { ImportIndexCatalogue(setup_, &abort); }) {}

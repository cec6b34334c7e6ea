#include "services/getzsthread.h"

#include "quote/defines.h"
#include "quote/serviceurl.h"
#include "store/inireader.h"
#include "store/sqliteinifile.h"

#include <algorithm>

#include <exception>

bool ImportIndexCatalogue(const TServiceSetup& setup, const std::atomic<bool>* abort) {
    const QString url = ServiceUrl(setup.Hosts.Update, QString::fromLatin1(kIndexCataloguePath));
    if (url.isEmpty() || setup.SettingsPath.isEmpty())
        return false;
    const QString file = setup.DataDir + QStringLiteral("zs.txt");
    QString error;
    const THttpOptions options = setup.RequestOptions(abort);
    HttpGetFile(url, file, setup.ProxyAccess, error, setup.Proxy, options);
    if (!error.isEmpty() || (abort && *abort))
        return false;
    try {
        const QList<TIniSection> sections = ReadIniFile(file);
        // An error page reads as text without sections: it is no catalogue
        // and must not empty the one the user has.
        if (std::none_of(sections.begin(), sections.end(),
                         [](const TIniSection& s) { return !s.Entries.isEmpty(); }))
            return false;
        // Emptying and refilling run in one transaction: other connections
        // see the old catalogue or the new one, never a part.
        TSQLiteIniFile ini(setup.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kIndexTable));
        TStoreTransaction transaction(ini);
        ini.ClearTable(QString::fromLatin1(kIndexTable));
        for (const TIniSection& section : sections)
            for (const TIniEntry& entry : section.Entries)
                ini.WriteString(section.Name, entry.Key, entry.Value);
        transaction.Commit();
        return true;
    } catch (const std::exception&) {
        return false;  // nothing is shown
    }
}

TGetZSThread::TGetZSThread(TServiceSetup setup)
    : setup_(std::move(setup)),
      thread_([this](const std::atomic<bool>& abort) { ImportIndexCatalogue(setup_, &abort); }) {}

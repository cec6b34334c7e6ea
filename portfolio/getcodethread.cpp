#include "portfolio/getcodethread.h"

#include "portfolio/stockcatalogue.h"
#include "quote/defines.h"
#include "quote/serviceurl.h"

#include <QFile>

#include <utility>

TGetCodeThread::TGetCodeThread(TStockCatalogue& catalogue, TServiceSetup setup)
    : catalogue_(catalogue),
      setup_(std::move(setup)),
      thread_([this](const std::atomic<bool>& abort) { Execute(abort); }) {}

void TGetCodeThread::Execute(const std::atomic<bool>& abort) {
    try {
        catalogue_.Clear();
        const QString url = ServiceUrl(setup_.Hosts.Lookup, QString::fromLatin1(kLookupPath));
        if (!url.isEmpty()) {
            const QString path = setup_.DataDir + QString::fromLatin1(kCatalogueFileName);
            QString error;
            HttpGetFile(url, path, setup_.ProxyAccess, error, setup_.Proxy,
                        setup_.RequestOptions(&abort));
            QFile file(path);
            if (error.isEmpty() && file.open(QIODevice::ReadOnly))
                catalogue_.Publish(ParseCatalogueText(QString::fromUtf8(file.readAll())));
        }
    } catch (...) {
        // The catalogue stays empty for this run.
    }
}

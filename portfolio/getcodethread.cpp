#include "portfolio/getcodethread.h"

#include "portfolio/stockcatalogue.h"
#include "quote/defines.h"

#include <QFile>

#include <utility>

TGetCodeThread::TGetCodeThread(TStockCatalogue& catalogue, TServiceAccess service, QString filePath)
    : catalogue_(catalogue), service_(std::move(service)), filePath_(std::move(filePath)) {
    thread_ = std::thread([this] { Execute(); });
}

TGetCodeThread::~TGetCodeThread() {
    abort_.store(true);
    Join();
}

void TGetCodeThread::Join() {
    if (thread_.joinable())
        thread_.join();
}

void TGetCodeThread::Execute() {
    try {
        catalogue_.Clear();
        const QString url = ServiceUrl(service_.Host, QString::fromLatin1(kLookupPath));
        if (!url.isEmpty()) {
            QString error;
            THttpOptions options;
            options.Abort = &abort_;
            HttpGetFile(url, filePath_, service_.ProxyAccess, error, service_.Proxy, options);
            QFile file(filePath_);
            if (error.isEmpty() && file.open(QIODevice::ReadOnly))
                catalogue_.Publish(ParseCatalogueText(QString::fromUtf8(file.readAll())));
        }
    } catch (...) {
        // The catalogue stays empty for this run.
    }
    finished_.store(true);
}

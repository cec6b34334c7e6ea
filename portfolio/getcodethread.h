#pragma once

#include "quote/serviceurl.h"

#include <QString>

#include <atomic>
#include <thread>

class TStockCatalogue;

// Downloads the lookup service's catalogue into a file ("code.xml" in the
// data folder), reads it as UTF-8 and publishes its entries to the
// catalogue in one step. Started by the constructor; the destructor aborts
// a transfer in flight and joins. Any failure leaves the catalogue empty.
class TGetCodeThread final {
public:
    TGetCodeThread(TStockCatalogue& catalogue, TServiceAccess service, QString filePath);
    ~TGetCodeThread();
    TGetCodeThread(const TGetCodeThread&) = delete;
    TGetCodeThread& operator=(const TGetCodeThread&) = delete;

    bool Finished() const { return finished_.load(); }
    void Join();

private:
    void Execute();

    TStockCatalogue& catalogue_;
    const TServiceAccess service_;
    const QString filePath_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;  // last: starts once everything above exists
};

// The catalogue file's name in the data folder.
inline constexpr const char* kCatalogueFileName = "code.xml";

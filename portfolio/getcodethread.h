#pragma once

#include "quote/servicesetup.h"
#include "quote/workerthread.h"

#include <QString>

#include <atomic>

class TStockCatalogue;

// Downloads the lookup service's catalogue into the data folder's
// "code.xml", reads it as UTF-8 and publishes its entries to the catalogue
// in one step. Started by the constructor; destroying it aborts a transfer
// in flight and joins. Any failure leaves the catalogue empty.
class TGetCodeThread final : public TBackgroundWork {
public:
    TGetCodeThread(TStockCatalogue& catalogue, TServiceSetup setup);
    void Abort() override { thread_.Abort(); }
    bool Finished() const override { return thread_.Finished(); }
    void Join() override { thread_.Join(); }

private:
    void Execute(const std::atomic<bool>& abort);

    TStockCatalogue& catalogue_;
    const TServiceSetup setup_;
    TWorkerThread thread_;  // last: starts once everything above exists
};

// The catalogue file's name in the data folder.
inline constexpr const char* kCatalogueFileName = "code.xml";

#pragma once

#include "quote/servicesetup.h"
#include "quote/workerthread.h"
#include "store/settings.h"

#include <atomic>

// Downloads the index catalogue into DataDir + "zs.txt" and, when the
// download succeeded, replaces table "zs" of the store with its entries in
// one transaction. A failed or broken-off download leaves the table as it
// was. Never throws; true when the table was replaced.
bool ImportIndexCatalogue(const TServiceSetup& setup, const std::atomic<bool>* abort = nullptr);

// The catalogue import once per program start, in the background.
class TGetZSThread final : public TBackgroundWork {
public:
    explicit TGetZSThread(TServiceSetup setup);
    void Abort() override { thread_.Abort(); }
    bool Finished() const override { return thread_.Finished(); }
    void Join() override { thread_.Join(); }

private:
    const TServiceSetup setup_;
    TWorkerThread thread_;  // last
};

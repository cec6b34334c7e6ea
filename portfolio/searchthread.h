#pragma once

#include "portfolio/lookupreply.h"
#include "quote/servicesetup.h"
#include "quote/workerthread.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

// The live lookup service's answer to one key.
struct TLookupAnswer {
    // False when no answer came: no host, no connection, an error status,
    // an empty body. A reply that is no hint statement is an answer that
    // found nothing.
    bool Answered = false;
    std::vector<TLookupEntry> Entries;
};

// Gets the answer once, on whichever thread the lookup ran.
using TLookupDone = std::function<void(TLookupAnswer answer)>;
// Starts one lookup in the background and returns at once.
using TLookupStarter = std::function<void(const QString& key, TLookupDone done)>;

// How long one lookup may take: an answer later than this is of no use
// to somebody typing.
inline constexpr int kLookupDeadlineMs = 5000;

// Asks the service of "Hosts"/"Search" (blocking) for `key`.
TLookupAnswer AskLookupService(const TServiceSetup& setup, const QString& key,
                               const std::atomic<bool>* abort = nullptr);

// One lookup on a thread of its own, started by the constructor. `done`
// gets the answer unless the lookup was aborted; destroying the worker
// aborts and joins.
class TSearchThread final : public TBackgroundWork {
public:
    TSearchThread(TServiceSetup setup, QString key, TLookupDone done);
    void Abort() override { thread_.Abort(); }
    bool Finished() const override { return thread_.Finished(); }
    void Join() override { thread_.Join(); }

private:
    const TServiceSetup setup_;
    const QString key_;
    const TLookupDone done_;
    TWorkerThread thread_;  // last: starts once everything above exists
};

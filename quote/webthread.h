#pragma once

#include "quote/getwebdata.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TRecordLists;

// The code lists of one refresh; each takes the list lock itself.
// Stocks: "hk" before a 5-character code, a 6-character code without "hk"
// asked as both "sz" and "sh", other codes as they stand; every code of
// 5 to 8 characters ends with ",", any other length gets no comma.
std::string BuildStockCodes(const TRecordLists& lists);
// Indices: every index record's Code followed by ",".
std::string BuildIndexCodes(const TRecordLists& lists);

// One refresh on a thread of its own, started by the constructor: builds the
// code lists, runs TGetWebData::GetData into the records, then hands its
// completion notice to `notify` and waits until Release() or Abandon().
//
// Abandon() gives the run up for good: the transfer in flight is aborted,
// no pass that has not yet taken the list lock writes anything, no notice is
// sent after it, and the wait ends. The owner joins the thread by
// destroying the object, after Abandon() or once Finished().
class TWebThread final {
public:
    using Notify = std::function<void(uint64_t generation)>;
    // Services for one run; `abort` lives as long as the run and becomes true
    // when the run is given up.
    using ServicesFactory = std::function<TQuoteServices(const std::atomic<bool>& abort)>;

    TWebThread(TRecordLists& lists, const ServicesFactory& makeServices, uint64_t generation,
               Notify notify);
    // Abandons a run that is still going, then joins it.
    ~TWebThread();
    TWebThread(const TWebThread&) = delete;
    TWebThread& operator=(const TWebThread&) = delete;

    uint64_t Generation() const { return generation_; }
    // The notice was handled: the run may end.
    void Release();
    void Abandon();
    bool Abandoned() const { return abandoned_.load(); }
    // Notice handed over, waiting for Release().
    bool AwaitingRelease() const { return state_.load() == State::Waiting; }
    bool Finished() const { return state_.load() == State::Finished; }

private:
    enum class State { Running, Waiting, Finished };

    void Execute();
    void NotifyAndWait();

    TRecordLists& lists_;
    const uint64_t generation_;
    const Notify notify_;
    std::atomic<bool> abandoned_{false};  // also the transfer's abort flag
    TQuoteServices services_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool releasedFlag_ = false;
    std::atomic<State> state_{State::Running};
    std::thread thread_;  // last: starts once everything above exists
};

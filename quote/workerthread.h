#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A piece of background work that can be told to stop and is joined when
// it is destroyed. The owner keeps it until it finished or the program ends.
class TBackgroundWork {
public:
    virtual ~TBackgroundWork() = default;
    // Asks the run to end soon: a transfer in flight breaks off and no
    // further result is handed over.
    virtual void Abort() = 0;
    virtual bool Finished() const = 0;
    // Waits for the run to end by itself.
    virtual void Join() = 0;
};

// The thread of a one-shot worker: runs `body` once with the abort flag.
// Declare it as the last member of its worker, so it is joined before the
// worker's other members go.
class TWorkerThread final {
public:
    explicit TWorkerThread(std::function<void(const std::atomic<bool>& abort)> body);
    ~TWorkerThread();  // aborts and joins
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    void Abort() { abort_ = true; }
    bool Aborted() const { return abort_.load(); }
    bool Finished() const { return finished_.load(); }
    const std::atomic<bool>& AbortFlag() const { return abort_; }
    void Join();

private:
    std::atomic<bool> abort_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// Background works of one owner. Finished ones are dropped whenever a new
// one comes; StopAll() aborts and joins the rest, which the owner does
// before it frees what they use.
class TWorkerSet final {
public:
    ~TWorkerSet() { StopAll(); }
    void Add(std::unique_ptr<TBackgroundWork> work);
    // Waits for every work added so far to end by itself, then drops it.
    void WaitAll();
    void StopAll();
    int Running() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<TBackgroundWork>> works_;
};

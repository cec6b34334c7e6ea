#include "quote/workerthread.h"

#include <algorithm>
#include <utility>

TWorkerThread::TWorkerThread(std::function<void(const std::atomic<bool>&)> body)
    : thread_([this, body = std::move(body)] {
          body(abort_);
          finished_ = true;
      }) {}

TWorkerThread::~TWorkerThread() {
    Abort();
    Join();
}

void TWorkerThread::Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TWorkerSet::Add(std::unique_ptr<TBackgroundWork> work) {
    std::vector<std::unique_ptr<TBackgroundWork>> done;
    {
        std::lock_guard lock(mutex_);
        const auto finished = std::stable_partition(works_.begin(), works_.end(),
                                                    [](const auto& w) { return !w->Finished(); });
        std::move(finished, works_.end(), std::back_inserter(done));
        works_.erase(finished, works_.end());
        works_.push_back(std::move(work));
    }
    // Joined outside the lock; each has already ended.
}

void TWorkerSet::WaitAll() {
    std::vector<std::unique_ptr<TBackgroundWork>> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(works_);
    }
    for (auto& w : all)
        w->Join();
}

void TWorkerSet::StopAll() {
    std::vector<std::unique_ptr<TBackgroundWork>> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(works_);
    }
    for (auto& w : all)
        w->Abort();
    all.clear();  // joins each
}

int TWorkerSet::Running() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(works_.begin(), works_.end(), [](const auto& w) { return !w->Finished(); }));
}

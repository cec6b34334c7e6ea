#include "quote/refreshcycle.h"

#include "quote/clock.h"
#include "quote/pollschedule.h"

#include <algorithm>
#include <utility>

TRefreshCycle::TRefreshCycle(TRecordLists& lists, TWebThread::ServicesFactory makeServices,
                             QObject* parent)
    : QObject(parent),
      lists_(lists),
      makeServices_(std::move(makeServices)),
      ticks_(&Clock::TickCount) {}

TRefreshCycle::~TRefreshCycle() {
    Shutdown();
}

void TRefreshCycle::SetQuotesReadyHandler(std::function<void()> handler) {
    quotesReady_ = std::move(handler);
}

void TRefreshCycle::SetServicesFactory(TWebThread::ServicesFactory makeServices) {
    makeServices_ = std::move(makeServices);
}

void TRefreshCycle::SetWatchdogLimit(uint32_t ms) {
    watchdogMs_ = ms;
}

void TRefreshCycle::SetTickSource(std::function<uint32_t()> ticks) {
    ticks_ = ticks ? std::move(ticks) : std::function<uint32_t()>(&Clock::TickCount);
}

void TRefreshCycle::SetSchedule(std::unique_ptr<TPollSchedule> schedule) {
    schedule_ = std::move(schedule);
}

void TRefreshCycle::TimerTimer() {
    if (shutDown_)
        return;
    ReapFinished();
    if (refreshIdle_) {
        if (schedule_) {
            schedule_->SetMarkets(WatchedMarkets(lists_));
            if (!schedule_->Due())
                return;
        }
        StartWorker();
        return;
    }
    // Unsigned difference: right across the counter's wrap-around.
    const uint32_t elapsed = ticks_() - refreshStartTick_;
    if (elapsed <= watchdogMs_)
        return;
    AbandonCurrent();
    StartWorker();
}

void TRefreshCycle::StartWorker() {
    refreshIdle_ = false;
    if (refreshThread_)
        parked_.push_back(std::move(refreshThread_));
    const uint64_t generation = ++generation_;
    refreshThread_ =
        std::make_unique<TWebThread>(lists_, makeServices_, generation, [this](uint64_t g) {
            // Called on the worker; the call is dropped if this object is
            // gone by then, and the destructor releases the waiting worker.
            {
                std::lock_guard<std::mutex> lock(noticesMutex_);
                notices_.push_back(g);
            }
            QMetaObject::invokeMethod(this, "DeliverNotices", Qt::QueuedConnection);
        });
    refreshStartTick_ = ticks_();
}

void TRefreshCycle::DeliverNotices() {
    std::vector<uint64_t> notices;
    {
        std::lock_guard<std::mutex> lock(noticesMutex_);
        notices.swap(notices_);
    }
    for (uint64_t generation : notices)
        QuotesReady(generation);
}

void TRefreshCycle::AbandonCurrent() {
    if (!refreshThread_)
        return;
    refreshThread_->Abandon();
    parked_.push_back(std::move(refreshThread_));
}

void TRefreshCycle::QuotesReady(uint64_t generation) {
    const bool current = refreshThread_ && refreshThread_->Generation() == generation &&
                         !refreshThread_->Abandoned();
    if (!current) {
        // A notice that crossed the worker's abandonment: it releases the
        // worker and nothing else.
        for (const auto& worker : parked_)
            if (worker->Generation() == generation)
                worker->Release();
        return;
    }
    // Idle again even when the handler throws, or the cycle would stall
    // until the watchdog. A handler that spins an event loop may see the
    // worker replaced meanwhile; then the newer worker owns the idle flag.
    struct Finish {
        TRefreshCycle* self;
        uint64_t generation;
        ~Finish() {
            const auto& worker = self->refreshThread_;
            if (worker && worker->Generation() == generation) {
                worker->Release();
                self->refreshIdle_ = true;
            }
        }
    } finish{this, generation};
    if (schedule_)
        schedule_->NoteQuoteDays(lists_);
    if (quotesReady_)
        quotesReady_();
}

void TRefreshCycle::ResetIdle() {
    if (refreshThread_ && !refreshThread_->Finished() && !refreshIdle_)
        AbandonCurrent();
    refreshIdle_ = true;
}

void TRefreshCycle::Shutdown() {
    shutDown_ = true;
    AbandonCurrent();
    for (const auto& worker : parked_)
        worker->Abandon();
    parked_.clear();  // joins each
}

size_t TRefreshCycle::LiveWorkers() {
    ReapFinished();
    return parked_.size() + (refreshThread_ && !refreshThread_->Finished() ? 1 : 0);
}

void TRefreshCycle::ReapFinished() {
    parked_.erase(std::remove_if(parked_.begin(), parked_.end(),
                                 [](const auto& worker) { return worker->Finished(); }),
                  parked_.end());
}

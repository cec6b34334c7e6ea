#pragma once

#include "quote/webthread.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TPollSchedule;
class TRecordLists;

// The periodic refresh: at most one TWebThread at a time, a watchdog that
// replaces a worker running longer than the limit, and the completion
// handler. Lives on the GUI thread and is used only there; workers reach it
// through a queued call.
//
// Destroy it (or call Shutdown()) before the records it refreshes.
class TRefreshCycle final : public QObject {
    Q_OBJECT

public:
    static constexpr uint32_t kWatchdogMs = 300000;

    TRefreshCycle(TRecordLists& lists, TWebThread::ServicesFactory makeServices,
                  QObject* parent = nullptr);
    ~TRefreshCycle() override;

    // Timer handler: starts a worker when idle; otherwise replaces the
    // running one once more than the limit has passed since it started.
    void TimerTimer();

    // Runs on this object's thread when a worker's records are complete (the
    // main window's ApplyQuotes); the cycle is idle again after it returns
    // or throws.
    void SetQuotesReadyHandler(std::function<void()> handler);
    // For the settings reload: the next worker uses these services.
    void SetServicesFactory(TWebThread::ServicesFactory makeServices);
    void SetWatchdogLimit(uint32_t ms);
    // Millisecond tick source; Clock::TickCount unless set.
    void SetTickSource(std::function<uint32_t()> ticks);
    // Ticks start a refresh only when the schedule says one is due (the
    // markets it considers are those of the watched list); none: every
    // idle tick does.
    void SetSchedule(std::unique_ptr<TPollSchedule> schedule);
    TPollSchedule* Schedule() const { return schedule_.get(); }

    // For switching the timer back on: the next tick starts a worker. A
    // worker still running is given up first, so two never run at once.
    void ResetIdle();
    // Gives up every worker and joins it. Later ticks do nothing.
    void Shutdown();

    bool RefreshIdle() const { return refreshIdle_; }
    const TWebThread* RefreshThread() const { return refreshThread_.get(); }
    uint32_t RefreshStartTick() const { return refreshStartTick_; }
    // Worker threads not yet ended, the running one and any given up.
    size_t LiveWorkers();

private:
    // Queued by name with no arguments: the notices themselves travel
    // through a locked list, so the hand-over is one a race detector can
    // follow even though the event queue is in uninstrumented Qt code.
    Q_INVOKABLE void DeliverNotices();
    void StartWorker();
    void AbandonCurrent();
    void QuotesReady(uint64_t generation);
    void ReapFinished();

    TRecordLists& lists_;
    TWebThread::ServicesFactory makeServices_;
    std::function<void()> quotesReady_;
    std::function<uint32_t()> ticks_;
    std::unique_ptr<TPollSchedule> schedule_;
    uint32_t watchdogMs_ = kWatchdogMs;
    bool shutDown_ = false;

    bool refreshIdle_ = true;
    uint32_t refreshStartTick_ = 0;
    uint64_t generation_ = 0;
    std::unique_ptr<TWebThread> refreshThread_;
    std::mutex noticesMutex_;
    std::vector<uint64_t> notices_;  // generations of workers that finished
    // Given up or done, kept until their threads have ended.
    std::vector<std::unique_ptr<TWebThread>> parked_;
};

#pragma once

#include "quote/serviceurl.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TRecordLists;

// One reply of the minute-data service made into the series' history text
// ("HHMM,price,lots;" per minute) and the trading day its date line names.
struct TMinuteHistory {
    std::string Text;
    QDate Day;
};

// Nothing for the not-found reply, a reply of another shape, or one whose
// date line names no day.
std::optional<TMinuteHistory> ParseMinuteReply(std::string_view reply);

// Downloads the day's minutes of a list of securities and indices, one after
// the other, and replaces each one's series with them. Started by the
// constructor; the destructor aborts a transfer in flight and joins.
//
// Code lists are comma-separated request codes ("sh600000,sz600000,"), or
// "ALL" for every watched security (or every index).
class TFixHQThread final {
public:
    TFixHQThread(TRecordLists& lists, TServiceAccess service, std::string codes,
                 std::string indexCodes);
    ~TFixHQThread();
    TFixHQThread(const TFixHQThread&) = delete;
    TFixHQThread& operator=(const TFixHQThread&) = delete;

    void Abort() { abort_.store(true); }
    bool Finished() const { return finished_.load(); }
    void Join();

private:
    void Execute();
    void FixOne(const std::string& code);

    TRecordLists& lists_;
    const TServiceAccess service_;
    std::string codes_;
    std::string indexCodes_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;  // last: starts once everything above exists
};

// The minute-history downloads of one set of record lists: any number may
// run at once; Shutdown() stops and joins them all before the records go.
class TMinuteFixer final {
public:
    explicit TMinuteFixer(TRecordLists& lists);
    ~TMinuteFixer();
    TMinuteFixer(const TMinuteFixer&) = delete;
    TMinuteFixer& operator=(const TMinuteFixer&) = delete;

    // For downloads started from now on.
    void SetService(const TServiceAccess& service);
    // Nothing starts when both lists are empty, the host is not usable, or
    // after Shutdown().
    void Start(const std::string& codes, const std::string& indexCodes);
    // Waits for every download started so far (tests, shutdown).
    void WaitAll();
    void Shutdown();
    size_t Running();

private:
    void ReapFinished();

    TRecordLists& lists_;
    std::mutex mutex_;
    TServiceAccess service_;
    bool shutDown_ = false;
    std::vector<std::unique_ptr<TFixHQThread>> threads_;
};

// The lists for securities and indices added in the options dialog: each
// 6-character code asked in both markets ("sh" + code + ",sz" + code + ","),
// each 8-character index code as it is; other lengths are left out.
std::string AddedStockFixCodes(const QStringList& codes);
std::string AddedIndexFixCodes(const QStringList& codes);

// The fixer StartMinuteFix() starts its downloads with; null for none. A
// fixer's shutdown takes it back.
void SetMinuteFixer(TMinuteFixer* fixer);

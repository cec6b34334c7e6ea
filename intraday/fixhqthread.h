#pragma once

#include "quote/servicesetup.h"
#include "quote/workerthread.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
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
// constructor; destroying it aborts a transfer in flight and joins.
//
// Code lists are comma-separated request codes ("sh600000,sz600000,"), or
// "ALL" for every watched security (or every index).
class TFixHQThread final : public TBackgroundWork {
public:
    TFixHQThread(TRecordLists& lists, TServiceSetup setup, std::string codes,
                 std::string indexCodes);
    void Abort() override { thread_.Abort(); }
    bool Finished() const override { return thread_.Finished(); }
    void Join() override { thread_.Join(); }

private:
    void Execute(const std::atomic<bool>& abort);
    void FixOne(const std::string& code, const std::atomic<bool>& abort);
    // The JSON query first; the minute file only when the query fails.
    std::optional<TMinuteHistory> QueryHistory(const std::string& code,
                                               const std::atomic<bool>& abort);
    std::optional<TMinuteHistory> FileHistory(const std::string& code,
                                              const std::atomic<bool>& abort);

    TRecordLists& lists_;
    const TServiceSetup setup_;
    std::string codes_;
    std::string indexCodes_;
    TWorkerThread thread_;  // last: starts once everything above exists
};

// The minute-history downloads of one set of record lists: any number may
// run at once; Shutdown() stops and joins them all before the records go.
class TMinuteFixer final {
public:
    explicit TMinuteFixer(TRecordLists& lists) : lists_(lists) {}
    ~TMinuteFixer() { Shutdown(); }
    TMinuteFixer(const TMinuteFixer&) = delete;
    TMinuteFixer& operator=(const TMinuteFixer&) = delete;

    // Nothing starts when both lists are empty, neither minute host is
    // usable, or after Shutdown().
    void Start(const TServiceSetup& setup, const std::string& codes, const std::string& indexCodes);
    // Waits for every download started so far (tests, shutdown).
    void WaitAll() { works_.WaitAll(); }
    void Shutdown();
    size_t Running() const { return static_cast<size_t>(works_.Running()); }

private:
    TRecordLists& lists_;
    std::atomic<bool> shutDown_{false};
    TWorkerSet works_;
};

// The lists for securities and indices added in the options dialog: each
// 6-character code asked in both markets ("sh" + code + ",sz" + code + ","),
// each 8-character index code as it is; other lengths are left out.
std::string AddedStockFixCodes(const QStringList& codes);
std::string AddedIndexFixCodes(const QStringList& codes);

#pragma once

#include "quote/tradingcalendar.h"

#include <QDateTime>
#include <QString>

#include <functional>

class TRecordLists;

// Whether the refresh timer's tick asks the quote service: only while a
// watched market is in session, plus one refresh at start (the last close
// for the grid) and one shortly after each session's end (the close
// itself). With "PollAlways" every tick asks, as before sessions were known.
class TPollSchedule final {
public:
    struct TMarkets {
        bool Mainland = false;
        bool HongKong = false;
    };

    explicit TPollSchedule(std::function<QDateTime()> now = {});

    void SetCalendar(TTradingCalendar calendar) { calendar_ = std::move(calendar); }
    const TTradingCalendar& Calendar() const { return calendar_; }
    void SetPollAlways(bool on) { pollAlways_ = on; }
    void SetMarkets(TMarkets markets) { markets_ = markets; }

    // True when this tick should start a refresh; the refresh is then taken
    // as started.
    bool Due();
    // After a refresh: a watched market whose quotes still carry an
    // earlier day five minutes into its session (09:35) is closed today for
    // a reason the calendar did not know, and is not asked again today.
    void NoteQuoteDays(const TRecordLists& lists);

    // As of the last Due(): a watched market in session (or polling always).
    bool Trading() const { return trading_; }
    // The next session start of a watched market after the last Due().
    QDateTime NextOpen() const;
    // How long the refresh timer may sleep after the last Due() before a
    // refresh can be due again: 0 while a watched market trades (or when
    // polling always); else until the next session opens or a session's
    // close is to be fetched, at most capMs, so that a clock that jumps (a
    // machine waking up) is noticed within that.
    qint64 SleepMs(qint64 capMs) const;

private:
    bool AfterCloseDue(TExchange exchange, const QDateTime& now) const;

    std::function<QDateTime()> now_;
    TTradingCalendar calendar_;
    bool pollAlways_ = false;
    TMarkets markets_;
    bool started_ = false;
    bool trading_ = true;
    QDateTime lastRefresh_;
    QDateTime lastTick_;
};

// The markets of the watched securities and indices: five-digit codes and
// "hk" indices are Hong Kong's, everything else the mainland's.
TPollSchedule::TMarkets WatchedMarkets(const TRecordLists& lists);

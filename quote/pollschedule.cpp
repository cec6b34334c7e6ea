#include "quote/pollschedule.h"

#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"

#include <algorithm>
#include <mutex>

namespace {

// The close is in the service's quotes a little after the session ends;
// a refresh later than this after the end (a machine waking up in the
// evening) is not made up for.
constexpr int kAfterCloseDelaySecs = 30;
constexpr int kAfterCloseLatestSecs = 600;

}  // namespace

TPollSchedule::TPollSchedule(std::function<QDateTime()> now)
    : now_(now ? std::move(now) : std::function<QDateTime()>(&Clock::Now)) {}

bool TPollSchedule::AfterCloseDue(TExchange exchange, const QDateTime& now) const {
    if (!calendar_.IsTradingDay(exchange, now.date()))
        return false;
    for (const TSession& s : calendar_.SessionsOn(exchange, now.date())) {
        const QDateTime end(now.date(), QTime(s.To / 60, s.To % 60));
        const QDateTime due = end.addSecs(kAfterCloseDelaySecs);
        if (now >= due && now < end.addSecs(kAfterCloseLatestSecs) && lastRefresh_ < due)
            return true;
    }
    return false;
}

bool TPollSchedule::Due() {
    const QDateTime now = now_();
    lastTick_ = now;
    bool due = !started_ || pollAlways_;
    trading_ = pollAlways_;
    for (const auto& [watched, exchange] : {std::pair{markets_.Mainland, TExchange::Mainland},
                                            std::pair{markets_.HongKong, TExchange::HongKong}}) {
        if (!watched)
            continue;
        if (calendar_.InSession(exchange, now)) {
            trading_ = true;
            due = true;
        } else if (AfterCloseDue(exchange, now)) {
            due = true;
        }
    }
    if (due) {
        started_ = true;
        lastRefresh_ = now;
    }
    return due;
}

QDateTime TPollSchedule::NextOpen() const {
    QDateTime next;
    for (const auto& [watched, exchange] : {std::pair{markets_.Mainland, TExchange::Mainland},
                                            std::pair{markets_.HongKong, TExchange::HongKong}}) {
        if (!watched)
            continue;
        const QDateTime open = calendar_.NextOpen(exchange, lastTick_);
        if (open.isValid() && (!next.isValid() || open < next))
            next = open;
    }
    return next;
}

qint64 TPollSchedule::SleepMs(qint64 capMs) const {
    if (trading_ || pollAlways_ || !started_ || !lastTick_.isValid())
        return 0;
    QDateTime wake;
    const auto earlier = [&wake](const QDateTime& t) {
        if (t.isValid() && (!wake.isValid() || t < wake))
            wake = t;
    };
    earlier(NextOpen());
    for (const auto& [watched, exchange] : {std::pair{markets_.Mainland, TExchange::Mainland},
                                            std::pair{markets_.HongKong, TExchange::HongKong}}) {
        if (!watched || !calendar_.IsTradingDay(exchange, lastTick_.date()))
            continue;
        for (const TSession& session : calendar_.SessionsOn(exchange, lastTick_.date())) {
            const QDateTime due =
                QDateTime(lastTick_.date(), QTime(session.To / 60, session.To % 60))
                    .addSecs(kAfterCloseDelaySecs);
            if (due > lastTick_ && lastRefresh_ < due)
                earlier(due);
        }
    }
    if (!wake.isValid())
        return capMs;
    return std::clamp<qint64>(lastTick_.msecsTo(wake), 0, capMs);
}

void TPollSchedule::NoteQuoteDays(const TRecordLists& lists) {
    const QDateTime now = now_();
    if (now.time() < QTime(9, 35))
        return;
    const int32_t today = now.date().year() * 10000 + now.date().month() * 100 + now.date().day();
    int32_t latest[2] = {0, 0};  // mainland, Hong Kong
    {
        std::lock_guard<std::recursive_mutex> lock(lists.ListLock());
        const auto note = [&](const TMainInfo& r, bool hongKong) {
            const int32_t day = r.Read([](const TQuoteData& q) { return q.QuoteDay; });
            int32_t& l = latest[hongKong ? 1 : 0];
            l = std::max(l, day);
        };
        for (const auto& r : lists.StockRecords()) {
            if (r->Code != kSeparatorCode)
                note(*r, r->Code.size() == 5);
        }
        for (const auto& r : lists.IndexRecords())
            note(*r, r->Code.rfind("hk", 0) == 0);
    }
    for (const auto& [exchange, day] :
         {std::pair{TExchange::Mainland, latest[0]}, std::pair{TExchange::HongKong, latest[1]}}) {
        // No day sent (an older reply form): nothing is learnt.
        if (day != 0 && day < today && calendar_.InSession(exchange, now))
            calendar_.AddHoliday(exchange, now.date());
    }
}

TPollSchedule::TMarkets WatchedMarkets(const TRecordLists& lists) {
    TPollSchedule::TMarkets markets;
    std::lock_guard<std::recursive_mutex> lock(lists.ListLock());
    for (const auto& r : lists.StockRecords()) {
        if (r->Code == kSeparatorCode)
            continue;
        (r->Code.size() == 5 ? markets.HongKong : markets.Mainland) = true;
    }
    for (const auto& r : lists.IndexRecords())
        (r->Code.rfind("hk", 0) == 0 ? markets.HongKong : markets.Mainland) = true;
    return markets;
}

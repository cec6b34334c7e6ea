#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

struct TQuoteData;

// How old a row's figures are while its market trades.
struct TQuoteAge {
    bool Stale = false;      // drawn in the stale colour
    bool Suspended = false;  // not traded all session: shown as 停牌, never stale
    int64_t Seconds = 0;     // how old the figures are; 0 outside the session
};

// Whether a market is in its session at `now`, the pre-open auction
// included: mainland 09:15-11:30 and 13:00-15:00, Hong Kong 09:00-12:00
// and 13:00-16:00, Monday to Friday.
bool InSession(bool hongKong, const QDateTime& now);

// A row is stale in its session when its last good quote came more than
// max(3 x the refresh interval, 15 s) ago, or its quote time lags the
// clock by more than 3 minutes. Outside the session nothing is stale.
TQuoteAge QuoteAge(const TQuoteData& q, bool hongKong, const QDateTime& now, int intervalMs);

// "行情延迟 3 分 20 秒" (minutes left out under one).
QString DelayText(int64_t seconds);

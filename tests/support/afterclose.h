#pragma once

#include "quote/clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

// Today at 20:00, when no market is in session, for as long as it lives:
// tests of rows never received would otherwise see them marked stale or
// delayed whenever they run during a session.
struct AfterTheClose {
    AfterTheClose() {
        Clock::SetNowForTesting([] { return QDateTime(QDate::currentDate(), QTime(20, 0)); });
    }
    ~AfterTheClose() { Clock::SetNowForTesting(nullptr); }
    AfterTheClose(const AfterTheClose&) = delete;
    AfterTheClose& operator=(const AfterTheClose&) = delete;
};

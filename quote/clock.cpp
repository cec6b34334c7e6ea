#include "quote/clock.h"

#include <chrono>
#include <ctime>

namespace {
std::function<QDateTime()> g_now;
std::function<uint32_t()> g_ticks;
}  // namespace

namespace Clock {

QDateTime Now() {
    return g_now ? g_now() : QDateTime::currentDateTime();
}

QDate Today() {
    if (g_now)
        return g_now().date();
    // Every new series point asks for today's date; the local-time
    // conversion is too slow for that, so each thread keeps the date with
    // the span of seconds for which it holds.
    thread_local std::time_t validFrom = 1, validTo = 0;
    thread_local QDate today;
    const std::time_t now = std::time(nullptr);
    if (now < validFrom || now >= validTo) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(now);
        today = local.date();
        validFrom = QDateTime(today, QTime(0, 0)).toSecsSinceEpoch();
        validTo = QDateTime(today.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
    }
    return today;
}

uint32_t TickCount() {
    if (g_ticks)
        return g_ticks();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

void SetNowForTesting(std::function<QDateTime()> now) {
    g_now = std::move(now);
}
void SetTickCountForTesting(std::function<uint32_t()> ticks) {
    g_ticks = std::move(ticks);
}

}  // namespace Clock

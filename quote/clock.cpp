#include "quote/clock.h"

#include <chrono>

namespace {
std::function<QDateTime()> g_now;
std::function<uint32_t()> g_ticks;
}  // namespace

namespace Clock {

QDateTime Now() { return g_now ? g_now() : QDateTime::currentDateTime(); }

QDate Today() { return Now().date(); }

uint32_t TickCount() {
    if (g_ticks)
        return g_ticks();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

void SetNowForTesting(std::function<QDateTime()> now) { g_now = std::move(now); }
void SetTickCountForTesting(std::function<uint32_t()> ticks) { g_ticks = std::move(ticks); }

}  // namespace Clock

#pragma once

#include <QDate>
#include <QDateTime>

#include <cstdint>
#include <functional>

// The program's one source of "now". Tests pin it instead of waiting for
// the wall clock (trading hours, day changes, the refresh watchdog).
namespace Clock {

QDateTime Now();       // local time
QDate Today();         // local date; cheap enough to call per quote line
uint32_t TickCount();  // milliseconds since an arbitrary start; wraps like a 32-bit tick counter

// Replace the time source (nullptr restores the system clock). Setting an
// override is not thread-safe against concurrent readers: do it before the
// threads that read the clock start.
void SetNowForTesting(std::function<QDateTime()> now);
void SetTickCountForTesting(std::function<uint32_t()> ticks);

}  // namespace Clock

#include "tools/market/marketclock.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstdio>

std::string TSimTime::DateText(char separator) const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d", date.year(), separator, date.month(),
                  separator, date.day());
    return buf;
}

std::string TSimTime::TimeText() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
    return buf;
}

TMarketClock::TMarketClock(QDate date, int startSecond, double speed, bool pinned,
                           TRealMillis realMillis)
    : realMillis_(std::move(realMillis)),
      date_(date.isValid() ? date : ChinaToday()),
      startSecond_(std::clamp(startSecond, 0, 86399)),
      speed_(std::max(0.0, speed)),
      pinned_(pinned),
      realStart_(RealNow()) {}

int64_t TMarketClock::RealNow() const {
    if (realMillis_)
        return realMillis_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TSimTime TMarketClock::Now() const {
    const int64_t real = RealNow();
    std::lock_guard lock(mutex_);
    TSimTime t{date_, startSecond_};
    if (!pinned_) {
        const double elapsed = static_cast<double>(real - realStart_) / 1000.0 * speed_;
        t.second = static_cast<int>(std::min(86399.0, startSecond_ + std::max(0.0, elapsed)));
    }
    return t;
}

void TMarketClock::Pin(int second) {
    std::lock_guard lock(mutex_);
    startSecond_ = std::clamp(second, 0, 86399);
    pinned_ = true;
}

void TMarketClock::Run(int fromSecond, double speed) {
    const int64_t real = RealNow();
    std::lock_guard lock(mutex_);
    startSecond_ = std::clamp(fromSecond, 0, 86399);
    speed_ = std::max(0.0, speed);
    pinned_ = false;
    realStart_ = real;
}

QDate TMarketClock::ChinaToday() {
    return QDateTime::currentDateTimeUtc().addSecs(8 * 3600).date();
}

int TMarketClock::ParseTimeOfDay(const std::string& text) {
    int h = 0, m = 0, s = 0;
    char tail = 0;
    const int n = std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail);
    if (n < 2 || n > 3 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return -1;
    if (n == 2 && text.size() != 5)
        return -1;
    if (n == 3 && text.size() != 8)
        return -1;
    return h * 3600 + m * 60 + s;
}

#pragma once

#include <QDate>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// A moment of the simulated trading day.
struct TSimTime {
    QDate date;
    int second = 0;  // second of the day, 0..86399

    std::string DateText(char separator) const;  // yyyy-mm-dd or yyyy/mm/dd
    std::string TimeText() const;                // HH:MM:SS
};

// The simulated clock: starts at a time of one day and runs at a chosen
// speed, or stands pinned. It never passes the end of its day. Thread-safe.
class TMarketClock final {
public:
    // Milliseconds of a monotonic real clock; tests hand in their own.
    using TRealMillis = std::function<int64_t()>;

    TMarketClock(QDate date, int startSecond, double speed, bool pinned,
                 TRealMillis realMillis = {});

    TSimTime Now() const;
    void Pin(int second);
    // Runs from a time of day at the given speed (simulated seconds per real second).
    void Run(int fromSecond, double speed);

    // Today's date in China (UTC+8, no daylight saving).
    static QDate ChinaToday();
    // "HH:MM" or "HH:MM:SS" to a second of the day; -1 when unreadable.
    static int ParseTimeOfDay(const std::string& text);

private:
    int64_t RealNow() const;

    TRealMillis realMillis_;
    mutable std::mutex mutex_;
    QDate date_;
    int startSecond_;
    double speed_;
    bool pinned_;
    int64_t realStart_;
};

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <set>
#include <span>
#include <utility>

enum class TExchange : uint8_t { Mainland, HongKong };

// Part of a trading day during which quotes change, minutes of the day,
// From included, To not.
struct TSession {
    int From;
    int To;
};

// Which days and hours each market trades: weekdays that are not exchange
// holidays, and the sessions of such a day.
class TTradingCalendar final {
public:
    // Weekends only; holidays come from AddHolidays.
    TTradingCalendar() = default;

    // The holidays shipped with the program plus those of `userFile` (a
    // missing file adds none). A user file that cannot be read or has a
    // line of another form is ignored whole, with the reason in `error`.
    static TTradingCalendar Standard(const QString& userFile, QString* error);

    // Lines "cn 2026-01-01" (Shanghai, Shenzhen, Beijing) or "hk 2026-01-01";
    // "hk-half 2026-12-24" for a Hong Kong day without an afternoon session
    // (the eves of Christmas, the new year and the lunar new year); '#'
    // starts a comment. False, with the line in `error` and nothing taken,
    // when a line is of another form.
    bool AddHolidays(const QByteArray& text, QString* error);

    // A day found closed while the program runs (see TPollSchedule).
    void AddHoliday(TExchange exchange, const QDate& day);
    bool IsTradingDay(TExchange exchange, const QDate& day) const;
    // Mainland: the opening auction 09:15 to the morning close 11:30, and
    // 13:00 to 15:00, each with its closing minute. Hong Kong: pre-opening
    // 09:00 to 12:00, and 13:00 to the end of the closing auction 16:10.
    static std::span<const TSession> Sessions(TExchange exchange);
    // The sessions of that day: a Hong Kong half day ends with its closing
    // auction at 12:10.
    std::span<const TSession> SessionsOn(TExchange exchange, const QDate& day) const;
    bool InSession(TExchange exchange, const QDateTime& at) const;
    // The start of the next session after `at`, looking a year ahead at
    // most; invalid when none is found.
    QDateTime NextOpen(TExchange exchange, const QDateTime& at) const;

private:
    std::set<std::pair<TExchange, qint64>> holidays_;  // Julian day numbers
    std::set<qint64> hongKongHalfDays_;
};

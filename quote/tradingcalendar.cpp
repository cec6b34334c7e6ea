#include "quote/tradingcalendar.h"

#include <QFile>
#include <QList>

namespace {

constexpr TSession kMainlandSessions[] = {{555, 691}, {780, 901}};
constexpr TSession kHongKongSessions[] = {{540, 721}, {780, 971}};
constexpr TSession kHongKongHalfDay[] = {{540, 731}};

int MinuteOf(const QTime& t) {
    return t.hour() * 60 + t.minute();
}

}  // namespace

TTradingCalendar TTradingCalendar::Standard(const QString& userFile, QString* error) {
    TTradingCalendar calendar;
    QFile shipped(QStringLiteral(":/calendar/holidays.txt"));
    if (shipped.open(QIODevice::ReadOnly))
        calendar.AddHolidays(shipped.readAll(), nullptr);
    if (userFile.isEmpty() || !QFile::exists(userFile))
        return calendar;
    QFile file(userFile);
    QString reason;
    if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else
        calendar.AddHolidays(file.readAll(), &reason);
    if (!reason.isEmpty() && error)
        *error = QStringLiteral("休市日文件%1无法读取，已忽略：%2").arg(userFile, reason);
    return calendar;
}

bool TTradingCalendar::AddHolidays(const QByteArray& text, QString* error) {
    std::set<std::pair<TExchange, qint64>> found;
    std::set<qint64> halfDays;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        const qsizetype hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 1 && fields[0].isEmpty())
            continue;
        const QDate day = fields.size() == 2
                              ? QDate::fromString(QString::fromLatin1(fields[1]), Qt::ISODate)
                              : QDate();
        const bool cn = fields[0] == "cn", hk = fields[0] == "hk", half = fields[0] == "hk-half";
        if (!day.isValid() || (!cn && !hk && !half)) {
            if (error)
                *error =
                    QStringLiteral("第%1行不是“cn 日期”、“hk 日期”或“hk-half 日期”").arg(i + 1);
            return false;
        }
        if (half)
            halfDays.insert(day.toJulianDay());
        else
            found.emplace(cn ? TExchange::Mainland : TExchange::HongKong, day.toJulianDay());
    }
    holidays_.insert(found.begin(), found.end());
    hongKongHalfDays_.insert(halfDays.begin(), halfDays.end());
    return true;
}

void TTradingCalendar::AddHoliday(TExchange exchange, const QDate& day) {
    holidays_.emplace(exchange, day.toJulianDay());
}

bool TTradingCalendar::IsTradingDay(TExchange exchange, const QDate& day) const {
    return day.dayOfWeek() <= 5 && !holidays_.count({exchange, day.toJulianDay()});
}

std::span<const TSession> TTradingCalendar::Sessions(TExchange exchange) {
    if (exchange == TExchange::HongKong)
        return kHongKongSessions;
    return kMainlandSessions;
}

std::span<const TSession> TTradingCalendar::SessionsOn(TExchange exchange, const QDate& day) const {
    if (exchange == TExchange::HongKong && hongKongHalfDays_.count(day.toJulianDay()))
        return kHongKongHalfDay;
    return Sessions(exchange);
}

bool TTradingCalendar::InSession(TExchange exchange, const QDateTime& at) const {
    if (!IsTradingDay(exchange, at.date()))
        return false;
    const int minute = MinuteOf(at.time());
    for (const TSession& s : SessionsOn(exchange, at.date())) {
        if (minute >= s.From && minute < s.To)
            return true;
    }
    return false;
}

QDateTime TTradingCalendar::NextOpen(TExchange exchange, const QDateTime& at) const {
    const QDate today = at.date();
    for (int d = 0; d <= 366; ++d) {
        const QDate day = today.addDays(d);
        if (!IsTradingDay(exchange, day))
            continue;
        for (const TSession& s : SessionsOn(exchange, day)) {
            const QDateTime start(day, QTime(s.From / 60, s.From % 60));
            if (start > at)
                return start;
        }
    }
    return {};
}

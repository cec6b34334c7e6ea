#include "quote/hidespan.h"

QTime ParseClockTime(const QString& text) {
    const QString t = text.trimmed();
    QTime time = QTime::fromString(t, QStringLiteral("HH:mm"));
    if (!time.isValid())
        time = QTime::fromString(t, QStringLiteral("H:mm"));
    return time;
}

std::optional<THideSpan> MakeHideSpan(const QString& from, const QString& to, const QString& days) {
    THideSpan span{ParseClockTime(from), ParseClockTime(to), days};
    if (!span.From.isValid() || !span.To.isValid() || span.From == span.To)
        return std::nullopt;
    return span;
}

std::optional<QDateTime> HideSpanStart(const THideSpan& span, const QDateTime& now) {
    const QDate today = now.date();
    // A span past midnight may have begun yesterday.
    for (const QDate day : {today, today.addDays(-1)}) {
        if (!span.Days.contains(QChar(u'0' + day.dayOfWeek())))
            continue;
        const QDateTime start(day, span.From, now.timeSpec());
        const QDateTime end(span.From < span.To ? day : day.addDays(1), span.To, now.timeSpec());
        if (start <= now && now < end)
            return start;
    }
    return std::nullopt;
}

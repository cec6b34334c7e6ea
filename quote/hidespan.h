#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

// "HH:mm" (one-digit hours too); an invalid time for anything else.
QTime ParseClockTime(const QString& text);

// The span of the day in which the window hides itself: From to To on the
// weekdays listed in Days (digits, 1 Monday … 7 Sunday). A span whose end
// is before its start runs past midnight, as the user means it, and
// belongs to the weekday it starts on.
struct THideSpan {
    QTime From;
    QTime To;
    QString Days;
};

// None when the settings hold no usable span (a time missing or
// unreadable, or both the same).
std::optional<THideSpan> MakeHideSpan(const QString& from, const QString& to, const QString& days);

// When the span that `now` lies in began; none outside every span.
std::optional<QDateTime> HideSpanStart(const THideSpan& span, const QDateTime& now);

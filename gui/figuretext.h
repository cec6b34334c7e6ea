#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

// Shorter forms of a figure, each saying how it was shortened by its unit:
// "2,052,993,724" gives "205299.37万", "20.53亿" and "21亿". None for a
// text that is not a plain number (a percentage, "-", a name).
QStringList ShortFigureForms(const QString& text);

// The text as it fits `width` pixels in `metrics`: itself, the first of its
// shorter forms that fits, or else cut with "…". A figure is never cut
// without a sign.
QString FitFigure(const QString& text, int width, const QFontMetrics& metrics);

#include "gui/figuretext.h"

#include <cmath>

QStringList ShortFigureForms(const QString& text) {
    QString plain = text.trimmed();
    plain.remove(u',');
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return {};
    const double size = std::abs(value);
    QStringList forms;
    if (size >= 1e4)
        forms << QString::number(value / 1e4, 'f', 2) + QStringLiteral("万");
    if (size >= 1e6)
        forms << QString::number(value / 1e8, 'f', 2) + QStringLiteral("亿");
    if (size >= 1e8)
        forms << QString::number(value / 1e8, 'f', 0) + QStringLiteral("亿");
    return forms;
}

QString FitFigure(const QString& text, int width, const QFontMetrics& metrics) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    for (const QString& form : ShortFigureForms(text)) {
        if (metrics.horizontalAdvance(form) <= width)
            return form;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

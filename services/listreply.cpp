#include "services/listreply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

// No market trades figures this large; beyond it a value is noise.
constexpr double kLargest = 1e15;

bool PlainCode(const QString& code) {
    if (code.isEmpty() || code.size() > 12)
        return false;
    for (const QChar c : code) {
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

// A figure: a number (within reach, not below `least`) or "-" for none.
bool ReadFigure(const QJsonObject& row, const char* key, double least, std::optional<double>& out) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isString() && v.toString() == u"-") {
        out.reset();
        return true;
    }
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < least || std::abs(d) >= kLargest)
        return false;
    out = d;
    return true;
}

bool ReadRow(const QJsonValue& value, TListRow& row) {
    if (!value.isObject())
        return false;
    const QJsonObject o = value.toObject();
    const QJsonValue code = o.value(QLatin1String("f12"));
    const QJsonValue name = o.value(QLatin1String("f14"));
    if (!code.isString() || !name.isString())
        return false;
    row.Code = code.toString();
    row.Name = name.toString().trimmed();
    if (!PlainCode(row.Code) || row.Name.isEmpty() || row.Name.size() > 64)
        return false;
    const QJsonValue market = o.value(QLatin1String("f13"));
    if (!market.isUndefined()) {
        const double m = market.isDouble() ? market.toDouble() : -1;
        if (!(m >= 0 && m <= 999 && m == std::floor(m)))
            return false;
        row.Market = static_cast<int>(m);
    }
    return ReadFigure(o, "f2", 0, row.Price) && ReadFigure(o, "f3", -kLargest, row.Change) &&
           ReadFigure(o, "f5", 0, row.Volume) && ReadFigure(o, "f6", 0, row.Amount);
}

}  // namespace

std::optional<QList<TListRow>> ParseListReply(const QByteArray& reply, int limit) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject top = doc.object();
    const QJsonValue rc = top.value(QLatin1String("rc"));
    if (!rc.isDouble() || rc.toDouble() != 0)
        return std::nullopt;
    const QJsonValue data = top.value(QLatin1String("data"));
    QList<TListRow> rows;
    if (data.isNull())
        return rows;  // the service's way of saying the list is empty
    if (!data.isObject())
        return std::nullopt;
    const QJsonValue diff = data.toObject().value(QLatin1String("diff"));
    if (!diff.isArray())
        return std::nullopt;
    const QJsonArray items = diff.toArray();
    for (const QJsonValue& item : items) {
        TListRow row;
        if (!ReadRow(item, row))
            return std::nullopt;
        if (rows.size() < limit)
            rows << row;
    }
    return rows;
}

QString ListPriceText(const std::optional<double>& yuan) {
    if (!yuan)
        return QStringLiteral("-");
    // Funds are priced to the tenth of a fen.
    const double fen = *yuan * 100;
    const int decimals = std::abs(fen - std::round(fen)) > 1e-6 ? 3 : 2;
    return QString::number(*yuan, 'f', decimals);
}

QString ListChangeText(const std::optional<double>& percent) {
    return percent ? QString::number(*percent, 'f', 2) : QStringLiteral("-");
}

QString ListLotsText(const std::optional<double>& lots) {
    return lots ? QString::number(static_cast<qint64>(std::llround(*lots))) : QStringLiteral("-");
}

QString ListTenThousandsText(const std::optional<double>& yuan) {
    return yuan ? QString::number(*yuan / 10000, 'f', 2) : QStringLiteral("-");
}

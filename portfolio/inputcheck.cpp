#include "portfolio/inputcheck.h"

#include <cmath>

namespace {

bool AllDigits(const QString& text) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

QString Bound(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

}  // namespace

QString CheckNumber(const QString& text, const TNumberRule& rule, const QString& label) {
    const QString t = text.trimmed();
    if (t.isEmpty() && rule.EmptyOk)
        return {};
    const qsizetype point = t.indexOf(u'.');
    const QString whole = point < 0 ? t : t.left(point);
    const QString fraction = point < 0 ? QString() : t.mid(point + 1);
    bool ok = AllDigits(whole) && whole.size() <= 15 && fraction.size() <= rule.Decimals &&
              (fraction.isEmpty() || AllDigits(fraction));
    if (ok) {
        const double value = t.toDouble(&ok);
        ok = ok && std::isfinite(value) && value >= rule.Min && value <= rule.Max;
    }
    if (ok)
        return {};
    QString reason = QStringLiteral("“") + label + QStringLiteral("”应为") + Bound(rule.Min, 0) +
                     QStringLiteral("到") + Bound(rule.Max, rule.Decimals);
    reason += rule.Decimals == 0 ? QStringLiteral("之间的整数")
                                 : QStringLiteral("之间的数字，最多%1位小数").arg(rule.Decimals);
    if (rule.EmptyOk)
        reason += QStringLiteral("，或者不填");
    return reason + QStringLiteral("，请重新输入！");
}

bool IsSecurityCode(const QString& code) {
    if (!AllDigits(code))
        return false;
    if (code.size() == 5)
        return true;
    if (code.size() != 6)
        return false;
    // Shanghai subscription codes (7) have no quotes.
    return !code.startsWith(QLatin1Char('7'));
}

QString CheckSecurityCode(const QString& code) {
    if (IsSecurityCode(code))
        return {};
    return QStringLiteral("“") + code +
           QStringLiteral("”不是股票代码：沪深京股票代码为6位数字，港股代码为5位数字，请重新输入！");
}

#include "store/orderkeys.h"

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kDigits = 3;

bool AllDigits(QStringView text) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

void CheckPosition(int position) {
    if (position < 0 || position >= kMaxWatchedRows)
        throw std::out_of_range(WatchedListFullMessage().toStdString());
}

}  // namespace

QString WatchedListFullMessage() {
    return QStringLiteral("股票列表最多只能有%1行（分隔栏也算一行），请先删除不需要的股票！")
        .arg(kMaxWatchedRows);
}

QString OrderKey(const QString& code, int position) {
    CheckPosition(position);
    return code + QStringLiteral("%1").arg(position, kDigits, 10, QLatin1Char('0'));
}

std::string OrderKeyUtf8(std::string_view code, int position) {
    CheckPosition(position);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", position);
    return std::string(code) + digits;
}

bool ParseOrderKey(const QString& key, TOrderKey& parsed) {
    if (key.size() <= kDigits)
        return false;
    parsed.Code = key.left(key.size() - kDigits);
    const QStringView digits = QStringView(key).right(kDigits);
    parsed.Position = AllDigits(digits) ? digits.toInt() : 0;
    return true;
}

bool IsOrderKeyOf(const QString& key, const QString& code) {
    return key.size() == code.size() + kDigits && key.startsWith(code) &&
           AllDigits(QStringView(key).right(kDigits));
}

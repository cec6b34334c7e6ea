#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One row of a ranking from the list service. A value the service sends
// as "-" (a suspended stock, nothing traded yet) is missing.
struct TListRow {
    QString Code;  // six digits, no market prefix
    QString Name;
    int Market = -1;               // 1 Shanghai, 0 Shenzhen, -1 not sent
    std::optional<double> Price;   // yuan
    std::optional<double> Change;  // percent
    std::optional<double> Volume;  // lots
    std::optional<double> Amount;  // yuan
};

// The rows of a list-service reply, at most `limit` of them. A reply with
// "data" null or an empty "diff" has none. Nothing at all (nullopt) for
// anything else that is not exactly the reply's shape: an error code, a row
// without code or name, a value that is neither a number nor "-", a
// figure beyond any market's reach. One bad row spoils the whole reply, so
// no half-read row is ever shown.
std::optional<QList<TListRow>> ParseListReply(const QByteArray& reply, int limit = 10);

// The grid's texts for a row's figures; "-" for a missing one.
QString ListPriceText(const std::optional<double>& yuan);      // 2 decimals, 3 for a fund's price
QString ListChangeText(const std::optional<double>& percent);  // 2 decimals
QString ListLotsText(const std::optional<double>& lots);       // whole lots
QString ListTenThousandsText(const std::optional<double>& yuan);  // 10,000 yuan, 2 decimals

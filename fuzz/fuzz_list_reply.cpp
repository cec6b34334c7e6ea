// The list service's reply (JSON): all rows or none, each row whole, and
// the grid's texts of every figure.
#include "services/listreply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

QJsonValue Figure(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QStringLiteral("-"));
}

void CheckFigure(const std::optional<double>& v) {
    Check(!v || (std::isfinite(*v) && std::abs(*v) < 1e15));
    for (const QString& text :
         {ListPriceText(v), ListChangeText(v), ListLotsText(v), ListTenThousandsText(v)})
        Check(!text.isEmpty() && text.size() < 40);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto rows = ParseListReply(reply);
    const auto all = ParseListReply(reply, 1000000);
    // The limit only shortens a list; it never decides whether one is read.
    Check(rows.has_value() == all.has_value());
    if (!rows)
        return 0;
    Check(rows->size() <= 10 && rows->size() == std::min<qsizetype>(10, all->size()));

    // Every row read is whole: written back in the service's shape, it
    // reads again to the same row.
    QJsonArray diff;
    for (const TListRow& row : *rows) {
        Check(!row.Code.isEmpty() && !row.Name.isEmpty() && row.Name == row.Name.trimmed());
        Check(!row.Price || *row.Price >= 0);
        Check(!row.Volume || *row.Volume >= 0);
        Check(!row.Amount || *row.Amount >= 0);
        for (const auto* v : {&row.Price, &row.Change, &row.Volume, &row.Amount})
            CheckFigure(*v);
        QJsonObject o{
            {QStringLiteral("f2"), Figure(row.Price)},  {QStringLiteral("f3"), Figure(row.Change)},
            {QStringLiteral("f5"), Figure(row.Volume)}, {QStringLiteral("f6"), Figure(row.Amount)},
            {QStringLiteral("f12"), row.Code},          {QStringLiteral("f14"), row.Name}};
        if (row.Market >= 0)
            o.insert(QStringLiteral("f13"), row.Market);
        diff.append(o);
    }
    const QJsonObject again{
        {QStringLiteral("rc"), 0},
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("total"), diff.size()}, {QStringLiteral("diff"), diff}}}};
    const auto back = ParseListReply(QJsonDocument(again).toJson(QJsonDocument::Compact));
    Check(back && back->size() == rows->size());
    for (qsizetype i = 0; i < rows->size(); ++i) {
        const TListRow& a = (*rows)[i];
        const TListRow& b = (*back)[i];
        Check(a.Code == b.Code && a.Name == b.Name && a.Market == b.Market && a.Price == b.Price &&
              a.Change == b.Change && a.Volume == b.Volume && a.Amount == b.Amount);
    }
    return 0;
}

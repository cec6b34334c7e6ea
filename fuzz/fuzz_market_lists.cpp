// The market overview's reply (GBK): one "[[…]]" group of ranking rows per
// list, split into groups, rows and the grid's columns as the dialog shows
// them.
#include "quote/gbk.h"
#include "services/getmarketthread.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Each piece sits between an opening and a closing bracket of the text it
// came from, in order.
void CheckInOrder(const QString& text, const QString& piece, qsizetype& from) {
    const qsizetype at = text.indexOf(u'[' + piece + u']', from);
    if (at < 0)
        std::abort();
    from = at + 1;
}

void CheckRow(const QString& text, const TMarketRow& r) {
    QString plain = text;
    plain.remove(u'"');
    const qsizetype commas = plain.count(u',');
    if (r.Fields != (commas == 0 ? 0 : commas < 3 ? 2 : 4))
        std::abort();
    for (const QString* field : {&r.Code, &r.Name, &r.Value, &r.Price}) {
        if (field->contains(u'"') || (field != &r.Price && field->contains(u',')))
            std::abort();
    }
    if (r.Fields == 0 && !QString(r.Code + r.Name + r.Value + r.Price).isEmpty())
        std::abort();
    if (r.Fields == 2 && !QString(r.Value + r.Price).isEmpty())
        std::abort();
    if (r.Fields == 4) {
        // Nothing lost but the two-letter market prefix of the code.
        const QString joined = r.Code + u',' + r.Name + u',' + r.Value + u',' + r.Price;
        const qsizetype prefix = std::min<qsizetype>(2, plain.indexOf(u','));
        if (plain.mid(prefix) != joined)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply = QString::fromStdString(
        DecodeGbk(std::string_view(reinterpret_cast<const char*>(data), size)));
    qsizetype groupFrom = 0;
    for (const QString& group : SplitMarketGroups(reply)) {
        // An empty list holds its place; any other group runs from the first
        // row's "[" through the last row's "]".
        if (group.isEmpty())
            continue;
        if (!group.startsWith(u'[') || !group.endsWith(u']') || group.contains(u"]]"))
            std::abort();
        CheckInOrder(reply, group, groupFrom);
        qsizetype rowFrom = 0;
        for (const QString& row : SplitMarketRows(group)) {
            if (row.contains(u']'))
                std::abort();
            CheckInOrder(group, row, rowFrom);
            CheckRow(row, SplitMarketRow(row));
        }
    }
    return 0;
}

// The lookup service's catalogue file as the lookup thread reads it (UTF-8
// text with "text:'…'," entries), published and searched the way the code
// boxes search it while the user types.
#include "portfolio/stockcatalogue.h"
#include "quote/defines.h"
#include "quote/gbk.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The plain walk over the entries that the one-text search must agree
// with: the display part of each entry holding the typed text, in order.
QStringList EntriesHolding(const std::vector<QString>& entries, const QString& typed) {
    QStringList found;
    if (typed.isEmpty() || typed.contains(u'\n'))
        return found;
    for (const QString& e : entries) {
        if (found.size() == kCandidateLimit)
            break;
        if (e.contains(typed))
            found.append(e.left(e.indexOf(u'\t') < 0 ? e.size() : e.indexOf(u'\t')));
    }
    return found;
}

void CheckEntries(const QString& text, const std::vector<QString>& entries) {
    qsizetype from = 0;
    for (const QString& e : entries) {
        if (e.isEmpty() || e.contains(u'\n') || e.contains(u'\r'))
            std::abort();
        qsizetype codeEnd = 0;
        while (codeEnd < e.size() && e[codeEnd] != u' ' && e[codeEnd] != u'\t')
            ++codeEnd;
        const std::string code = e.left(codeEnd).toStdString();
        if (!IsValidCode(code) || code == kSeparatorCode)
            std::abort();
        // Taken whole from between the markers, in the file's order.
        const qsizetype at = text.indexOf(u"text:'" + e + u"',", from);
        if (at < 0)
            std::abort();
        from = at + 1;
    }
}

// What taking a candidate puts into the code and name boxes.
void CheckCandidate(const QString& display) {
    const TCandidate c = SplitCandidate(display);
    const qsizetype blank = display.indexOf(u' ');
    if (c.Code != display.left(blank < 0 ? display.size() : blank))
        std::abort();
    if (blank < 0 ? !c.Name.isEmpty() : !display.mid(blank + 1).startsWith(c.Name))
        std::abort();
    if (GbkByteCount(c.Name.toStdString()) > 8)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TStockCatalogue* catalogue =
        new TStockCatalogue;  // lives for the run, like the program's
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<QString> entries = ParseCatalogueText(text);
    CheckEntries(text, entries);
    catalogue->Publish(entries);
    if (catalogue->Size() != entries.size())
        std::abort();

    // Typed texts of every day, and a piece of one entry chosen by the
    // input's last bytes so that most inputs have hits.
    QStringList typed = {QStringLiteral("6"), QStringLiteral("00"), QStringLiteral("银行"),
                         QStringLiteral(" "), QStringLiteral("\t")};
    if (!entries.empty() && size >= 3) {
        const QString& e = entries[data[size - 1] % entries.size()];
        typed << e.mid(data[size - 2] % e.size(), 1 + data[size - 3] % 8);
    }
    for (const QString& t : typed) {
        const QStringList shown = catalogue->Match(t);
        if (shown != EntriesHolding(entries, t))
            std::abort();
        for (const QString& s : shown)
            CheckCandidate(s);
    }
    return 0;
}

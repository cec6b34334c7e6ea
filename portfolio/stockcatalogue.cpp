#include "portfolio/stockcatalogue.h"

#include "quote/defines.h"
#include "quote/gbk.h"

#include <algorithm>
#include <utility>

// All entries in one text, each ended by a line break, so that one search
// of the typed text walks the whole catalogue; a hit is mapped back to its
// entry through the entries' start positions.
struct TStockCatalogue::List {
    QString Text;
    std::vector<qsizetype> Starts;   // of each entry in Text
    std::vector<qsizetype> Display;  // length of each entry's display part
};

namespace {

constexpr QChar kEnd = u'\n';

bool IsEntry(QStringView entry) {
    if (entry.contains(kEnd) || entry.contains(u'\r'))
        return false;
    qsizetype codeEnd = 0;
    while (codeEnd < entry.size() && entry[codeEnd] != u' ' && entry[codeEnd] != u'\t')
        ++codeEnd;
    const QString code = entry.left(codeEnd).toString();
    return code != QLatin1String(kSeparatorCode) && IsValidCode(code.toStdString());
}

}  // namespace

TStockCatalogue::TStockCatalogue() = default;
TStockCatalogue::~TStockCatalogue() = default;

void TStockCatalogue::Publish(const std::vector<QString>& entries) {
    auto list = std::make_shared<List>();
    qsizetype total = 0;
    for (const QString& e : entries)
        total += e.size() + 1;
    list->Text.reserve(total);
    list->Starts.reserve(entries.size());
    list->Display.reserve(entries.size());
    for (const QString& e : entries) {
        list->Starts.push_back(list->Text.size());
        const qsizetype tab = e.indexOf(u'\t');
        list->Display.push_back(tab < 0 ? e.size() : tab);
        list->Text += e;
        list->Text += kEnd;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    list_ = std::move(list);
}

void TStockCatalogue::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    list_.reset();
}

std::shared_ptr<const TStockCatalogue::List> TStockCatalogue::Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_;
}

size_t TStockCatalogue::Size() const {
    const auto list = Current();
    return list ? list->Starts.size() : 0;
}

QStringList TStockCatalogue::Match(QStringView typed, int limit) const {
    QStringList found;
    const auto list = Current();
    // A line break would match across two entries.
    if (!list || typed.isEmpty() || typed.contains(kEnd) || limit <= 0)
        return found;
    const QStringView text(list->Text);
    qsizetype from = 0;
    while (found.size() < limit) {
        const qsizetype hit = text.indexOf(typed, from, Qt::CaseSensitive);
        if (hit < 0)
            break;
        const auto next = std::upper_bound(list->Starts.begin(), list->Starts.end(), hit);
        const size_t i = static_cast<size_t>(next - list->Starts.begin()) - 1;
        found.append(text.mid(list->Starts[i], list->Display[i]).toString());
        if (next == list->Starts.end())
            break;
        from = *next;
    }
    return found;
}

std::vector<QString> ParseCatalogueText(QStringView text) {
    static const QString kOpen = QStringLiteral("text:'");
    static const QString kClose = QStringLiteral("',");
    std::vector<QString> entries;
    for (qsizetype at = text.indexOf(kOpen); at >= 0; at = text.indexOf(kOpen, at)) {
        at += kOpen.size();
        const qsizetype end = text.indexOf(kClose, at);
        if (end < 0)
            break;
        const QStringView entry = text.mid(at, end - at);
        if (!entry.isEmpty() && IsEntry(entry))
            entries.push_back(entry.toString());
    }
    return entries;
}

TCandidate SplitCandidate(const QString& display) {
    const qsizetype blank = display.indexOf(u' ');
    if (blank < 0)
        return {display, {}};
    const std::string name = display.mid(blank + 1).toStdString();
    return {display.left(blank), QString::fromStdString(GbkPrefix(name, 8))};
}

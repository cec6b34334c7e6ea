#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <mutex>
#include <vector>

// Candidate lists show at most this many entries.
inline constexpr int kCandidateLimit = 11;

// The lookup list: one entry per security, "code name", optionally a tab
// and further search text (pinyin initials). Filled once by the catalogue
// download and read by the code boxes while the user types.
//
// Publish() swaps the whole list in one step; readers hold on to the list
// they started with, so none ever sees a half-filled one.
class TStockCatalogue final {
public:
    TStockCatalogue();
    ~TStockCatalogue();
    TStockCatalogue(const TStockCatalogue&) = delete;
    TStockCatalogue& operator=(const TStockCatalogue&) = delete;

    void Publish(const std::vector<QString>& entries);
    void Clear();
    size_t Size() const;

    // The display parts (text before the tab) of the first `limit` entries
    // that contain `typed`, exactly and case-sensitively, in catalogue
    // order. Empty text matches nothing.
    QStringList Match(QStringView typed, int limit = kCandidateLimit) const;

private:
    struct List;
    std::shared_ptr<const List> Current() const;

    mutable std::mutex mutex_;
    std::shared_ptr<const List> list_;
};

// The entries between the markers "text:'" and "'," of the lookup
// service's file, in order. An entry whose text before the first blank is
// not a security code is skipped.
std::vector<QString> ParseCatalogueText(QStringView text);

// What taking a candidate puts into the code and name boxes: the text
// before the first blank, and at most 8 GBK bytes (four Chinese
// characters) of what follows it.
struct TCandidate {
    QString Code;
    QString Name;
};
TCandidate SplitCandidate(const QString& display);

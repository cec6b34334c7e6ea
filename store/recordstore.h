#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TCalcGain;
class TRecordLists;

// The watched list, the index lists and the quote snapshot as kept in table
// "Stocks" of the settings store, loaded into and saved from the record
// lists. Each call opens the store for its own duration; store errors
// propagate as std::runtime_error (SaveState excepted).

struct TIndexListCounts {
    int FixedIndexCount = 0;   // rows of section "ZSFix"
    int ScrollIndexCount = 0;  // indices of the rolling line, section "ZSScroll"
};

// A message for the user, shown by whoever has a window.
struct TUserMessage {
    QString Text;
    QString Caption;
};

// Codes of the keys of section "Stocks" (code + three-digit position) in
// display order: by position, ties in key order, out-of-range positions
// included; a position that is not three digits counts as 0. Keys whose
// code is not a code are skipped, and a code listed twice is kept once
// (two records of one security would write the same series file).
std::vector<std::string> OrderedStockCodes(const QStringList& keys);

// Frees the watched records (saving their series) and loads them anew: one
// record per active entry of the order, holdings included. A holding with
// trade price and count but no cost price gets its cost and break-even
// prices from `calculator` (reset first). Returns StockCount.
int LoadStockList(const QString& settingsPath, TRecordLists& lists, TCalcGain& calculator);

// Frees the index records and loads sections "ZSFix" and "ZSScroll" in key
// order, plus the companions sh000300 and sz399107 (Index -1) when
// sz399001 is listed. An index listed twice is kept once.
TIndexListCounts LoadIndexLists(const QString& settingsPath, TRecordLists& lists);

// The last saved quote texts into the records, so rows show them until the
// first refresh.
void LoadSnapshot(const QString& settingsPath, const TRecordLists& lists);

struct TLoadedLists {
    int StockCount = 0;
    TIndexListCounts Indexes;
};

// LoadStockList, LoadIndexLists and LoadSnapshot in one, reading the table
// once: the load at start.
TLoadedLists LoadRecordLists(const QString& settingsPath, TRecordLists& lists,
                             TCalcGain& calculator);

// In one transaction: the order of the watched list (when rewriteOrder),
// the quote snapshot of every record, and the window position when one is
// given. On a store error whatever was written before it is still
// committed and the message to show comes back ("配置保存失败，" and the
// error, captioned with `title`). A list longer than the order keys can
// number (kMaxWatchedRows) keeps its stored order, and says so the same way.
std::optional<TUserMessage> SaveState(const QString& settingsPath, const TRecordLists& lists,
                                      bool rewriteOrder, std::optional<QPoint> windowPosition,
                                      const QString& title);

// Thousandths of a price given as a binary float: the decimal the value
// stands for (its shortest round-trip form), extra decimals cut. Plain
// multiplication would turn 10.13 into 10129. 0 for values out of range.
int64_t MilliFromDouble(double value);
int64_t MilliFromFloat(float value);

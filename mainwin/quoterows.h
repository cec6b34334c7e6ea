#pragma once

#include "detail/hover.h"
#include "portfolio/totleearn.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <functional>
#include <string_view>

class TCalcGain;
class TMainInfo;
class TQuoteGrid;
class TRecordLists;
struct TInterfaceSettings;
struct TQuoteData;

// What a button press on a row selects: the watched security or index it
// shows. FullCode carries the market ("sh600000"); empty when unknown.
struct TRowSelection {
    QString Code;
    QString Name;
    QString FullCode;
    bool WatchedRow = false;  // a row of the watched list with its record
    int Record = -1;          // that record's place in the watched list
};

// The grid's rows from the records: row 0 the titles, one row per watched
// security, the fixed index rows, and the rolling line that shows the
// other indices one after another. Knows the row counts; draws nothing
// itself.
class TQuoteRows final {
public:
    TQuoteRows(TQuoteGrid& grid, const TRecordLists& lists);

    // After the lists were loaded: the grid's rows rebuilt and filled in
    // their start-up form (whole index names, each index's own gain).
    void Reload(int stockCount, int fixedIndexCount, int scrollIndexCount);
    // One watched row added (+1) or removed (-1): every row filled again,
    // as a refresh fills it.
    void RowsChanged(int delta);
    // A refresh's results: each watched row's gain with `calculator`, its
    // texts, the totals and the fixed index rows. `each` sees every watched
    // record with the quote its row shows.
    void ApplyQuotes(TCalcGain& calculator,
                     const std::function<void(const TMainInfo&, const TQuoteData&)>& each);
    // Privacy mode: the gain column, holding rows and totals alike, shows
    // "***"; every row is filled again at once.
    void SetPrivacy(bool on);
    bool Privacy() const { return privacy_; }
    // The refresh interval the stale rule counts with (3 s unless set).
    void SetRefreshInterval(int ms) { intervalMs_ = ms; }
    // The rolling line's next index; nothing while the pointer rests on it.
    void NextIndexLine();
    // The rolling line starts again with its first index.
    void RestartIndexLine() { indexLinePos_ = fixedIndexCount_ - 1; }

    // Column widths and row heights from the settings; the grid's whole
    // size, which the window keeps within `screen` (empty: no limit).
    QSize Layout(const TInterfaceSettings& ui, const QSize& screen);

    TRowSelection Select(int row) const;
    THoverGrid HoverGrid() const;

    int StockCount() const { return stockCount_; }
    int FixedIndexCount() const { return fixedIndexCount_; }
    int ScrollIndexCount() const { return scrollIndexCount_; }
    int IndexLinePos() const { return indexLinePos_; }
    bool PointerOnIndexLine() const { return pointerOnIndexLine_; }
    void SetPointerOnIndexLine(bool on) { pointerOnIndexLine_ = on; }
    const TTotleEarn& Totals() const { return totals_; }
    // Every watched and fixed index row was stale at the last refresh.
    bool AllStale() const { return allStale_; }

private:
    void FillAll(bool atReload);
    void SetQuoteColumns(int row, const TMainInfo& record, const TQuoteData& q, bool indexRow);
    void FillStockRow(int row, const TMainInfo& record, const TQuoteData& q);
    void FillIndexRow(int row, const TMainInfo& record, bool atReload);
    void FillIndexLine();
    std::string_view Money(std::string_view text) const;
    // Stale rows in the stale colour, a suspended one's change as 停牌.
    void MarkAge(int row, const TMainInfo& record, const TQuoteData& q);

    TQuoteGrid& grid_;
    const TRecordLists& lists_;
    int stockCount_ = 0;
    int fixedIndexCount_ = 0;
    int scrollIndexCount_ = 0;
    int indexLinePos_ = -1;
    int intervalMs_ = 3000;
    bool allStale_ = false;
    int freshRows_ = 0;  // rows of the refresh being filled that are not stale
    QDateTime now_;      // the clock as the rows being filled are judged by it
    bool pointerOnIndexLine_ = false;
    bool privacy_ = false;
    TTotleEarn totals_;
};

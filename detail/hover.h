#pragma once

#include <optional>

class TRecordLists;
struct TTotleEarn;

// The main window's grid as the detail popup needs to know it. Row 0 is
// the title row, rows 1..StockCount show StockRecords in order, the fixed
// index rows follow, and the last row is the rolling index line.
struct THoverGrid {
    const TRecordLists* Lists = nullptr;
    int StockCount = 0;
    int RowCount = 0;
    int IndexLinePos = -1;               // IndexRecords entry of the rolling line; -1 none yet
    const TTotleEarn* Totals = nullptr;  // shown on index rows; null shows none
};

enum class THoverKind {
    Outside,       // title row or no row: the popup closes
    Stock,         // Record is a StockRecords position
    Index,         // Record is an IndexRecords position
    MissingIndex,  // the rolling line before it shows any index
    Beyond,        // an index row past the end of IndexRecords: nothing happens
};

struct THoverTarget {
    THoverKind Kind = THoverKind::Outside;
    int Record = -1;
    // What the main window's "pointer on the rolling line" flag becomes;
    // unset for rows that leave it alone.
    std::optional<bool> OnIndexLine;
};

// Which record a grid row stands for (row -1: the pointer is on no row).
THoverTarget ResolveHoverRow(int row, const THoverGrid& grid);

// What a ShowDetailFor call did, for the main window to follow up on.
struct THoverOutcome {
    enum class TAction {
        Kept,     // same row as last time: the popup keeps its snapshot
        Closed,   // hidden; the main window takes the focus back
        Shown,    // refilled, placed and shown
        Skipped,  // a row without a record: nothing changed
    };
    TAction Action = TAction::Kept;
    std::optional<bool> PointerOnIndexLine;  // set the main window's flag when present
};

#include "detail/hover.h"

#include "quote/recordlists.h"

THoverTarget ResolveHoverRow(int row, const THoverGrid& grid) {
    THoverTarget t;
    if (row <= 0 || row >= grid.RowCount || grid.Lists == nullptr)
        return t;

    if (row <= grid.StockCount) {
        t.OnIndexLine = false;
        const int pos = row - 1;
        if (pos < static_cast<int>(grid.Lists->StockRecords().size())) {
            t.Kind = THoverKind::Stock;
            t.Record = pos;
        } else {
            t.Kind = THoverKind::Beyond;
        }
        return t;
    }

    const int indexCount = static_cast<int>(grid.Lists->IndexRecords().size());
    const bool rolling = row == grid.RowCount - 1;
    t.OnIndexLine = rolling;
    if (rolling && (indexCount == 0 || grid.IndexLinePos < 0)) {
        t.Kind = THoverKind::MissingIndex;
        return t;
    }
    const int pos = rolling ? grid.IndexLinePos : row - grid.StockCount - 1;
    if (pos >= indexCount) {
        t.Kind = THoverKind::Beyond;
        return t;
    }
    t.Kind = THoverKind::Index;
    t.Record = pos;
    return t;
}

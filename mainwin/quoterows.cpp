#include "mainwin/quoterows.h"

#include "mainwin/gridcolumns.h"
#include "mainwin/gridtexts.h"
#include "mainwin/quotegrid.h"
#include "portfolio/gains.h"
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/maininfo.h"
#include "quote/privacymask.h"
#include "quote/recordlists.h"
#include "quote/staleness.h"
#include "store/settings.h"

#include <algorithm>
#include <vector>

TQuoteRows::TQuoteRows(TQuoteGrid& grid, const TRecordLists& lists) : grid_(grid), lists_(lists) {}

void TQuoteRows::Reload(int stockCount, int fixedIndexCount, int scrollIndexCount) {
    stockCount_ = stockCount;
    fixedIndexCount_ = fixedIndexCount;
    scrollIndexCount_ = scrollIndexCount;
    grid_.SetSections(stockCount_, fixedIndexCount_);
    FillAll(true);
}

void TQuoteRows::RowsChanged(int delta) {
    const int listed = static_cast<int>(lists_.StockRecords().size());
    stockCount_ = std::clamp(stockCount_ + delta, 0, listed);
    // Rows below the change moved: every row is filled again from its
    // record, as a refresh fills it, rather than showing its neighbour's
    // figures or its start-up form until the next refresh.
    grid_.SetSections(stockCount_, fixedIndexCount_);
    FillAll(false);
}

void TQuoteRows::SetQuoteColumns(int row, const TMainInfo& record, const TQuoteData& q,
                                 bool indexRow) {
    TQuoteGrid& g = grid_;
    g.SetCell(row, 0, indexRow ? IndexCodeText(record.Code) : record.Code);
    g.SetCell(row, 2, q.Price);
    g.SetCell(row, 3, q.Change);
    g.SetCell(row, 4, q.ChangePct);
    g.SetCell(row, 5, q.VolumeText);
    g.SetCell(row, 6, q.AmountText);
    g.SetCell(row, 7, indexRow ? "-" : q.BidPrice.View());
    g.SetCell(row, 8, indexRow ? "-" : q.AskPrice.View());
    g.SetCell(row, 9, indexRow ? "-" : q.BidVol.View());
    g.SetCell(row, 10, indexRow ? "-" : q.AskVol.View());
    g.SetCell(row, 11, indexRow ? "-" : q.OrderRatio.View());
    g.SetCell(row, 12, indexRow ? "-" : q.TurnoverRate.View());
    g.SetCell(row, 13, q.PrevClose);
    g.SetCell(row, 14, q.Open);
    g.SetCell(row, 15, q.High);
    g.SetCell(row, 16, q.Low);
}

void TQuoteRows::MarkAge(int row, const TMainInfo& record, const TQuoteData& q) {
    const bool hongKong = q.CodeEx.rfind("hk", 0) == 0 || record.Code.rfind("hk", 0) == 0;
    const TQuoteAge age = QuoteAge(q, hongKong, now_, intervalMs_);
    grid_.SetRowStale(row, age.Stale);
    if (!age.Stale)
        ++freshRows_;
    if (age.Suspended)
        grid_.SetCell(row, 3, "停牌");
}

void TQuoteRows::FillStockRow(int row, const TMainInfo& record, const TQuoteData& q) {
    SetQuoteColumns(row, record, q, false);
    MarkAge(row, record, q);
    grid_.SetCell(row, kNameColumn, q.Name);
    grid_.SetCell(row, kLimitUpColumn, record.LimitUpText);
    grid_.SetCell(row, kLimitDownColumn, record.LimitDownText);
    grid_.SetCell(row, kGainColumn,
                  record.Code == kSeparatorCode ? std::string_view() : Money(record.GainText));
}

std::string_view TQuoteRows::Money(std::string_view text) const {
    return privacy_ ? std::string_view(kPrivacyMask) : text;
}

void TQuoteRows::SetPrivacy(bool on) {
    if (privacy_ == on)
        return;
    privacy_ = on;
    FillAll(false);
}

void TQuoteRows::FillIndexRow(int row, const TMainInfo& record, bool atReload) {
    const TQuoteData q = record.Quote();
    SetQuoteColumns(row, record, q, true);
    MarkAge(row, record, q);
    grid_.SetCell(row, kNameColumn, atReload ? q.Name : GbkPrefix(q.Name, 8));
    grid_.SetCell(row, kGainColumn, Money(atReload ? record.GainText : totals_.TotalGain));
}

void TQuoteRows::FillAll(bool atReload) {
    now_ = Clock::Now();
    const auto& stocks = lists_.StockRecords();
    for (int i = 0; i < stockCount_ && i < static_cast<int>(stocks.size()); ++i) {
        const TMainInfo& record = *stocks[static_cast<size_t>(i)];
        FillStockRow(i + 1, record, record.Quote());
    }
    const auto& indexes = lists_.IndexRecords();
    for (int j = 0; j < fixedIndexCount_ && j < static_cast<int>(indexes.size()); ++j) {
        const int row = stockCount_ + j + 1;
        FillIndexRow(row, *indexes[static_cast<size_t>(j)], atReload);
        grid_.SetCell(row, kLimitUpColumn, "-");
        grid_.SetCell(row, kLimitDownColumn, "-");
    }
    FillIndexLine();
    grid_.FlushChanges();
}

void TQuoteRows::ApplyQuotes(TCalcGain& calculator,
                             const std::function<void(const TMainInfo&, const TQuoteData&)>& each) {
    now_ = Clock::Now();
    freshRows_ = 0;
    TPortfolioSums sums;
    const auto& stocks = lists_.StockRecords();
    for (size_t i = 0; i < stocks.size(); ++i) {
        TMainInfo& record = *stocks[i];
        ApplyRowGains(record, calculator, sums);
        const TQuoteData q = record.Quote();
        // A record appended since the last row change has no row yet.
        if (static_cast<int>(i) < stockCount_)
            FillStockRow(static_cast<int>(i) + 1, record, q);
        if (each)
            each(record, q);
    }
    totals_ = sums.Totals();

    const auto& indexes = lists_.IndexRecords();
    for (int j = 0; j < fixedIndexCount_ && j < static_cast<int>(indexes.size()); ++j) {
        const TMainInfo& record = *indexes[static_cast<size_t>(j)];
        if (record.Index >= 0)
            FillIndexRow(stockCount_ + j + 1, record, false);
    }
    allStale_ = freshRows_ == 0 && stockCount_ + fixedIndexCount_ > 0;
    grid_.FlushChanges();
}

void TQuoteRows::NextIndexLine() {
    if (pointerOnIndexLine_)
        return;
    if (lists_.IndexRecords().empty() || scrollIndexCount_ == 0)
        return;
    ++indexLinePos_;
    now_ = Clock::Now();
    if (indexLinePos_ < fixedIndexCount_ || indexLinePos_ >= fixedIndexCount_ + scrollIndexCount_)
        indexLinePos_ = fixedIndexCount_;
    FillIndexLine();
    grid_.FlushChanges();
}

void TQuoteRows::FillIndexLine() {
    const auto& indexes = lists_.IndexRecords();
    if (indexLinePos_ < 0 || indexLinePos_ >= static_cast<int>(indexes.size()))
        return;
    const TMainInfo& record = *indexes[static_cast<size_t>(indexLinePos_)];
    const TQuoteData q = record.Quote();
    const int row = grid_.IndexLineRow();
    SetQuoteColumns(row, record, q, true);
    MarkAge(row, record, q);
    grid_.SetCell(row, kNameColumn, GbkPrefix(q.Name, 8));
    grid_.SetCell(row, kLimitUpColumn, "");
    grid_.SetCell(row, kLimitDownColumn, "");
    grid_.SetCell(row, kGainColumn, Money(totals_.TotalGain));
}

QSize TQuoteRows::Layout(const TInterfaceSettings& ui, const QSize& screen) {
    std::vector<int> widths(kGridColumnCount);
    for (int c = 0; c < kGridColumnCount; ++c) {
        const bool shown = ui.Fields.contains(u',' + QString::number(c) + u',');
        // A figure is never cut: a column widens to its widest text.
        widths[static_cast<size_t>(c)] =
            shown ? std::max(kGridColumns[c].Width, grid_.NeededWidth(c)) : -1;
    }
    const int rows = grid_.RowCount();
    std::vector<int> heights(static_cast<size_t>(rows), kGridRowHeight);
    for (int r = 1; r < rows; ++r) {
        if (grid_.CellText(r, kCodeColumn) == kSeparatorCode)
            heights[static_cast<size_t>(r)] = ui.DivideHeight;
    }
    heights.front() = ui.ShowTitle ? kGridRowHeight : -1;
    heights.back() = ui.ShowDP && scrollIndexCount_ > 0 ? kGridRowHeight : -1;
    grid_.SetSizes(widths, heights);

    // The window is kept on the screen, so what reaches past the screen's
    // edges could never be seen: a longer grid stops there and nothing
    // beyond is painted or kept in a backing store.
    QSize content = grid_.ContentSize();
    if (!screen.isEmpty())
        content = content.boundedTo(screen);
    return content;
}

TRowSelection TQuoteRows::Select(int row) const {
    TRowSelection s;
    if (row <= 0 || row >= grid_.RowCount())
        return s;
    s.Name = QString::fromStdString(grid_.CellText(row, kNameColumn));
    s.Code = QString::fromStdString(grid_.CellText(row, kCodeColumn));
    const auto& stocks = lists_.StockRecords();
    const auto& indexes = lists_.IndexRecords();
    if (row <= stockCount_) {
        if (row - 1 < static_cast<int>(stocks.size())) {
            const TMainInfo& record = *stocks[static_cast<size_t>(row - 1)];
            s.FullCode =
                QString::fromStdString(record.Read([](const TQuoteData& q) { return q.CodeEx; }));
            s.WatchedRow = true;
            s.Record = row - 1;
        }
        return s;
    }
    const int index = row == grid_.IndexLineRow() ? indexLinePos_ : row - stockCount_ - 1;
    if (index >= 0 && index < static_cast<int>(indexes.size()))
        s.FullCode = QString::fromStdString(indexes[static_cast<size_t>(index)]->Code);
    return s;
}

THoverGrid TQuoteRows::HoverGrid() const {
    THoverGrid grid;
    grid.Lists = &lists_;
    grid.StockCount = stockCount_;
    grid.RowCount = grid_.RowCount();
    grid.IndexLinePos = indexLinePos_;
    grid.Totals = &totals_;
    return grid;
}

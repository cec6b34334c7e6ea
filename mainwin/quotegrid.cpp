#include "mainwin/quotegrid.h"

#include "gui/fonts.h"
#include "quote/defines.h"

#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace {

const std::string kEmpty;

}  // namespace

TQuoteGrid::TQuoteGrid(QWidget* parent) : QWidget(parent), widths_(kGridColumnCount) {
    for (int c = 0; c < kGridColumnCount; ++c)
        widths_[static_cast<size_t>(c)] = kGridColumns[c].Width;
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    SetAppearance(QStringLiteral("Tahoma"), TColorSettings(), false);
    SetSections(0, 0);
}

TQuoteGrid::~TQuoteGrid() = default;

void TQuoteGrid::SetSections(int stockCount, int fixedIndexCount) {
    stockCount_ = std::max(0, stockCount);
    fixedIndexCount_ = std::max(0, fixedIndexCount);
    rowCount_ = stockCount_ + fixedIndexCount_ + 2;
    cells_.assign(static_cast<size_t>(rowCount_) * kGridColumnCount, TCell());
    heights_.assign(static_cast<size_t>(rowCount_), kGridRowHeight);
    for (int c = 0; c < kGridColumnCount; ++c)
        SetCell(0, c, kGridColumns[c].Title);
    Relayout();
    dirty_.assign(static_cast<size_t>(rowCount_), 0);
    anyDirty_ = false;
    update();
}

TQuoteGrid::TRowKind TQuoteGrid::RowKind(int row) const {
    if (row <= 0)
        return TRowKind::Title;
    if (row <= stockCount_)
        return IsSeparatorRow(row) ? TRowKind::Separator : TRowKind::Stock;
    if (row == rowCount_ - 1)
        return TRowKind::IndexLine;
    return TRowKind::FixedIndex;
}

bool TQuoteGrid::IsSeparatorRow(int row) const {
    return row > 0 && Cell(row, kCodeColumn).Utf8 == kSeparatorCode;
}

void TQuoteGrid::SetCell(int row, int column, std::string_view utf8) {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= kGridColumnCount)
        return;
    TCell& cell = Cell(row, column);
    if (cell.Utf8 == utf8)
        return;
    cell.Utf8.assign(utf8);
    cell.Text.setText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    cell.Advance = -1;
    MarkDirty(row);
}

const std::string& TQuoteGrid::CellText(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= kGridColumnCount)
        return kEmpty;
    return Cell(row, column).Utf8;
}

void TQuoteGrid::MarkDirty(int row) {
    if (static_cast<size_t>(row) < dirty_.size()) {
        dirty_[static_cast<size_t>(row)] = 1;
        anyDirty_ = true;
    }
}

void TQuoteGrid::FlushChanges() {
    if (!anyDirty_)
        return;
    // One band per run of changed rows: the stocks at the top and the
    // indices at the bottom must not drag every row between into the
    // repaint.
    QRegion region;
    int top = -1, bottom = -1;
    for (size_t r = 0; r < dirty_.size(); ++r) {
        const int y = rowTops_[r];
        if (!dirty_[r] || y < 0) {
            if (!dirty_[r] && top >= 0) {
                region += QRect(0, top, width(), bottom - top);
                top = -1;
            }
            continue;
        }
        dirty_[r] = 0;
        if (top < 0)
            top = y;
        bottom = y + heights_[r];
    }
    if (top >= 0)
        region += QRect(0, top, width(), bottom - top);
    anyDirty_ = false;
    if (!region.isEmpty())
        update(region);
}

void TQuoteGrid::SetSizes(const std::vector<int>& columnWidths,
                          const std::vector<int>& rowHeights) {
    for (size_t c = 0; c < widths_.size() && c < columnWidths.size(); ++c)
        widths_[c] = std::max(-1, columnWidths[c]);
    for (size_t r = 0; r < heights_.size() && r < rowHeights.size(); ++r)
        heights_[r] = std::max(-1, rowHeights[r]);
    Relayout();
}

void TQuoteGrid::Relayout() {
    // Positions follow from the sizes; each visible cell is followed by
    // its one-pixel line, and one line runs before the first.
    columnLefts_.assign(kGridColumnCount, -1);
    int x = 1;
    for (int c = 0; c < kGridColumnCount; ++c) {
        const int w = widths_[static_cast<size_t>(c)];
        if (w < 0)
            continue;
        columnLefts_[static_cast<size_t>(c)] = x;
        x += w + 1;
    }
    rowTops_.assign(static_cast<size_t>(rowCount_), -1);
    int y = 1;
    for (int r = 0; r < rowCount_; ++r) {
        const int h = heights_[static_cast<size_t>(r)];
        if (h < 0)
            continue;
        rowTops_[static_cast<size_t>(r)] = y;
        y += h + 1;
    }
    contentSize_ = QSize(x, y);
    update();
}

QSize TQuoteGrid::ContentSize() const {
    return contentSize_;
}

int TQuoteGrid::RowAt(int y) const {
    // The line below a row belongs to it: a pointer crossing from row to
    // row never passes over "no row".
    if (y >= contentSize_.height())
        return -1;
    int row = -1;
    for (int r = 0; r < rowCount_; ++r) {
        const int top = rowTops_[static_cast<size_t>(r)];
        if (top < 0)
            continue;
        if (y < top)
            break;
        row = r;
    }
    return row;
}

QRect TQuoteGrid::CellRect(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= kGridColumnCount)
        return {};
    const int x = columnLefts_[static_cast<size_t>(column)];
    const int y = rowTops_[static_cast<size_t>(row)];
    if (x < 0 || y < 0)
        return {};
    return QRect(x, y, widths_[static_cast<size_t>(column)], heights_[static_cast<size_t>(row)]);
}

QFont TQuoteGrid::GridFont(const QString& fontName) {
    QFont font(ResolveFontFamily(fontName));
    const bool song = fontName == QStringLiteral("宋体");
    font.setPixelSize(song ? 12 : 11);  // 9 pt and 8 pt at 96 dpi
    return font;
}

void TQuoteGrid::SetAppearance(const QString& fontName, const TColorSettings& colors,
                               bool transparent) {
    const QFont font = GridFont(fontName);
    if (!metrics_ || font != font_) {
        font_ = font;
        metrics_.emplace(font_);
        for (TCell& cell : cells_)
            cell.Advance = -1;
    }
    colors_ = colors;
    transparent_ = transparent;
    update();
}

TQuoteGrid::TCellStyle TQuoteGrid::CellStyle(int row, int column) const {
    TCellStyle style;
    const QColor white = ToQColor(kGridBackColor);
    switch (RowKind(row)) {
        case TRowKind::Title:
            style.Background = transparent_ ? white : ToQColor(kGridFrameColor);
            style.Text = ToQColor(colors_.TitleFont);
            style.Align = Qt::AlignHCenter;
            return style;
        case TRowKind::Separator:
            style.Background = white;
            style.HasText = false;
            return style;
        case TRowKind::Stock:
            style.Background = white;
            break;
        case TRowKind::FixedIndex:
            style.Background = transparent_ ? white : ToQColor(kIndexRowColor);
            break;
        case TRowKind::IndexLine:
            style.Background = transparent_ ? white : ToQColor(kIndexLineColor);
            break;
    }
    style.Text =
        TextQColor(colors_, DataTextColor(column, CellText(row, kChangeColumn),
                                          CellText(row, column), CellText(row, kPrevCloseColumn)));
    style.Align = column <= kNameColumn ? Qt::AlignLeft : Qt::AlignRight;
    return style;
}

void TQuoteGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect clip = event->rect();
    // The lines are what is left of this fill between the cells.
    painter.fillRect(clip, ToQColor(kGridFrameColor));
    painter.setFont(font_);
    for (int r = 0; r < rowCount_; ++r) {
        const int top = rowTops_[static_cast<size_t>(r)];
        if (top < 0)
            continue;
        if (top > clip.bottom())
            break;
        const int height = heights_[static_cast<size_t>(r)];
        if (top + height <= clip.top())
            continue;
        // Descenders stay inside their row and off the line below it.
        painter.setClipRect(QRect(0, top, contentSize_.width(), height).intersected(clip));
        for (int c = 0; c < kGridColumnCount; ++c) {
            const int left = columnLefts_[static_cast<size_t>(c)];
            if (left < 0)
                continue;
            const QRect rect(left, top, widths_[static_cast<size_t>(c)], height);
            if (rect.left() > clip.right() + 1 || rect.right() < clip.left() - 1)
                continue;
            GridDrawCell(painter, c, r, rect);
        }
    }
}

void TQuoteGrid::GridDrawCell(QPainter& painter, int column, int row, const QRect& rect) {
    if (rect.width() <= 0)
        return;
    const TCellStyle style = CellStyle(row, column);
    if (!style.HasText) {
        // Separator cells reach over the lines beside them, so a separator
        // row is one unbroken band; the outer frame stays.
        const QRect band =
            rect.adjusted(-1, 0, 1, 0).intersected(QRect(1, 0, contentSize_.width() - 2, height()));
        painter.fillRect(band, style.Background);
        return;
    }
    painter.fillRect(rect, style.Background);
    TCell& cell = Cell(row, column);
    if (cell.Utf8.empty())
        return;
    if (cell.Advance < 0) {
        cell.Text.prepare(QTransform(), font_);
        cell.Advance = qCeil(cell.Text.size().width());
    }
    int x;
    if (style.Align & Qt::AlignLeft)
        x = rect.left() + 4;
    else if (style.Align & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - cell.Advance) / 2;
    else
        x = rect.left() + rect.width() - 2 - cell.Advance;
    const QPoint topLeft(x, rect.top() + 1);
    painter.setPen(style.Text);
    if (x >= rect.left() && x + cell.Advance <= rect.left() + rect.width()) {
        painter.drawStaticText(topLeft, cell.Text);
        return;
    }
    // Rare: a text wider than its cell stays inside it.
    const QRegion rowClip = painter.clipRegion();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawStaticText(topLeft, cell.Text);
    painter.setClipRegion(rowClip);
}

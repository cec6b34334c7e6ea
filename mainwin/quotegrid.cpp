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
    cells_.clear();
    cells_.resize(static_cast<size_t>(rowCount_) * kGridColumnCount);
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
    cell.Advance = -1;
    cell.Drawn.reset();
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
    // repaint. Rows off the screen, or past the widget's end, keep their
    // mark; a row partly shown is painted whole, since the backing store
    // keeps what it is not told to repaint.
    const QRect shown = shownArea_ ? shownArea_->intersected(rect()) : rect();
    QRegion region;
    int top = -1, bottom = -1;
    bool pending = false;
    for (size_t r = 0; r < dirty_.size(); ++r) {
        const int y = rowTops_[r];
        const bool hidden = y < 0;
        const bool paint = dirty_[r] && !hidden && y <= shown.bottom() &&
                           y + heights_[r] > shown.top() && !shown.isEmpty();
        if (dirty_[r] && !hidden && !paint)
            pending = true;
        if (!paint) {
            if (hidden)
                dirty_[r] = 0;
            if (top >= 0 && !hidden) {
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
    anyDirty_ = pending;
    if (!region.isEmpty())
        update(region);
}

void TQuoteGrid::SetShownArea(const QRect& area) {
    if (area == shownArea_)
        return;
    shownArea_ = area;
    FlushChanges();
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
        glyphs_ = TNumberGlyphs(font_);
        for (TCell& cell : cells_) {
            cell.Advance = -1;
            cell.Drawn.reset();
        }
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
    painter.setFont(font_);
    TPaintState state{painter, std::nullopt, painter.pen().color(), {}, false};
    // One rectangle of the region at a time: what is written straight into
    // the raster stays inside the area being repainted.
    for (const QRect& clip : event->region())
        PaintArea(state, clip);
}

void TQuoteGrid::PaintArea(TPaintState& state, const QRect& clip) {
    if (state.Painter.hasClipping())
        state.Painter.setClipping(false);
    state.RowClip = QRect();
    state.ClipSet = false;
    state.RowFilled = false;
    state.Raster = straightWrites_ ? TRasterView::Of(state.Painter, clip) : std::nullopt;
    const QRect rasterClip = state.Raster ? state.Raster->Clip : QRect();
    const QColor frame = ToQColor(kGridFrameColor);
    // The lines are what is left of the frame colour between the cells.
    // Written straight, each row is one line of pixels repeated, and only
    // the lines between rows are filled apart.
    if (!state.Raster)
        FillRect(state, clip, frame);
    int filledTo = clip.top();
    const auto fillLinesTo = [&](int y) {
        if (state.Raster && y > filledTo) {
            state.Raster->Clip = rasterClip;
            state.Raster->Fill(QRect(clip.left(), filledTo, clip.width(), y - filledTo),
                               frame.rgb());
        }
        filledTo = std::max(filledTo, y);
    };
    for (int r = 0; r < rowCount_; ++r) {
        const int top = rowTops_[static_cast<size_t>(r)];
        if (top < 0)
            continue;
        if (top > clip.bottom())
            break;
        const int height = heights_[static_cast<size_t>(r)];
        if (top + height <= clip.top())
            continue;
        fillLinesTo(top);
        // Descenders stay inside their row and off the line below it; the
        // painter is told only when it draws text itself.
        state.RowClip = QRect(0, top, contentSize_.width(), height).intersected(clip);
        state.ClipSet = false;
        state.RowFilled = false;
        if (state.Raster) {
            state.Raster->Clip = state.RowClip.intersected(rasterClip);
            FillRow(state, r, QRect(clip.left(), top, clip.width(), height));
            filledTo = top + height;
        }
        for (int c = 0; c < kGridColumnCount; ++c) {
            const int left = columnLefts_[static_cast<size_t>(c)];
            if (left < 0)
                continue;
            const QRect rect(left, top, widths_[static_cast<size_t>(c)], height);
            if (rect.left() > clip.right() + 1 || rect.right() < clip.left() - 1)
                continue;
            GridDrawCell(state, c, r, rect);
        }
    }
    fillLinesTo(clip.bottom() + 1);
}

void TQuoteGrid::FillRow(TPaintState& state, int row, const QRect& band) {
    // Every cell of a row has the row's background; a separator row is
    // one band from frame to frame.
    const TCellStyle style = CellStyle(row, kCodeColumn);
    const QRgb frame = ToQColor(kGridFrameColor).rgb() | 0xff000000u;
    if (style.Background.alpha() != 255) {
        state.Raster->Fill(band, frame);
        return;
    }
    const QRgb background = style.Background.rgb() | 0xff000000u;
    rowLine_.assign(static_cast<size_t>(band.width()), frame);
    const auto paint = [&](int from, int to) {  // [from, to) in the grid
        from = std::max(from, band.left());
        to = std::min(to, band.left() + band.width());
        if (from < to)
            std::fill(rowLine_.begin() + (from - band.left()),
                      rowLine_.begin() + (to - band.left()), background);
    };
    if (!style.HasText) {
        paint(1, contentSize_.width() - 1);
    } else {
        for (int c = 0; c < kGridColumnCount; ++c) {
            const int left = columnLefts_[static_cast<size_t>(c)];
            if (left >= 0)
                paint(left, left + widths_[static_cast<size_t>(c)]);
        }
    }
    state.Raster->Repeat(band, rowLine_.data(), band.left());
    state.RowFilled = true;
}

void TQuoteGrid::FillRect(TPaintState& state, const QRect& rect, const QColor& colour) {
    if (state.Raster && colour.alpha() == 255) {
        state.Raster->Fill(rect, colour.rgb());
        return;
    }
    if (!state.ClipSet && !state.RowClip.isNull()) {
        state.Painter.setClipRect(state.RowClip);
        state.ClipSet = true;
    }
    state.Painter.fillRect(rect, colour);
}

void TQuoteGrid::GridDrawCell(TPaintState& state, int column, int row, const QRect& rect) {
    if (rect.width() <= 0)
        return;
    const TCellStyle style = CellStyle(row, column);
    if (!style.HasText) {
        // Separator cells reach over the lines beside them, so a separator
        // row is one unbroken band; the outer frame stays.
        const QRect band =
            rect.adjusted(-1, 0, 1, 0).intersected(QRect(1, 0, contentSize_.width() - 2, height()));
        if (!state.RowFilled)
            FillRect(state, band, style.Background);
        return;
    }
    if (!state.RowFilled)
        FillRect(state, rect, style.Background);
    TCell& cell = Cell(row, column);
    if (cell.Utf8.empty())
        return;
    // Figures, nearly all that changes, come from glyphs laid out once;
    // other texts are laid out once per change.
    const bool figure = glyphs_.Covers(cell.Utf8);
    if (cell.Advance < 0) {
        if (figure) {
            cell.Advance = glyphs_.Width(cell.Utf8);
        } else {
            if (!cell.Text)
                cell.Text = std::make_unique<QStaticText>();
            cell.Text->setText(
                QString::fromUtf8(cell.Utf8.data(), static_cast<qsizetype>(cell.Utf8.size())));
            cell.Text->prepare(QTransform(), font_);
            cell.Advance = qCeil(cell.Text->size().width());
        }
    }
    int x;
    if (style.Align & Qt::AlignLeft)
        x = rect.left() + 4;
    else if (style.Align & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - cell.Advance) / 2;
    else
        x = rect.left() + rect.width() - 2 - cell.Advance;
    const QPoint topLeft(x, rect.top() + 1);
    const bool inside = x >= rect.left() && x + cell.Advance <= rect.left() + rect.width();
    if (figure && inside && style.Background.alpha() == 255) {
        const bool copied = state.Raster ? glyphs_.DrawOver(*state.Raster, topLeft, cell.Utf8,
                                                            style.Text, style.Background, rect)
                                         : glyphs_.DrawOver(state.Painter, topLeft, cell.Utf8,
                                                            style.Text, style.Background, rect);
        if (copied)
            return;
    }
    if (state.Raster && !figure && style.Background.alpha() == 255) {
        // Names and captions: blended once while they stay as they are,
        // copied from then on. Figures change too often for that.
        if (const QImage* image =
                DrawnCell(cell, figure, style, rect.size(), topLeft - rect.topLeft(), !inside)) {
            state.Raster->Copy(rect.topLeft(), *image);
            return;
        }
    }
    QPainter& painter = state.Painter;
    if (!state.ClipSet) {
        painter.setClipRect(state.RowClip);
        state.ClipSet = true;
    }
    if (style.Text != state.Pen) {
        painter.setPen(style.Text);
        state.Pen = style.Text;
    }
    const auto draw = [&] {
        if (figure)
            glyphs_.Draw(painter, topLeft, cell.Utf8);
        else
            painter.drawStaticText(topLeft, *cell.Text);
    };
    if (inside) {
        draw();
        return;
    }
    // Rare: a text wider than its cell stays inside it.
    const QRegion rowClip = painter.clipRegion();
    painter.setClipRect(rect, Qt::IntersectClip);
    draw();
    painter.setClipRegion(rowClip);
}

const QImage* TQuoteGrid::DrawnCell(TCell& cell, bool figure, const TCellStyle& style,
                                    const QSize& size, const QPoint& textAt, bool clipToCell) {
    const QRgb pen = style.Text.rgba();
    const QRgb background = style.Background.rgb();
    TCell::TImage* drawn = cell.Drawn.get();
    if (drawn && drawn->Pen == pen && drawn->Background == background && drawn->Size == size &&
        drawn->TextAt == textAt)
        return drawn->Image.isNull() ? nullptr : &drawn->Image;
    if (!drawn) {
        cell.Drawn = std::make_unique<TCell::TImage>();
        drawn = cell.Drawn.get();
    }
    *drawn = {QImage(), pen, background, size, textAt};
    // Drawn with room on both sides, to see whether any ink lands there:
    // such a cell is left to the painter, which inks the lines beside it.
    const int margin = font_.pixelSize() * 2;
    QImage image(size.width() + 2 * margin, size.height(), QImage::Format_RGB32);
    image.fill(background);
    {
        QPainter painter(&image);
        painter.setFont(font_);
        painter.setPen(style.Text);
        if (clipToCell)
            painter.setClipRect(QRect(QPoint(margin, 0), size));
        const QPoint at = textAt + QPoint(margin, 0);
        if (figure)
            glyphs_.Draw(painter, at, cell.Utf8);
        else
            painter.drawStaticText(at, *cell.Text);
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const QRgb filled = line[0];
        for (int x = 0; x < margin; ++x) {
            if (line[x] != filled || line[image.width() - 1 - x] != filled)
                return nullptr;
        }
    }
    drawn->Image = image.copy(margin, 0, size.width(), size.height());
    return &drawn->Image;
}

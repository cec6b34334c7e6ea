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
    stale_.assign(static_cast<size_t>(rowCount_), 0);
    anyDirty_ = false;
    update();
}

void TQuoteGrid::SetRowStale(int row, bool stale) {
    if (row <= 0 || row >= rowCount_ || RowStale(row) == stale)
        return;
    stale_[static_cast<size_t>(row)] = stale;
    MarkDirty(row, kWholeRow);
}

bool TQuoteGrid::RowStale(int row) const {
    return row > 0 && row < rowCount_ && stale_[static_cast<size_t>(row)] != 0;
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
    // A row turned into a separator, or back, changes every pixel of it;
    // the change and the previous close set the colours of other cells.
    const bool wasSeparator = column == kCodeColumn && IsSeparatorRow(row);
    cell.Utf8.assign(utf8);
    cell.Advance = -1;
    cell.Figure = -1;
    cell.Drawn.reset();
    cell.Before.reset();
    uint32_t marks = 1u << column;
    if (column == kCodeColumn && wasSeparator != IsSeparatorRow(row))
        marks |= kWholeRow;
    else if (column == kChangeColumn)
        marks |= kChangeColours;
    else if (column == kPrevCloseColumn)
        marks |= kCloseColours;
    MarkDirty(row, marks);
}

const std::string& TQuoteGrid::CellText(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= kGridColumnCount)
        return kEmpty;
    return Cell(row, column).Utf8;
}

void TQuoteGrid::MarkDirty(int row, uint32_t marks) {
    if (static_cast<size_t>(row) < dirty_.size()) {
        dirty_[static_cast<size_t>(row)] |= marks;
        anyDirty_ = true;
    }
}

uint32_t TQuoteGrid::CellsToPaint(int row, uint32_t marks) {
    if (marks & kWholeRow)
        return kWholeRow;
    uint32_t cells = marks & kColumnBits;
    const TRowKind kind = RowKind(row);
    if (kind == TRowKind::Title || kind == TRowKind::Separator)
        return cells;  // one colour for all, or no text
    // The colour rule is kept per cell as last drawn: a cell is
    // repainted when its text or its rule changed.
    uint32_t check = cells;
    if (marks & kChangeColours)
        check |= 0x1fffu;  // columns 0 to 12
    if (marks & kCloseColours)
        check |= 0x7u << (kPrevCloseColumn + 1);  // columns 14 to 16
    const std::string& change = Cell(row, kChangeColumn).Utf8;
    const std::string& close = Cell(row, kPrevCloseColumn).Utf8;
    for (int c = 0; c < kGridColumnCount; ++c) {
        if (!(check & (1u << c)))
            continue;
        TCell& cell = Cell(row, c);
        const auto shade = static_cast<uint8_t>(
            RowStale(row) ? TTextColor::Stale : DataTextColor(c, change, cell.Utf8, close));
        if (shade != cell.Shade) {
            cell.Shade = shade;
            cells |= 1u << c;
        }
    }
    // Ink that reached over a neighbour is painted over when that
    // neighbour is: the cell it came from is painted again with it.
    uint32_t spill = 0;
    int previous = -1;
    for (const int c : shownColumns_) {
        if (previous >= 0) {
            if ((cells & (1u << c)) && Cell(row, previous).Spills)
                spill |= 1u << previous;
            if ((cells & (1u << previous)) && Cell(row, c).Spills)
                spill |= 1u << c;
        }
        previous = c;
    }
    return cells | spill;
}

void TQuoteGrid::FlushChanges() {
    if (!anyDirty_)
        return;
    // One rectangle per run of changed cells in a row, each with the line
    // to its right and the one below it, so that the same run in the rows
    // below merges with it into one rectangle. Rows off the screen, or
    // past the widget's end, keep their marks; a cell partly shown is
    // painted whole, since the backing store keeps what it is not told to
    // repaint.
    const QRect shown = shownArea_ ? shownArea_->intersected(rect()) : rect();
    QRegion region;
    bool pending = false;
    for (size_t r = 0; r < dirty_.size(); ++r) {
        if (!dirty_[r])
            continue;
        const int y = rowTops_[r];
        if (y < 0) {
            dirty_[r] = 0;  // hidden: painted whole when shown again
            continue;
        }
        if (shown.isEmpty() || y > shown.bottom() || y + heights_[r] <= shown.top()) {
            pending = true;
            continue;
        }
        const uint32_t cells = CellsToPaint(static_cast<int>(r), dirty_[r]);
        dirty_[r] = 0;
        const int height = heights_[r] + 1;
        if (cells & kWholeRow) {
            region += QRect(0, y, width(), height);
            continue;
        }
        int runLeft = -1, runRight = -1;
        for (const int c : shownColumns_) {
            const int left = columnLefts_[static_cast<size_t>(c)];
            if (cells & (1u << c)) {
                if (runLeft < 0)
                    runLeft = left;
                runRight = left + widths_[static_cast<size_t>(c)] + 1;
            } else if (runLeft >= 0) {
                region += QRect(runLeft, y, runRight - runLeft, height);
                runLeft = -1;
            }
        }
        if (runLeft >= 0)
            region += QRect(runLeft, y, runRight - runLeft, height);
    }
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

int TQuoteGrid::RoomFor(int advance, Qt::Alignment align) {
    // As GridDrawCell places texts: 4 pixels before a left-aligned one, 2
    // after a right-aligned one.
    if (align & Qt::AlignLeft)
        return advance + 4;
    if (align & Qt::AlignHCenter)
        return advance;
    return advance + 2;
}

int TQuoteGrid::NeededWidth(int column) const {
    if (column < 0 || column >= kGridColumnCount || !metrics_)
        return 0;
    int widest = 0;
    for (int row = 0; row < rowCount_; ++row) {
        const TCell& cell = Cell(row, column);
        if (cell.Utf8.empty())
            continue;
        const TStyle style = Style(row, column);
        if (!style.HasText)
            continue;
        int advance = cell.Advance;
        if (advance < 0) {
            advance = glyphs_.Covers(cell.Utf8)
                          ? glyphs_.Width(cell.Utf8)
                          : metrics_->horizontalAdvance(QString::fromUtf8(
                                cell.Utf8.data(), static_cast<qsizetype>(cell.Utf8.size())));
        }
        widest = std::max(widest, RoomFor(advance, style.Align));
    }
    return std::min(widest, kMaxColumnWidth);
}

void TQuoteGrid::Relayout() {
    narrowReported_ = false;
    // Positions follow from the sizes; each visible cell is followed by
    // its one-pixel line, and one line runs before the first.
    columnLefts_.assign(kGridColumnCount, -1);
    shownColumns_.clear();
    int x = 1;
    for (int c = 0; c < kGridColumnCount; ++c) {
        const int w = widths_[static_cast<size_t>(c)];
        if (w < 0)
            continue;
        columnLefts_[static_cast<size_t>(c)] = x;
        shownColumns_.push_back(c);
        x += w + 1;
    }
    rowTops_.assign(static_cast<size_t>(rowCount_), -1);
    shownRows_.clear();
    int y = 1;
    for (int r = 0; r < rowCount_; ++r) {
        const int h = heights_[static_cast<size_t>(r)];
        if (h < 0)
            continue;
        rowTops_[static_cast<size_t>(r)] = y;
        shownRows_.push_back(r);
        y += h + 1;
    }
    contentSize_ = QSize(x, y);
    rowLineKey_ = {};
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
            cell.Figure = -1;
            cell.Drawn.reset();
            cell.Before.reset();
        }
    }
    colors_ = colors;
    for (const TTextColor which : {TTextColor::Title, TTextColor::Rise, TTextColor::Fall,
                                   TTextColor::Unchanged, TTextColor::Stale})
        textRgb_[static_cast<size_t>(which)] = TextQColor(colors_, which).rgba();
    transparent_ = transparent;
    update();
}

QRgb TQuoteGrid::RowBackground(TRowKind kind) const {
    const auto rgb = [](uint32_t windowsColor) {
        return WindowsColorToRgb(windowsColor) | 0xff000000u;
    };
    if (transparent_ || kind == TRowKind::Stock || kind == TRowKind::Separator)
        return rgb(kGridBackColor);
    switch (kind) {
        case TRowKind::Title:
            return rgb(kGridFrameColor);
        case TRowKind::FixedIndex:
            return rgb(kIndexRowColor);
        default:
            return rgb(kIndexLineColor);
    }
}

TQuoteGrid::TStyle TQuoteGrid::Style(int row, int column) const {
    const TRowKind kind = RowKind(row);
    TStyle style{RowBackground(kind), 0};
    if (kind == TRowKind::Title) {
        style.Text = textRgb_[static_cast<size_t>(TTextColor::Title)];
        style.Align = Qt::AlignHCenter;
        return style;
    }
    if (kind == TRowKind::Separator) {
        style.HasText = false;
        return style;
    }
    const TTextColor which =
        RowStale(row) ? TTextColor::Stale
                      : DataTextColor(column, Cell(row, kChangeColumn).Utf8, Cell(row, column).Utf8,
                                      Cell(row, kPrevCloseColumn).Utf8);
    style.Text = textRgb_[static_cast<size_t>(which)];
    style.Align = column <= kNameColumn ? Qt::AlignLeft : Qt::AlignRight;
    style.Shade = static_cast<uint8_t>(which);
    return style;
}

TQuoteGrid::TCellStyle TQuoteGrid::CellStyle(int row, int column) const {
    const TStyle style = Style(row, column);
    TCellStyle out;
    out.Background = QColor::fromRgba(style.Background);
    if (style.HasText)
        out.Text = QColor::fromRgba(style.Text);
    out.HasText = style.HasText;
    out.Align = style.Align;
    return out;
}

void TQuoteGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setFont(font_);
    TPaintState state{painter, std::nullopt, painter.pen().color().rgba(), {}, false};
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
    const QRgb frame = WindowsColorToRgb(kGridFrameColor) | 0xff000000u;
    // The lines are what is left of the frame colour between the cells.
    // Written straight, each row is one line of pixels repeated, and only
    // the lines between rows are filled apart.
    if (!state.Raster)
        FillRect(state, clip, frame);
    int filledTo = clip.top();
    const auto fillLinesTo = [&](int y) {
        if (state.Raster && y > filledTo) {
            state.Raster->Clip = rasterClip;
            state.Raster->Fill(QRect(clip.left(), filledTo, clip.width(), y - filledTo), frame);
        }
        filledTo = std::max(filledTo, y);
    };
    // The first row reaching into the clip, by its bottom line.
    auto first =
        std::lower_bound(shownRows_.begin(), shownRows_.end(), clip.top(), [this](int row, int y) {
            return rowTops_[static_cast<size_t>(row)] + heights_[static_cast<size_t>(row)] <= y;
        });
    for (auto it = first; it != shownRows_.end(); ++it) {
        const int r = *it;
        const int top = rowTops_[static_cast<size_t>(r)];
        if (top > clip.bottom())
            break;
        const int height = heights_[static_cast<size_t>(r)];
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
        for (const int c : shownColumns_) {
            const int left = columnLefts_[static_cast<size_t>(c)];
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
    const TRowKind kind = RowKind(row);
    const QRgb frame = WindowsColorToRgb(kGridFrameColor) | 0xff000000u;
    const QRgb background = RowBackground(kind);
    const TRowLineKey key{background, kind == TRowKind::Separator, band.left(), band.width()};
    if (key == rowLineKey_) {
        state.Raster->Repeat(band, rowLine_.data(), band.left());
        state.RowFilled = true;
        return;
    }
    rowLineKey_ = key;
    rowLine_.assign(static_cast<size_t>(band.width()), frame);
    const auto paint = [&](int from, int to) {  // [from, to) in the grid
        from = std::max(from, band.left());
        to = std::min(to, band.left() + band.width());
        if (from < to)
            std::fill(rowLine_.begin() + (from - band.left()),
                      rowLine_.begin() + (to - band.left()), background);
    };
    if (kind == TRowKind::Separator) {
        paint(1, contentSize_.width() - 1);
    } else {
        for (const int c : shownColumns_) {
            const int left = columnLefts_[static_cast<size_t>(c)];
            paint(left, left + widths_[static_cast<size_t>(c)]);
        }
    }
    state.Raster->Repeat(band, rowLine_.data(), band.left());
    state.RowFilled = true;
}

void TQuoteGrid::FillRect(TPaintState& state, const QRect& rect, QRgb colour) {
    if (state.Raster && qAlpha(colour) == 255) {
        state.Raster->Fill(rect, colour);
        return;
    }
    if (!state.ClipSet && !state.RowClip.isNull()) {
        state.Painter.setClipRect(state.RowClip);
        state.ClipSet = true;
    }
    state.Painter.fillRect(rect, QColor::fromRgba(colour));
}

void TQuoteGrid::GridDrawCell(TPaintState& state, int column, int row, const QRect& rect) {
    if (rect.width() <= 0)
        return;
    const TStyle style = Style(row, column);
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
    cell.Shade = style.Shade;
    if (cell.Utf8.empty())
        return;
    // Figures, nearly all that changes, come from glyphs laid out once;
    // other texts are laid out once per change.
    if (cell.Figure < 0)
        cell.Figure = glyphs_.Covers(cell.Utf8) ? 1 : 0;
    const bool figure = cell.Figure;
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
    if (!inside && !narrowReported_ && RoomFor(cell.Advance, style.Align) <= kMaxColumnWidth) {
        // Never while painting: the layout resizes the window.
        narrowReported_ = true;
        QMetaObject::invokeMethod(this, &TQuoteGrid::ColumnTooNarrow, Qt::QueuedConnection);
    }
    const bool opaque = qAlpha(style.Background) == 255;
    if (figure && opaque) {
        bool copied = false;
        if (state.Raster && inside) {
            copied = glyphs_.DrawOver(*state.Raster, topLeft, cell.Utf8, style.Text,
                                      style.Background, rect);
        } else if (state.Raster) {
            // Wider than its cell: cut at its edges, as the painter clips it.
            TRasterView cut = *state.Raster;
            cut.Clip &= rect;
            copied =
                glyphs_.DrawOver(cut, topLeft, cell.Utf8, style.Text, style.Background, rect, true);
        } else if (inside) {
            copied =
                glyphs_.DrawOver(state.Painter, topLeft, cell.Utf8, QColor::fromRgba(style.Text),
                                 QColor::fromRgba(style.Background), rect);
        }
        cell.Spills = inside && !copied;  // a text wider than its cell is clipped to it
        if (copied)
            return;
    }
    if (state.Raster && !figure && opaque) {
        // Names and captions: blended once while they stay as they are,
        // copied from then on. Figures change too often for that.
        const QImage* image =
            DrawnCell(cell, figure, style, rect.size(), topLeft - rect.topLeft(), !inside);
        cell.Spills = !image;
        if (image) {
            state.Raster->Copy(rect.topLeft(), *image);
            return;
        }
    } else if (!figure) {
        cell.Spills = inside;  // not known without drawing it apart; clipped if not inside
    }
    QPainter& painter = state.Painter;
    if (!state.ClipSet) {
        painter.setClipRect(state.RowClip);
        state.ClipSet = true;
    }
    if (style.Text != state.Pen) {
        painter.setPen(QColor::fromRgba(style.Text));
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

const QImage* TQuoteGrid::DrawnCell(TCell& cell, bool figure, const TStyle& style,
                                    const QSize& size, const QPoint& textAt, bool clipToCell) {
    const QRgb pen = style.Text;
    const QRgb background = style.Background;
    const auto matches = [&](const TCell::TImage* d) {
        return d && d->Pen == pen && d->Background == background && d->Size == size &&
               d->TextAt == textAt;
    };
    if (!matches(cell.Drawn.get())) {
        // The drawing before this one, or a new one; the current one is
        // kept as the one before.
        std::swap(cell.Drawn, cell.Before);
    }
    TCell::TImage* drawn = cell.Drawn.get();
    if (matches(drawn))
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
        painter.setPen(QColor::fromRgba(pen));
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

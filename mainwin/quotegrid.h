#pragma once

#include "mainwin/gridcolors.h"
#include "mainwin/gridcolumns.h"
#include "mainwin/numberglyphs.h"
#include "store/settings.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The quote grid: a title row, one row per watched security (separators
// included), one per fixed index and the rolling index line, twenty
// columns, one-pixel lines between and around all cells.
//
// The grid holds its own copy of every cell text; the main window sets the
// texts from the records and the grid draws them. A text that did not
// change costs a comparison, and only cells whose text or colour changed
// are repainted, so a refresh of a thousand rows stays cheap.
class TQuoteGrid final : public QWidget {
    Q_OBJECT

public:
    enum class TRowKind { Title, Stock, Separator, FixedIndex, IndexLine };

    struct TCellStyle {
        QColor Background;
        QColor Text;
        bool HasText = true;  // separators show none
        Qt::Alignment Align = Qt::AlignRight;
    };

    explicit TQuoteGrid(QWidget* parent = nullptr);
    ~TQuoteGrid() override;

    // Rebuilds the rows: the title row with its captions, stockCount rows
    // and fixedIndexCount rows with empty cells, and the rolling line. Row
    // heights go back to the default, column widths stay.
    void SetSections(int stockCount, int fixedIndexCount);
    int RowCount() const { return rowCount_; }
    int StockCount() const { return stockCount_; }
    int FixedIndexCount() const { return fixedIndexCount_; }
    int IndexLineRow() const { return rowCount_ - 1; }
    TRowKind RowKind(int row) const;

    void SetCell(int row, int column, std::string_view utf8);
    // A row whose figures are old takes the stale colour in every cell.
    void SetRowStale(int row, bool stale);
    bool RowStale(int row) const;
    const std::string& CellText(int row, int column) const;
    // Repaints the cells whose texts or colours changed since the last
    // call, as far as their rows are in the shown area; the others wait
    // until they come into it.
    void FlushChanges();
    // The part of the grid that is on the screen, in the grid's own
    // coordinates; empty when none is. Until it is set, all of it.
    void SetShownArea(const QRect& area);
    QRect ShownArea() const { return shownArea_ ? *shownArea_ : rect(); }

    // All twenty column widths and a height for every row; a size below 0
    // hides the column or row with its line.
    void SetSizes(const std::vector<int>& columnWidths, const std::vector<int>& rowHeights);
    int ColumnWidth(int column) const { return widths_[static_cast<size_t>(column)]; }
    int RowHeight(int row) const { return heights_[static_cast<size_t>(row)]; }
    // The width a column needs so that none of its texts is cut in the grid
    // font, at most kMaxColumnWidth; 0 when it holds no text.
    int NeededWidth(int column) const;
    static constexpr int kMaxColumnWidth = 400;
    // All visible cells with a line before the first and after each one.
    QSize ContentSize() const;
    // The row under a point's y, the line below a row counting as that row;
    // -1 on the top line or outside.
    int RowAt(int y) const;
    QRect CellRect(int row, int column) const;

    // "宋体" is drawn at 9 points and every other font at 8, both as the
    // pixel sizes they have on a 96-dpi screen, since the grid's rows are
    // laid out in pixels. A font that is not installed maps to one of its
    // kind.
    static QFont GridFont(const QString& fontName);
    void SetAppearance(const QString& fontName, const TColorSettings& colors, bool transparent);
    const QFont& Font() const { return font_; }

    TCellStyle CellStyle(int row, int column) const;

    // Fills and figures are written straight into the window's raster
    // where it allows; off, every pixel goes through the painter (the two
    // ways give the same pixels).
    void SetStraightWrites(bool on) { straightWrites_ = on; }

signals:
    // A text drawn since the last layout is wider than its column allows
    // (within kMaxColumnWidth): the columns should be laid out again.
    void ColumnTooNarrow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct TCell {
        std::string Utf8;
        // Laid out when first drawn after a change; only for texts the
        // figure glyphs do not cover (names, captions, "停牌").
        std::unique_ptr<QStaticText> Text;
        int Advance = -1;  // text width in the grid font, measured when first drawn
        // The cell as last drawn by the painter, for copying while its
        // text, colours and size stay; null image: its ink leaves the cell.
        struct TImage {
            QImage Image;
            QRgb Pen = 0;
            QRgb Background = 0;
            QSize Size;
            QPoint TextAt;  // the text's top-left corner within the cell
        };
        std::unique_ptr<TImage> Drawn;
        // The one before it: a name follows its row's change between two
        // colours and back, and is not blended again each time.
        std::unique_ptr<TImage> Before;
        int8_t Figure = -1;    // the figure glyphs cover the text; -1: not known yet
        uint8_t Shade = 0xff;  // the text colour rule as last drawn or flushed (TTextColor)
        bool Spills = false;   // its ink may reach past the cell, over a neighbour
    };
    // Colours and placement of a cell, as the hot path wants them.
    struct TStyle {
        QRgb Background;
        QRgb Text;
        bool HasText = true;
        Qt::Alignment Align = Qt::AlignRight;
        uint8_t Shade = 0xff;  // the TTextColor of a data cell
    };
    TStyle Style(int row, int column) const;
    QRgb RowBackground(TRowKind kind) const;

    TCell& Cell(int row, int column) {
        return cells_[static_cast<size_t>(row) * kGridColumnCount + static_cast<size_t>(column)];
    }
    const TCell& Cell(int row, int column) const {
        return cells_[static_cast<size_t>(row) * kGridColumnCount + static_cast<size_t>(column)];
    }
    bool IsSeparatorRow(int row) const;
    void Relayout();
    // The room a text of this width takes in a cell of this alignment.
    static int RoomFor(int advance, Qt::Alignment align);
    bool narrowReported_ = false;
    // Marks for a row: one bit per column, plus these.
    static constexpr uint32_t kWholeRow = 1u << 31;       // its kind, and so every pixel, changed
    static constexpr uint32_t kChangeColours = 1u << 30;  // the change moved: colours of 0..12
    static constexpr uint32_t kCloseColours = 1u << 29;   // the previous close: colours of 14..16
    static constexpr uint32_t kColumnBits = (1u << kGridColumnCount) - 1;
    void MarkDirty(int row, uint32_t marks);
    // Turns a row's colour marks into the cells whose colour changed,
    // and adds the neighbours a changed cell's ink reaches over.
    uint32_t CellsToPaint(int row, uint32_t marks);
    struct TPaintState {
        QPainter& Painter;
        std::optional<TRasterView> Raster;  // where pixels can be written straight
        QRgb Pen;                           // the painter's pen, kept up to date
        QRect RowClip;                      // the row being painted, within the area
        bool ClipSet = false;               // the painter clips to RowClip
        bool RowFilled = false;             // the row's backgrounds are written
    };
    void PaintArea(TPaintState& state, const QRect& clip);
    // Writes the row's backgrounds and the lines between its cells.
    void FillRow(TPaintState& state, int row, const QRect& band);
    void FillRect(TPaintState& state, const QRect& rect, QRgb colour);
    void GridDrawCell(TPaintState& state, int column, int row, const QRect& rect);
    // The cell's pixels as the painter draws them, or null where its text
    // is inked outside the cell.
    const QImage* DrawnCell(TCell& cell, bool figure, const TStyle& style, const QSize& size,
                            const QPoint& textAt, bool clipToCell);

    int stockCount_ = 0;
    int fixedIndexCount_ = 0;
    int rowCount_ = 0;
    std::vector<TCell> cells_;
    std::vector<int> heights_;
    std::vector<int> widths_;
    std::vector<int> rowTops_;       // -1 for hidden rows
    std::vector<int> columnLefts_;   // -1 for hidden columns
    std::vector<int> shownRows_;     // rows not hidden, top to bottom
    std::vector<int> shownColumns_;  // columns not hidden, left to right
    QSize contentSize_;

    QFont font_;
    std::optional<QFontMetrics> metrics_;
    TNumberGlyphs glyphs_;
    TColorSettings colors_;
    std::array<QRgb, 5> textRgb_{};  // by TTextColor
    std::vector<uint8_t> stale_;     // per row: drawn in the stale colour
    bool transparent_ = false;
    bool straightWrites_ = true;
    // One line of a row being written, and what it was made for: rows of
    // one kind below each other reuse it. Cleared by Relayout().
    std::vector<QRgb> rowLine_;
    struct TRowLineKey {
        QRgb Background = 0;
        bool Separator = false;
        int Left = 0, Width = -1;
        bool operator==(const TRowLineKey&) const = default;
    } rowLineKey_;

    std::optional<QRect> shownArea_;
    std::vector<uint32_t> dirty_;  // per row: marks of what changed and was not repainted
    bool anyDirty_ = false;
};

#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// A grid of text cells whose every cell is painted by its owner's handler:
// fixed column widths and row height, 1-pixel grid lines in the
// background colour, no scrolling, no selection, no input.
class TCellGrid final : public QWidget {
public:
    // Paints cell (col, row) into rect; the painter carries the grid's font.
    using DrawCellHandler = std::function<void(QPainter&, int col, int row, const QRect& rect)>;

    TCellGrid(int columns, int rows, QWidget* parent = nullptr);

    int ColumnCount() const { return columns_; }
    int RowCount() const { return rows_; }
    void SetColumnWidths(std::vector<int> widths);
    void SetRowHeight(int height);
    void SetBackground(const QColor& color);
    void SetDrawCell(DrawCellHandler handler) { drawCell_ = std::move(handler); }

    const QString& Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);

    // Where the cell lies, grid lines excluded.
    QRect CellRect(int col, int row) const;
    // Columns and rows with one grid line after each.
    int FullWidth() const;
    int FullHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const int columns_;
    const int rows_;
    std::vector<int> widths_;
    int rowHeight_ = 16;
    QColor background_ = QColor(221, 221, 221);
    std::vector<QString> cells_;
    DrawCellHandler drawCell_;
};

#include "detail/cellgrid.h"

#include <QPainter>

#include <numeric>

namespace {
constexpr int kLineWidth = 1;
}

TCellGrid::TCellGrid(int columns, int rows, QWidget* parent)
    : QWidget(parent),
      columns_(columns),
      rows_(rows),
      widths_(static_cast<size_t>(columns), 64),
      cells_(static_cast<size_t>(columns * rows)) {}

void TCellGrid::SetColumnWidths(std::vector<int> widths) {
    widths.resize(static_cast<size_t>(columns_), 64);
    widths_ = std::move(widths);
    update();
}

void TCellGrid::SetRowHeight(int height) {
    rowHeight_ = height;
    update();
}

void TCellGrid::SetBackground(const QColor& color) {
    background_ = color;
    update();
}

const QString& TCellGrid::Cell(int col, int row) const {
    static const QString kNone;
    if (col < 0 || col >= columns_ || row < 0 || row >= rows_)
        return kNone;
    return cells_[static_cast<size_t>(row * columns_ + col)];
}

void TCellGrid::SetCell(int col, int row, const QString& text) {
    if (col < 0 || col >= columns_ || row < 0 || row >= rows_)
        return;
    QString& cell = cells_[static_cast<size_t>(row * columns_ + col)];
    if (cell != text) {
        cell = text;
        update();  // a band may span several cells
    }
}

QRect TCellGrid::CellRect(int col, int row) const {
    const int x = std::accumulate(widths_.begin(), widths_.begin() + col, 0) + col * kLineWidth;
    return QRect(x, row * (rowHeight_ + kLineWidth), widths_[static_cast<size_t>(col)], rowHeight_);
}

int TCellGrid::FullWidth() const {
    return std::accumulate(widths_.begin(), widths_.end(), 0) + columns_ * kLineWidth;
}

int TCellGrid::FullHeight() const {
    return rows_ * (rowHeight_ + kLineWidth);
}

void TCellGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The gaps between the cells are the grid lines.
    p.fillRect(rect(), background_);
    if (!drawCell_)
        return;
    for (int row = 0; row < rows_; ++row) {
        for (int col = 0; col < columns_; ++col) {
            p.save();
            drawCell_(p, col, row, CellRect(col, row));
            p.restore();
        }
    }
}

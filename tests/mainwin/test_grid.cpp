// The grid's drawing: lines, backgrounds, separator bands, text colours and
// alignment, as pixels.

#include "mainwin/gridcolumns.h"
#include "mainwin/numberglyphs.h"
#include "mainwin/quotegrid.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>
#include <QtMath>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Columns of the pixels in `rect` that satisfy `match`.
std::vector<int> MatchingColumns(const QImage& image, const QRect& rect,
                                 const std::function<bool(QColor)>& match) {
    std::vector<int> xs;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (match(image.pixelColor(x, y))) {
                xs.push_back(x);
                break;
            }
        }
    }
    return xs;
}

bool Reddish(QColor c) {
    return c.red() > 150 && c.green() < 110 && c.blue() < 110;
}
bool Dark(QColor c) {
    return c.red() < 120 && c.green() < 120 && c.blue() < 120;
}

class GridDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        // Rows: title, a stock, a separator, a fixed index, the rolling line.
        grid_.SetSections(2, 1);
        const char* stock[] = {"600000", "浦发银行", "10.500", "0.100", "0.96%"};
        for (int c = 0; c < 5; ++c)
            grid_.SetCell(1, c, stock[c]);
        grid_.SetCell(1, 13, "10.400");
        grid_.SetCell(2, 0, "------");
        grid_.SetCell(2, 1, "never shown");
        grid_.SetCell(3, 0, "000001");
        grid_.SetCell(4, 0, "399001");
        std::vector<int> widths;
        for (const TGridColumn& c : kGridColumns)
            widths.push_back(c.Width);
        grid_.SetSizes(widths, {15, 15, 3, 15, 15});
        grid_.SetAppearance(QStringLiteral("Tahoma"), TColorSettings(), false);
        grid_.resize(grid_.ContentSize());
        image_ = grid_.grab().toImage();
    }

    QColor At(int x, int y) const { return image_.pixelColor(x, y); }

    TQuoteGrid grid_;
    QImage image_;
};

}  // namespace

TEST_F(GridDrawing, OnePixelLinesAroundAndBetweenCells) {
    const QColor line(221, 221, 221);
    // 20 columns of the default widths, a line before and after each.
    EXPECT_EQ(grid_.ContentSize(), QSize(1021 + 21, 15 * 4 + 3 + 6));
    EXPECT_EQ(At(0, 0), line);
    const QRect code = grid_.CellRect(1, 0);
    EXPECT_EQ(code, QRect(1, 17, 46, 15));
    EXPECT_EQ(At(code.right() + 1, code.center().y()), line);   // between columns
    EXPECT_EQ(At(code.center().x(), code.bottom() + 1), line);  // between rows
    EXPECT_EQ(At(grid_.width() - 1, code.center().y()), line);  // right frame
    EXPECT_EQ(At(code.left() + 1, code.top() + 1), QColor(Qt::white));
}

TEST_F(GridDrawing, RowBackgroundsByKind) {
    auto corner = [this](int row) {
        const QRect r = grid_.CellRect(row, 10);
        return At(r.left(), r.top());
    };
    EXPECT_EQ(corner(0), QColor(221, 221, 221));  // title
    EXPECT_EQ(corner(1), QColor(Qt::white));      // stock
    EXPECT_EQ(corner(3), QColor(255, 251, 240));  // fixed index
    EXPECT_EQ(corner(4), QColor(255, 255, 225));  // rolling line

    // Transparent: every data row white, the title too.
    grid_.SetAppearance(QStringLiteral("Tahoma"), TColorSettings(), true);
    image_ = grid_.grab().toImage();
    for (const int row : {0, 1, 3, 4})
        EXPECT_EQ(corner(row), QColor(Qt::white)) << row;
}

TEST_F(GridDrawing, SeparatorRowIsOneWhiteBandWithoutText) {
    const QRect name = grid_.CellRect(2, 1);
    ASSERT_EQ(name.height(), 3);
    EXPECT_EQ(grid_.RowKind(2), TQuoteGrid::TRowKind::Separator);
    // The lines beside its cells are covered; the outer frame is not.
    for (int c = 0; c + 1 < kGridColumnCount; ++c) {
        const QRect r = grid_.CellRect(2, c);
        EXPECT_EQ(At(r.right() + 1, r.top() + 1), QColor(Qt::white)) << c;
    }
    EXPECT_EQ(At(grid_.width() - 1, name.top() + 1), QColor(221, 221, 221));
    EXPECT_EQ(At(0, name.top() + 1), QColor(221, 221, 221));
    // Lines above and below remain.
    EXPECT_EQ(At(name.center().x(), name.top() - 1), QColor(221, 221, 221));
    EXPECT_EQ(At(name.center().x(), name.bottom() + 1), QColor(221, 221, 221));
    const auto text = MatchingColumns(image_, name, Dark);
    EXPECT_TRUE(text.empty());
}

TEST_F(GridDrawing, TextColoursAndAlignment) {
    // A rising row: its price in the rise colour (red by default).
    const QRect price = grid_.CellRect(1, 2);
    const auto red = MatchingColumns(image_, price, Reddish);
    ASSERT_FALSE(red.empty());
    // Right-aligned two pixels from the right edge (anti-aliasing may reach
    // one pixel further).
    EXPECT_GE(red.back(), price.right() - 4);
    EXPECT_LE(red.back(), price.right() - 1);

    // The previous close in the unchanged colour (black), not red.
    const QRect prev = grid_.CellRect(1, 13);
    EXPECT_TRUE(MatchingColumns(image_, prev, Reddish).empty());
    EXPECT_FALSE(MatchingColumns(image_, prev, Dark).empty());

    // The code left-aligned four pixels from the left edge.
    const QRect code = grid_.CellRect(1, 0);
    const auto codeText = MatchingColumns(image_, code, Reddish);
    ASSERT_FALSE(codeText.empty());
    EXPECT_GE(codeText.front(), code.left() + 3);
    EXPECT_LE(codeText.front(), code.left() + 6);

    // Title captions centred.
    const QRect title = grid_.CellRect(0, 5);
    const auto caption = MatchingColumns(image_, title, Dark);
    ASSERT_FALSE(caption.empty());
    const int leftGap = caption.front() - title.left();
    const int rightGap = title.right() - caption.back();
    EXPECT_LE(std::abs(leftGap - rightGap), 3) << leftGap << " " << rightGap;
}

TEST_F(GridDrawing, LineBetweenRowsBelongsToTheRowAbove) {
    // Row tops 1, 17, 33 (the 3-pixel separator), 37, 53; the grid is 69 high.
    const struct {
        int y;
        int row;
    } cases[] = {
        {-1, -1}, {0, -1},  // above the grid, its top line
        {1, 0},   {16, 0}, {17, 1}, {31, 1}, {32, 1}, {33, 2},
        {36, 2},  {37, 3}, {52, 3}, {53, 4}, {68, 4},  // the bottom line
        {69, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(grid_.RowAt(c.y), c.row) << c.y;

    // A hidden row is skipped: its neighbour above takes the line.
    grid_.SetSizes({}, {15, 15, -1, 15, 15});
    EXPECT_EQ(grid_.RowAt(32), 1);
    EXPECT_EQ(grid_.RowAt(33), 3);
}

TEST(GridFont, SongTiAtNinePointsEverythingElseAtEight) {
    const QFont song = TQuoteGrid::GridFont(QStringLiteral("宋体"));
    const QFont tahoma = TQuoteGrid::GridFont(QStringLiteral("Tahoma"));
    EXPECT_EQ(song.pixelSize(), 12);
    EXPECT_EQ(tahoma.pixelSize(), 11);
    // Whatever stands in for a missing Windows font must be installed.
    EXPECT_TRUE(QFontDatabase::hasFamily(song.family())) << song.family().toStdString();
    EXPECT_TRUE(QFontDatabase::hasFamily(tahoma.family())) << tahoma.family().toStdString();
}

// --- figures drawn from glyphs laid out once ---------------------------------

namespace {

QImage Rendered(const QFont& font, const std::function<void(QPainter&)>& draw) {
    QImage image(160, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(255, 0, 0));
    draw(painter);
    return image;
}

}  // namespace

TEST(NumberGlyphs, AFigureHasThePixelsAndWidthOfTheSameTextLaidOut) {
    const char* figures[] = {"10.500",    "-0.100", "0.96%", "-10.01%",      "1,234,567",
                             "-",         "0.000",  "+12.5", "-2147483.65",  "7 777",
                             "123456789", "1.1.1",  "%-,+.", "4,567,890,123"};
    for (const char* name : {"Tahoma", "宋体"}) {
        const QFont font = TQuoteGrid::GridFont(QString::fromUtf8(name));
        const TNumberGlyphs glyphs(font);
        for (const char* text : figures) {
            SCOPED_TRACE(std::string(name) + " " + text);
            ASSERT_TRUE(glyphs.Covers(text));
            QStaticText laidOut(QString::fromUtf8(text));
            laidOut.prepare(QTransform(), font);
            EXPECT_EQ(glyphs.Width(text), qCeil(laidOut.size().width()));
            const QImage expected =
                Rendered(font, [&](QPainter& p) { p.drawStaticText(QPoint(7, 2), laidOut); });
            const QImage drawn =
                Rendered(font, [&](QPainter& p) { glyphs.Draw(p, QPointF(7, 2), text); });
            EXPECT_NE(expected, Rendered(font, [](QPainter&) {}));
            EXPECT_EQ(drawn, expected);
        }
    }
}

TEST(NumberGlyphs, FiguresCopiedOverTheirCellMatchThemDrawnThere) {
    const struct {
        QColor Pen, Background;
    } colours[] = {
        {QColor(255, 0, 0), QColor(Qt::white)},
        {QColor(0, 128, 0), QColor(255, 251, 240)},
        {QColor(Qt::black), QColor(221, 221, 221)},
        {QColor(0, 0, 0), QColor(255, 255, 225)},
    };
    const QRect cell(5, 1, 70, 15);
    for (const char* name : {"Tahoma", "宋体"}) {
        const QFont font = TQuoteGrid::GridFont(QString::fromUtf8(name));
        const TNumberGlyphs glyphs(font);
        for (const auto& c : colours) {
            for (const char* text : {"10.500", "-0.100", "0.96%", "1,234,567", "-", "+7.0 %"}) {
                SCOPED_TRACE(std::string(name) + " " + text + " " + c.Pen.name().toStdString());
                const QPoint topLeft(cell.right() - 1 - glyphs.Width(text), cell.top() + 1);
                // As the grid draws: copied where that holds, else blended.
                bool copied = false;
                auto render = [&](bool copy) {
                    return Rendered(font, [&](QPainter& p) {
                        p.fillRect(cell, c.Background);
                        p.setPen(c.Pen);
                        if (copy)
                            copied = glyphs.DrawOver(p, topLeft, text, c.Pen, c.Background, cell);
                        if (!copied)
                            glyphs.Draw(p, topLeft, text);
                    });
                };
                EXPECT_EQ(render(true), render(false));
                // Digits and points stay apart: the copy is what draws them.
                if (std::string_view(text) == "10.500") {
                    EXPECT_TRUE(copied);
                }
            }
        }
        // A figure that would reach out of its cell is not copied.
        QImage image(40, 20, QImage::Format_RGB32);
        QPainter p(&image);
        EXPECT_FALSE(
            glyphs.DrawOver(p, QPoint(0, 1), "12345678", Qt::red, Qt::white, QRect(0, 0, 20, 15)));
    }
}

TEST(NumberGlyphs, OtherTextsAreLeftToTheLayout) {
    const TNumberGlyphs glyphs(TQuoteGrid::GridFont(QStringLiteral("Tahoma")));
    for (const char* text : {"", "停牌", "浦发银行", "sh600000", "1.5e3", "12\t3"})
        EXPECT_FALSE(glyphs.Covers(text)) << text;
    EXPECT_TRUE(glyphs.Covers(std::string(TNumberGlyphs::kMaxLength, '9')));
    EXPECT_FALSE(glyphs.Covers(std::string(TNumberGlyphs::kMaxLength + 1, '9')));
    EXPECT_FALSE(TNumberGlyphs().Covers("1"));  // an empty set covers nothing
}

// --- only what is on the screen is painted -----------------------------------

namespace {

// The union of the paint regions a widget receives.
class TPaintRecorder final : public QObject {
public:
    explicit TPaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    QRegion Painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            Painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

void ProcessPaints() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

TEST(GridShownArea, RowsOffTheScreenWaitUntilTheyComeOnIt) {
    TQuoteGrid grid;
    grid.SetSections(20, 0);
    grid.resize(grid.ContentSize());
    grid.show();
    ProcessPaints();
    TPaintRecorder paints(&grid);

    // Rows 1 to 20 start at y = 17, 33, ...; rows 1 to 5 and most of 6 are shown.
    grid.SetShownArea(QRect(0, 0, grid.width(), 6 * 16 + 10));
    for (int row = 1; row <= 20; ++row)
        grid.SetCell(row, 2, std::to_string(row) + ".00");
    grid.FlushChanges();
    ProcessPaints();
    const QRect row6 = grid.CellRect(6, 2);
    const QRect row7 = grid.CellRect(7, 2);
    EXPECT_TRUE(paints.Painted.contains(grid.CellRect(1, 2)));
    EXPECT_TRUE(paints.Painted.contains(row6)) << "a cell partly shown is painted whole";
    EXPECT_FALSE(paints.Painted.intersects(QRect(0, row7.top(), grid.width(), 1000)));

    // Nothing on the screen: nothing painted, however much changes.
    paints.Painted = QRegion();
    grid.SetShownArea(QRect());
    for (int row = 1; row <= 20; ++row)
        grid.SetCell(row, 3, "-0.01");
    grid.FlushChanges();
    ProcessPaints();
    EXPECT_TRUE(paints.Painted.isEmpty());

    // The rows that changed while away are painted as soon as they show,
    // those that did not stay as they are.
    grid.SetCell(20, 4, "1.00%");
    grid.SetShownArea(QRect(0, grid.CellRect(15, 0).top(), grid.width(), 1000));
    ProcessPaints();
    for (int row = 15; row <= 20; ++row)
        EXPECT_TRUE(paints.Painted.contains(grid.CellRect(row, 3))) << row;
    EXPECT_FALSE(paints.Painted.intersects(QRect(0, 0, grid.width(), grid.CellRect(15, 0).top())));
}

// --- pixels written straight into the raster ----------------------------------

TEST(RasterView, OnlyPlainImagesDrawnWithoutScaling) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.translate(3, 4);
    const auto view = TRasterView::Of(p, QRect(-10, -10, 100, 100));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Offset, QPoint(3, 4));
    EXPECT_EQ(view->Clip, QRect(-3, -4, 40, 30)) << "kept inside the image";
    view->Fill(QRect(30, 0, 20, 2), qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(33, 4), qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(39, 5), qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(32, 4), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(33, 6), qRgb(255, 255, 255));
    p.scale(2, 2);
    EXPECT_FALSE(TRasterView::Of(p, QRect(0, 0, 10, 10)));
    p.end();

    QImage other(10, 10, QImage::Format_RGBX8888);
    QPainter q(&other);
    EXPECT_FALSE(TRasterView::Of(q, QRect(0, 0, 10, 10)));
}

TEST(RasterView, CopiesOfEveryWidthStayInsideTheirClip) {
    // Each width takes its own way of copying a line; some copies are cut
    // by the clip on each side.
    const QRect clip(3, 2, 14, 9);
    for (int width = 1; width <= 13; ++width) {
        for (const QPoint at : {QPoint(4, 3), QPoint(0, 0), QPoint(10, 6)}) {
            SCOPED_TRACE(std::to_string(width) + " at " + std::to_string(at.x()));
            QImage source(width, 5, QImage::Format_RGB32);
            for (int y = 0; y < source.height(); ++y) {
                for (int x = 0; x < width; ++x)
                    source.setPixel(x, y, qRgb(x * 19, y * 50, 7));
            }
            QImage written(20, 12, QImage::Format_RGB32);
            written.fill(Qt::white);
            QImage expected = written;
            {
                QPainter p(&written);
                TRasterView::Of(p, clip)->Copy(at, source);
                QPainter q(&expected);
                q.setClipRect(clip);
                q.drawImage(at, source);
            }
            ASSERT_EQ(written, expected);
        }
    }
}

namespace {

// Rows from row 1 on: code, name, price, change, change % and previous close.
template <size_t N>
void FillRows(TQuoteGrid& grid, const char* const (&rows)[N][6]) {
    for (int r = 0; r < static_cast<int>(N); ++r) {
        for (int c = 0; c < 5; ++c)
            grid.SetCell(r + 1, c, rows[r][c]);
        grid.SetCell(r + 1, kPrevCloseColumn, rows[r][5]);
    }
}

}  // namespace

TEST(RasterView, GridWrittenStraightHasThePixelsOfTheGridPainted) {
    TQuoteGrid grid;
    grid.SetSections(6, 1);
    const char* rows[][6] = {
        {"600000", "浦发银行", "10.500", "0.100", "0.96%", "10.400"},
        {"600001", "停牌", "9.990", "-0.010", "-0.10%", "10.000"},
        {"------", "", "", "", "", ""},
        {"600002", "abc", "1,234,567", "-", "+7.0 %", "1,234,000"},
        {"600003", "一二三", "123456789012345", "0.000", "0.00%", "5.000"},
        {"600004", "a name far wider than its cell", "3.210", "-1.110", "-25.69%", "4.320"},
        {"000001", "上证指数", "3210.55", "12.30", "0.38%", "3198.25"},
    };
    FillRows(grid, rows);
    for (const char* name : {"Tahoma", "宋体"}) {
        for (const bool transparent : {false, true}) {
            SCOPED_TRACE(std::string(name) + (transparent ? " transparent" : ""));
            grid.SetAppearance(QString::fromUtf8(name), TColorSettings(), transparent);
            grid.resize(grid.ContentSize());
            grid.SetStraightWrites(false);
            QImage painted(grid.size(), QImage::Format_RGB32);
            grid.render(&painted);
            grid.SetStraightWrites(true);
            for (const QImage::Format format :
                 {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
                QImage written(grid.size() + QSize(9, 5), format);
                written.fill(Qt::black);
                grid.render(&written, QPoint(9, 5));
                EXPECT_EQ(written.copy(QRect(QPoint(9, 5), grid.size()))
                              .convertToFormat(QImage::Format_RGB32),
                          painted);
                EXPECT_EQ(written.pixel(8, 4), qRgb(0, 0, 0)) << "nothing outside the grid";
            }
            // Cells kept from the last drawing follow a new text or colour.
            grid.SetCell(1, kNameColumn, "浦发");
            grid.SetCell(2, 4, "0.10%");
            grid.SetCell(2, 1, "复牌");
            QImage again(grid.size(), QImage::Format_RGB32);
            grid.render(&again);
            grid.SetStraightWrites(false);
            QImage againPainted(grid.size(), QImage::Format_RGB32);
            grid.render(&againPainted);
            grid.SetStraightWrites(true);
            EXPECT_EQ(again, againPainted);
            EXPECT_NE(again, painted);
            for (int c = 0; c < 5; ++c)
                grid.SetCell(1, c, rows[0][c]);
            grid.SetCell(2, 4, rows[1][4]);
            grid.SetCell(2, 1, rows[1][1]);
            // Part of it: only the area asked for changes.
            QImage part(grid.size(), QImage::Format_RGB32);
            part.fill(Qt::black);
            const QRect area(30, 20, 60, 40);
            grid.render(&part, area.topLeft(), QRegion(area));
            const QImage& expected = painted;
            for (int y = 0; y < part.height(); ++y) {
                for (int x = 0; x < part.width(); ++x) {
                    const QPoint at(x, y);
                    ASSERT_EQ(part.pixel(at),
                              area.contains(at) ? expected.pixel(at) : qRgb(0, 0, 0))
                        << x << "," << y;
                }
            }
        }
    }
}

// --- only the cells that changed are painted ----------------------------------

TEST(GridChangedCells, ARefreshPaintsTheCellsThatChangedAndTheResultIsTheWholeGrid) {
    TQuoteGrid grid;
    grid.SetSections(4, 1);
    const char* rows[][6] = {
        {"600000", "浦发银行", "10.500", "0.100", "0.96%", "10.400"},
        {"600001", "a name far wider than its cell", "9.990", "-0.010", "-0.10%", "10.000"},
        {"600002", "abc", "5.000", "0.000", "0.00%", "5.000"},
        {"600003", "一二三", "3.210", "-1.110", "-25.69%", "4.320"},
        {"000001", "上证指数", "3210.55", "12.30", "0.38%", "3198.25"},
    };
    FillRows(grid, rows);
    for (int r = 1; r <= 5; ++r)
        grid.SetCell(r, 14, "5.100");
    std::vector<int> widths;
    for (const TGridColumn& c : kGridColumns)
        widths.push_back(c.Width);
    widths[6] = -1;  // a hidden column between changed ones
    grid.SetSizes(widths, {});
    grid.resize(grid.ContentSize());
    grid.show();
    grid.FlushChanges();
    ProcessPaints();
    TPaintRecorder paints(&grid);
    // What the window shows: the last whole picture with the painted
    // region drawn over it, as the backing store keeps it.
    QImage shown(grid.size(), QImage::Format_RGB32);
    grid.render(&shown);
    const auto cellArea = [&](int row, int column) {
        return QRegion(grid.CellRect(row, column).adjusted(0, 0, 1, 1));
    };

    const struct {
        const char* What;
        int Row, Column;
        const char* Text;
        std::function<QRegion()> Painted;  // exactly this, when given
    } steps[] = {
        {"a price, same colour", 1, 2, "10.600", [&] { return cellArea(1, 2); }},
        {"two neighbours merge", 1, 5, "12345", [&] { return cellArea(1, 5) + cellArea(1, 7); }},
        {"the change turns: colours 0 to 12", 3, kChangeColumn, "-0.500", nullptr},
        {"the change is flat again", 3, kChangeColumn, "0.000", nullptr},
        {"and rises: a third colour", 3, kChangeColumn, "0.300", nullptr},
        {"the previous close: colours 14 to 16", 1, kPrevCloseColumn, "5.100", nullptr},
        {"beside a name wider than its cell", 2, 2, "9.980", nullptr},
        {"that name made short", 2, kNameColumn, "短", nullptr},
        {"a row becomes a separator", 4, kCodeColumn, "------", nullptr},
        {"and a stock again", 4, kCodeColumn, "600004", nullptr},
        {"a caption", 0, 3, "变动", [&] { return cellArea(0, 3); }},
        {"the rolling line", 6, 2, "3300.00", [&] { return cellArea(6, 2); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.What);
        paints.Painted = QRegion();
        grid.SetCell(step.Row, step.Column, step.Text);
        if (step.Column == 5)
            grid.SetCell(step.Row, 7, "12.000");
        grid.FlushChanges();
        ProcessPaints();
        ASSERT_FALSE(paints.Painted.isEmpty());
        if (step.Painted) {
            EXPECT_EQ(paints.Painted, step.Painted());
        }
        grid.render(&shown, paints.Painted.boundingRect().topLeft(), paints.Painted);
        // The whole grid as the painter draws it, and as written straight
        // from what the grid keeps.
        QImage painted(grid.size(), QImage::Format_RGB32);
        grid.SetStraightWrites(false);
        grid.render(&painted);
        grid.SetStraightWrites(true);
        QImage whole(grid.size(), QImage::Format_RGB32);
        grid.render(&whole);
        ASSERT_EQ(whole, painted);
        ASSERT_EQ(shown, whole);
    }

    // A change turned while its row was off the screen, the grid was
    // painted whole, and it turned back: its colours come back too.
    grid.SetShownArea(QRect(0, 0, grid.width(), 10));
    grid.SetCell(1, kChangeColumn, "-0.200");
    grid.FlushChanges();
    grid.update();
    ProcessPaints();
    grid.render(&shown);  // as painted whole
    grid.SetCell(1, kChangeColumn, "0.100");
    paints.Painted = QRegion();
    grid.SetShownArea(grid.rect());
    ProcessPaints();
    grid.render(&shown, paints.Painted.boundingRect().topLeft(), paints.Painted);
    QImage whole(grid.size(), QImage::Format_RGB32);
    grid.render(&whole);
    EXPECT_EQ(shown, whole);
}

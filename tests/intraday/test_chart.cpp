#include "intraday/chart.h"
#include "intraday/realtimedata.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// The popup's chart image and the plot it gets: frame left (325 - 341) / 2 =
// -8, frame top (150 - 151) / 2 = 0, plot 50 and 6 pixels inside.
constexpr int kWidth = 325;
constexpr int kHeight = 150;
constexpr int kLeft = 42;
constexpr int kTop = 6;
constexpr int kRight = 283;   // plot left + 241, first column outside
constexpr int kBottom = 136;  // plot top + 130, first row outside
constexpr int kBaseline = kTop + 49;

constexpr QRgb kBack = 0xFFFFFFFF;
constexpr QRgb kGrid = 0xFFC0C0C0;

// Apart from each other and from the grid, so every pixel tells its source.
TChartColors TestColors() {
    TChartColors c;
    c.Text = 0xFF202020;
    c.Up = 0xFFE00000;
    c.Down = 0xFF00A000;
    c.Flat = 0xFF0000E0;
    c.Volume = 0xFF00A0A0;
    return c;
}

const char* const kAShareName = "gg600000";
const char* const kHongKongName = "gg00700";

class ChartTest : public testing::Test {
protected:
    // A series whose points are the history records given ("HHMM,price,lots;").
    std::unique_ptr<TRealTimeData> Series(const char* name, const std::string& history = {}) {
        auto series = std::make_unique<TRealTimeData>(
            dir_.filePath(QString::fromLatin1(name) + QStringLiteral(".dat")));
        if (!history.empty())
            series->ReplaceWithHistory(history);
        return series;
    }

    static QImage Draw(TRealTimeData& series, int32_t prevClose, int32_t high, int32_t low,
                       int32_t current, QSize size = QSize(kWidth, kHeight)) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::black);  // anything the chart leaves unpainted shows
        DrawChart(series, prevClose, high, low, current, image, TestColors());
        return image;
    }

    // The columns of the image that have a pixel of the colour in rows [y0, y1].
    static std::set<int> ColumnsWith(const QImage& image, QRgb color, int y0, int y1) {
        std::set<int> xs;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = y0; y <= y1; ++y) {
                if (image.pixel(x, y) == color) {
                    xs.insert(x);
                    break;
                }
            }
        }
        return xs;
    }

    QTemporaryDir dir_;
};

struct GridCase {
    const char* series;
    std::set<int> solid;   // from plot left, the plot's own edges included
    std::set<int> dotted;  // from plot left
};

// The rows between the top edge and the first horizontal line cross only the
// vertical lines: a solid line fills all 16, a dotted one some.
TEST_F(ChartTest, VerticalGridLinesPerMarket) {
    const GridCase cases[] = {
        {kAShareName, {0, 60, 120, 181, 240}, {30, 90, 151, 211}},
        // Every half hour of 330 minutes on 240 pixels, solid at the lunch break.
        {kHongKongName, {0, 109, 240}, {21, 43, 65, 87, 130, 152, 174, 196, 218}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.series);
        auto series = Series(c.series);
        const QImage image = Draw(*series, 10000, 0, 0, 10000);
        std::set<int> solid, dotted;
        for (int x = 0; x < kWidth; ++x) {
            int grid = 0;
            for (int y = kTop + 1; y <= kTop + 16; ++y)
                grid += image.pixel(x, y) == kGrid;
            if (grid == 16)
                solid.insert(x - kLeft);
            else if (grid > 0)
                dotted.insert(x - kLeft);
        }
        EXPECT_EQ(solid, c.solid);
        EXPECT_EQ(dotted, c.dotted);
        // They stop on the plot's bottom edge.
        EXPECT_EQ(ColumnsWith(image, kGrid, kBottom, kBottom), std::set<int>());
    }
}

// Thick lines (width 2) cover their row and the one above.
TEST_F(ChartTest, HorizontalGridLinesAndBaseline) {
    const std::set<int> expected = {0, 17, 33, 48, 49, 66, 82, 97, 98, 115, 129};
    for (const char* name : {kAShareName, kHongKongName}) {
        SCOPED_TRACE(name);
        auto series = Series(name);
        const QImage image = Draw(*series, 10000, 0, 0, 10000);
        EXPECT_EQ(series->Lock().Chart().BaselineY, kBaseline);

        std::set<int> rows;
        for (int y = 0; y < kHeight; ++y) {
            if (image.pixel(kLeft + 10, y) == kGrid)
                rows.insert(y - kTop);
        }
        EXPECT_EQ(rows, expected);
        // Every line runs the plot's whole width and no further.
        for (int y : expected) {
            EXPECT_EQ(image.pixel(kLeft - 1, kTop + y), kBack) << y;
            EXPECT_EQ(image.pixel(kRight, kTop + y), kBack) << y;
            for (int x = kLeft; x < kRight; ++x)
                ASSERT_EQ(image.pixel(x, kTop + y), kGrid) << x << "," << y;
        }
    }
}

struct GeometryCase {
    QSize size;
    QRect frame;
    QRect plot;
};

TEST_F(ChartTest, FrameCentredInTheImage) {
    const GeometryCase cases[] = {
        {{325, 150}, {-8, 0, 341, 151}, {42, 6, 241, 130}},
        {{400, 200}, {29, 24, 341, 151}, {79, 30, 241, 130}},
        {{341, 151}, {0, 0, 341, 151}, {50, 6, 241, 130}},
        {{300, 140}, {-20, -5, 341, 151}, {30, 1, 241, 130}},  // truncated towards zero
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        auto series = Series(kAShareName);
        const QImage image = Draw(*series, 0, 0, 0, 0, c.size);
        const auto view = series->Lock();
        const TChartState& state = view.Chart();
        EXPECT_EQ(state.ImageRect, QRect(QPoint(0, 0), c.size));
        EXPECT_EQ(state.FrameRect, c.frame);
        EXPECT_EQ(state.PlotRect, c.plot);

        const QRect& p = c.plot;
        const int mid = p.y() + 60;
        EXPECT_EQ(image.pixel(0, 0), kBack);  // the whole image is cleared
        EXPECT_EQ(image.pixel(p.x() - 1, mid), kBack);
        EXPECT_EQ(image.pixel(p.x(), mid), kGrid);
        EXPECT_EQ(image.pixel(p.x() + 1, mid), kBack);
        EXPECT_EQ(image.pixel(p.x() + 240, mid), kGrid);
        EXPECT_EQ(image.pixel(p.x() + 241, mid), kBack);
    }
}

TEST_F(ChartTest, RecordsWhatItDrewFrom) {
    auto series = Series(kAShareName);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    DrawChart(*series, 10000, 0, 9800, 9900, image, TestColors());
    const auto view = series->Lock();
    const TChartState& s = view.Chart();
    EXPECT_EQ(s.Image, &image);
    EXPECT_EQ(s.PrevClose, 10000);
    EXPECT_EQ(s.Current, 9900);
    EXPECT_EQ(s.Upper, 10030);  // no high yet
    EXPECT_EQ(s.Lower, 9800);
    EXPECT_EQ(s.Range, 200);
    EXPECT_EQ(s.LineColor, TestColors().Down);
    EXPECT_EQ(s.BackColor, kBack);
    EXPECT_EQ(s.GridColor, kGrid);
}

struct LineColorCase {
    int32_t current;
    QRgb color;
};

TEST_F(ChartTest, LineColourFollowsCurrentAgainstPreviousClose) {
    const LineColorCase cases[] = {
        {10000, TestColors().Flat},
        {9990, TestColors().Down},
        {10010, TestColors().Up},
    };
    for (const LineColorCase& c : cases) {
        SCOPED_TRACE(c.current);
        auto series = Series(kAShareName, "1000,10.00,1;1005,10.00,2;");
        const QImage image = Draw(*series, 10000, 10100, 9900, c.current);
        for (int x = kLeft + 30; x <= kLeft + 35; ++x)
            EXPECT_EQ(image.pixel(x, kBaseline), c.color) << x;
    }
}

// 11:30 and 13:00 share a column; a stray 12:00 point neither draws nor
// breaks the line.
TEST_F(ChartTest, LunchBreakJoinsMorningAndAfternoon) {
    auto series = Series(kAShareName, "1130,10.49,10;1200,9.00,20;1300,9.51,30;1301,10.00,40;");
    const QImage image = Draw(*series, 10000, 10490, 9510, 10000);
    const QRgb line = TestColors().Flat;
    // The scale: 10.49 at the plot's top row, 9.51 on the top of the
    // volume area.
    for (int y = kTop; y <= kTop + 98; ++y)
        ASSERT_EQ(image.pixel(kLeft + 120, y), line) << y;
    EXPECT_NE(image.pixel(kLeft + 120, kTop - 1), line);
    EXPECT_NE(image.pixel(kLeft + 120, kTop + 99), line);
    EXPECT_EQ(image.pixel(kLeft + 121, kBaseline), line);
    EXPECT_EQ(ColumnsWith(image, line, 0, kHeight - 1), (std::set<int>{kLeft + 120, kLeft + 121}));
}

TEST_F(ChartTest, ZeroRangeDrawsEveryPointOnTheBaseline) {
    auto series = Series(kAShareName, "1000,10.50,1;1010,9.50,2;");
    const QImage image = Draw(*series, 10000, 10000, 10000, 10000);
    EXPECT_EQ(series->Lock().Chart().Range, 0);
    const QRgb line = TestColors().Flat;
    std::set<int> columns;
    for (int x = kLeft + 30; x <= kLeft + 40; ++x)
        columns.insert(x);
    EXPECT_EQ(ColumnsWith(image, line, 0, kHeight - 1), columns);
    EXPECT_EQ(ColumnsWith(image, line, kBaseline, kBaseline), columns);
}

// Largest minute volume 1000; bars are 32 * volume / 1000 pixels, standing
// on the plot's bottom row.
TEST_F(ChartTest, VolumeBarsScaleToTheLargestMinute) {
    // Cumulative lots 10, 15, 15, 14, 16: minute volumes 1000, 500, 0, 0, 200.
    auto series = Series(kAShareName,
                         "1000,10.00,10;1001,10.00,15;1002,10.00,15;"
                         "1003,10.00,14;1004,10.00,16;");
    ASSERT_EQ(series->Lock().MaxMinuteVolume(), 1000);
    const QImage image = Draw(*series, 10000, 10100, 9900, 10000);
    const QRgb bar = TestColors().Volume;
    const int heights[] = {32, 16, 0, 0, 6};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const int x = kLeft + 30 + i;
        int run = 0;
        for (int y = kBottom - 1; y >= 0 && image.pixel(x, y) == bar; --y)
            ++run;
        EXPECT_EQ(run, heights[i]);
        EXPECT_EQ(ColumnsWith(image, bar, 0, kHeight - 1).count(x), heights[i] > 0 ? 1u : 0u);
        EXPECT_EQ(image.pixel(x, kBottom), kBack);
    }
}

struct PlacementCase {
    const char* series;
    std::vector<int> minutes;  // in list order
    std::set<int> columns;     // from plot left
};

// Each point carries a full bar, so the bars show which points are drawn
// and where.
TEST_F(ChartTest, MinutesToColumns) {
    const PlacementCase cases[] = {
        {kAShareName, {570}, {0}},
        {kAShareName, {690}, {120}},
        {kAShareName, {720}, {}},
        {kAShareName, {780}, {120}},
        {kAShareName, {900}, {240}},
        {kAShareName, {901}, {}},
        {kAShareName, {600, 901, 610}, {30}},  // after the close nothing more is drawn
        {kAShareName, {600, 720, 610}, {30, 40}},
        {kHongKongName, {570}, {0}},
        {kHongKongName, {572}, {1}},  // 2 minutes: 16/11 pixels, truncated
        {kHongKongName, {600}, {21}},
        {kHongKongName, {720}, {109}},
        {kHongKongName, {750}, {}},
        {kHongKongName, {779}, {}},
        {kHongKongName, {780}, {109}},  // 12:00 and 13:00 share a column
        {kHongKongName, {790}, {116}},
        {kHongKongName, {810}, {130}},
        {kHongKongName, {900}, {196}},
        {kHongKongName, {960}, {240}},  // under the "16:00" label
        {kHongKongName, {961, 600}, {}},
    };
    for (const PlacementCase& c : cases) {
        std::string history;
        std::set<int> expected;
        for (size_t i = 0; i < c.minutes.size(); ++i) {
            const int m = c.minutes[i];
            char record[48];
            std::snprintf(record, sizeof record, "%02d%02d,10.00,%zu;", m / 60, m % 60, i + 1);
            history += record;
        }
        for (int x : c.columns)
            expected.insert(kLeft + x);
        SCOPED_TRACE(c.series + (": " + history));
        auto series = Series(c.series, history);
        const QImage image = Draw(*series, 10000, 10100, 9900, 10000);
        EXPECT_EQ(ColumnsWith(image, TestColors().Volume, 0, kHeight - 1), expected);
        for (int x : expected) {
            EXPECT_EQ(image.pixel(x, kBottom - 32), TestColors().Volume);
            EXPECT_NE(image.pixel(x, kBottom - 33), TestColors().Volume);
            EXPECT_NE(image.pixel(x, kBottom), TestColors().Volume);
        }
    }
}

TEST_F(ChartTest, PointsWithoutPriceAreSkipped) {
    auto series = Series(kAShareName, "1000,10.00,1;1001,0,2;1002,10.00,3;");
    const QImage image = Draw(*series, 10000, 10100, 9900, 10000);
    EXPECT_EQ(ColumnsWith(image, TestColors().Volume, 0, kHeight - 1),
              (std::set<int>{kLeft + 30, kLeft + 32}));
    EXPECT_EQ(ColumnsWith(image, TestColors().Flat, kBaseline, kBaseline),
              (std::set<int>{kLeft + 30, kLeft + 31, kLeft + 32}));
}

struct LabelCase {
    const char* name;
    const char* series;
    int32_t prevClose, high, low;
    std::vector<const char*> prices;    // rows top to bottom; empty: no labels
    std::vector<const char*> percents;  // same rows
};

// Renders the labels the chart should carry where they belong, and compares
// everything outside the plot with the chart.
QImage ExpectedMargins(const LabelCase& c) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(kBack);
    QPainter p(&image);
    p.setFont(ChartLabelFont());
    const QFontMetrics fm = p.fontMetrics();
    const auto put = [&](int x, int y, const QString& text, QRgb color) {
        p.setPen(QColor::fromRgb(color));
        p.drawText(x, y + fm.ascent(), text);
    };
    const bool hongKong = c.series == kHongKongName;
    const std::vector<const char*> times =
        hongKong ? std::vector<const char*>{"09:30", "12:00/13:00", "16:00"}
                 : std::vector<const char*>{"09:30", "10:30", "11:30/13:00", "14:00", "15:00"};
    const std::vector<int> at =
        hongKong ? std::vector<int>{0, 109, 240} : std::vector<int>{0, 60, 120, 180, 240};
    for (size_t i = 0; i < times.size(); ++i) {
        const QString t = QString::fromLatin1(times[i]);
        put(kLeft + at[i] - fm.horizontalAdvance(t) / 2, kBottom, t, TestColors().Text);
    }
    for (size_t k = 0; k < c.prices.size(); ++k) {
        const QRgb color = k < 3 ? TestColors().Up : k == 3 ? TestColors().Flat : TestColors().Down;
        const int y = kTop - fm.height() / 2 + 16 * static_cast<int>(k);
        const QString price = QString::fromLatin1(c.prices[k]);
        put(kLeft - fm.horizontalAdvance(price) - 1, y, price, color);
        put(kRight + 1, y, QString::fromLatin1(c.percents[k]), color);
    }
    return image;
}

TEST_F(ChartTest, LabelsAroundThePlot) {
    const LabelCase cases[] = {
        {"no high or low yet: +-0.03 around the close",
         kAShareName,
         10000,
         0,
         0,
         {"10.03", "10.02", "10.01", "10.00", "9.99", "9.98", "9.97"},
         {"0.30%", "0.20%", "0.10%", "0.00%", "0.10%", "0.20%", "0.30%"}},
        {"rows 1-2 step from the top, 4-5 from the middle",
         kAShareName,
         12340,
         12900,
         12000,
         {"12.90", "12.71", "12.53", "12.34", "12.15", "11.97", "11.78"},
         {"4.53%", "3.03%", "1.52%", "0.00%", "1.50%", "3.01%", "4.53%"}},
        {"zero range",
         kHongKongName,
         10000,
         10000,
         10000,
         {"10.00", "10.00", "10.00", "10.00", "10.00", "10.00", "10.00"},
         {"0.00%", "0.00%", "0.00%", "0.00%", "0.00%", "0.00%", "0.00%"}},
        {"a fund's prices to 0.001",
         "gg159915",
         600,
         606,
         594,
         {"0.606", "0.604", "0.602", "0.600", "0.598", "0.596", "0.594"},
         {"1.00%", "0.66%", "0.33%", "0.00%", "0.33%", "0.66%", "1.00%"}},
        {"no previous close: time labels only", kAShareName, 0, 500, 300, {}, {}},
        {"no previous close, Hong Kong", kHongKongName, 0, 0, 0, {}, {}},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto series = Series(c.series);
        const QImage image = Draw(*series, c.prevClose, c.high, c.low, c.prevClose);
        const QImage expected = ExpectedMargins(c);
        const QRect plot(kLeft, kTop, kRight - kLeft, kBottom - kTop);
        int wrong = 0;
        QPoint first;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (!plot.contains(x, y) && image.pixel(x, y) != expected.pixel(x, y)) {
                    if (wrong++ == 0)
                        first = QPoint(x, y);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first at " << first.x() << "," << first.y();
    }
}

// A whole trading day: the line runs unbroken through every column of the
// plot, the lunch break included. TICKWELL_CHART_PNG=1 keeps a picture of it
// in the test's temporary folder.
TEST_F(ChartTest, FullDay) {
    std::string history;
    int lots = 0;
    int price = 10000;
    int high = price, low = price;
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % n);
    };
    for (int m = 570; m <= 900; ++m) {
        if (m > 690 && m < 780)
            continue;
        price += next(21) - 10;
        lots += 100 + next(200) + (m < 580 ? 100 : 0);  // every bar at least 10 pixels
        high = std::max(high, price);
        low = std::min(low, price);
        char record[48];
        std::snprintf(record, sizeof record, "%02d%02d,%d.%03d,%d;", m / 60, m % 60, price / 1000,
                      price % 1000, lots);
        history += record;
    }
    auto series = Series(kAShareName, history);
    const QImage image = Draw(*series, 10000, high, low, price);
    const QRgb line = price > 10000   ? TestColors().Up
                      : price < 10000 ? TestColors().Down
                                      : TestColors().Flat;
    std::set<int> columns;
    for (int x = kLeft; x <= kLeft + 240; ++x)
        columns.insert(x);
    // Some labels share the line's colour; only the plot counts.
    std::set<int> drawn = ColumnsWith(image, line, kTop, kTop + 98);
    drawn.erase(drawn.begin(), drawn.lower_bound(kLeft));
    drawn.erase(drawn.lower_bound(kRight), drawn.end());
    EXPECT_EQ(drawn, columns);
    EXPECT_EQ(ColumnsWith(image, TestColors().Volume, kBottom - 1, kBottom - 1), columns);

    if (qEnvironmentVariableIsSet("TICKWELL_CHART_PNG")) {
        dir_.setAutoRemove(false);
        const QString path = dir_.filePath(QStringLiteral("chart.png"));
        ASSERT_TRUE(image.save(path));
        std::printf("chart saved to %s\n", qPrintable(path));
    }
}

TEST_F(ChartTest, NullImageOnlyRecordsTheState) {
    auto series = Series(kAShareName, "1000,10.00,1;");
    QImage image;
    DrawChart(*series, 10000, 0, 0, 10000, image, TestColors());
    EXPECT_EQ(series->Lock().Chart().Range, 30);
}

}  // namespace

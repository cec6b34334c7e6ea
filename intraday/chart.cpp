#include "intraday/chart.h"

#include "gui/fonts.h"
#include "intraday/realtimedata.h"
#include "quote/defines.h"
#include "quote/marketrules.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// Fixed layout, in device pixels.
constexpr int kFrameWidth = 341;
constexpr int kFrameHeight = 151;
constexpr int kSideMargin = 50;  // price labels left, percentages right
constexpr int kTopMargin = 6;
constexpr int kBottomMargin = 15;  // time labels
constexpr int kRowStep = 16;       // horizontal grid lines and label rows
constexpr int kPriceRows = 7;
constexpr int kBarHeight = 32;  // the largest minute volume

struct MarketLayout {
    // Grid lines: `verticalLines` every `lineSpacing` pixels, one pixel
    // more after the fourth; or, where `lineMinutes` is set, at those
    // minutes after the open.
    int verticalLines;
    int lineSpacing;
    int solidEvery;
    std::array<int, 10> lineMinutes;        // 0 after the last
    std::array<const char*, 5> timeLabels;  // null after the last
    std::array<int, 5> labelMinutes;        // minutes after the open
    int morningClose;
    int afternoonOpen;
    int close;
    // Pixels per minute as a fraction.
    int pixels;
    int minutes;
};

constexpr MarketLayout kAShare{
    .verticalLines = 7,
    .lineSpacing = 30,
    .solidEvery = 2,
    .lineMinutes = {},
    .timeLabels = {"09:30", "10:30", "11:30/13:00", "14:00", "15:00"},
    .labelMinutes = {0, 60, 120, 180, 240},
    .morningClose = kMorningClose,
    .afternoonOpen = kAfternoonOpen,
    .close = kClose,
    .pixels = 1,
    .minutes = 1,
};

// 330 minutes on the same 240 pixels: a line every half hour, solid at the
// lunch break.
constexpr MarketLayout kHongKong{
    .verticalLines = 10,
    .lineSpacing = 0,
    .solidEvery = 1,  // unused: solid at the lunch break
    .lineMinutes = {30, 60, 90, 120, 150, 180, 210, 240, 270, 300},
    .timeLabels = {"09:30", "12:00/13:00", "16:00"},
    .labelMinutes = {0, 150, 330},
    .morningClose = kHKMorningClose,
    .afternoonOpen = kHKAfternoonOpen,
    .close = kHKClose,
    .pixels = 8,
    .minutes = 11,
};

// Pixels from the plot's left edge of a time `elapsed` trading minutes
// after the open.
int64_t MinuteX(const MarketLayout& layout, int64_t elapsed) {
    return elapsed * layout.pixels / layout.minutes;
}

int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A coordinate far beyond any image is drawn as one still far beyond it, but
// small enough for the painter's arithmetic.
int Far(int64_t v) {
    constexpr int64_t kFar = 1 << 20;
    return static_cast<int>(std::clamp(v, -kFar, kFar));
}

// An axis-aligned segment covering both of its end pixels and nothing
// beyond, whatever the pen's width: flat caps stop short of the end point,
// so the line reaches one pixel further.
void DrawSegment(QPainter& p, QPen pen, QPoint from, QPoint to) {
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    if (from == to) {
        p.drawPoint(from);
        return;
    }
    const QPoint past(to.x() + (to.x() > from.x()) - (to.x() < from.x()),
                      to.y() + (to.y() > from.y()) - (to.y() < from.y()));
    p.drawLine(from, past);
}

// Top-left placement, as the layout measures text.
void DrawTextAt(QPainter& p, int x, int y, const QString& text) {
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), text);
}

void DrawGrid(QPainter& p, TChartState& c, const MarketLayout& layout, const TChartColors& colors,
              int decimals) {
    const QRect& plot = c.PlotRect;
    const int left = plot.x();
    const int top = plot.y();
    const int right = plot.x() + plot.width();
    const int bottom = plot.y() + plot.height();
    const QColor back = QColor::fromRgba(c.BackColor);
    const QColor grid = QColor::fromRgba(c.GridColor);

    p.setFont(ChartLabelFont());
    const QFontMetrics fm = p.fontMetrics();
    p.fillRect(c.ImageRect, back);

    p.setPen(QPen(grid, 1));
    p.setBrush(back);
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    p.setBrush(Qt::NoBrush);

    int x = left;
    for (int i = 1; i <= layout.verticalLines; ++i) {
        Qt::PenStyle style = i % layout.solidEvery == 0 ? Qt::SolidLine : Qt::DotLine;
        if (layout.lineMinutes[0] != 0) {
            const int minute = layout.lineMinutes[i - 1];
            style = minute == layout.morningClose - kOpenMinute ? Qt::SolidLine : Qt::DotLine;
            x = left + static_cast<int>(MinuteX(layout, minute));
            DrawSegment(p, QPen(grid, 1, style), QPoint(x, top + 1), QPoint(x, bottom - 1));
            continue;
        }
        x += layout.lineSpacing;
        DrawSegment(p, QPen(grid, 1, style), QPoint(x, top + 1), QPoint(x, bottom - 1));
        // The middle column is one pixel wider, so the grid stays symmetric
        // around the lunch break.
        if (i == 4)
            ++x;
    }

    int y = top + 1;
    for (int j = 1; j <= 7; ++j) {
        y += kRowStep;
        if (j == 3)
            c.BaselineY = y;
        DrawSegment(p, QPen(grid, j == 3 || j == 6 ? 2 : 1), QPoint(left, y), QPoint(right - 1, y));
        if (j == 3 || j == 6)
            ++y;
    }

    p.setPen(QColor::fromRgba(colors.Text));
    for (int i = 0; i < static_cast<int>(layout.timeLabels.size()) && layout.timeLabels[i]; ++i) {
        const QString text = QString::fromLatin1(layout.timeLabels[i]);
        const int at = left + static_cast<int>(MinuteX(layout, layout.labelMinutes[i]));
        DrawTextAt(p, at - fm.horizontalAdvance(text) / 2, bottom, text);
    }

    // Without a previous close there is no scale to label.
    if (c.PrevClose == 0)
        return;

    const int64_t prevClose = c.PrevClose;
    const int64_t range = c.Range;
    const int64_t step = range / 3;
    int64_t value = 0;
    for (int k = 0; k < kPriceRows; ++k) {
        if (k == 0)
            value = prevClose + range;
        else if (k == 3)
            value = prevClose;
        else if (k == 6)
            value = prevClose - range;
        else
            value -= step;

        const uint32_t color = k < 3 ? colors.Up : k == 3 ? colors.Flat : colors.Down;
        p.setPen(QColor::fromRgba(color));
        const int rowY = top - fm.height() / 2 + k * kRowStep;

        const QString price =
            QString::fromStdString(FormatFixed(static_cast<double>(value) / 1000.0, decimals));
        DrawTextAt(p, left - fm.horizontalAdvance(price) - 1, rowY, price);

        // Unsigned: the colour already tells up from down.
        const int64_t hundredths = std::llabs((value - prevClose) * 10000 / prevClose);
        const QString percent =
            QString::fromStdString(FormatFixed(static_cast<double>(hundredths) / 100.0, 2)) +
            QLatin1Char('%');
        DrawTextAt(p, right + 1, rowY, percent);
    }
}

void DrawSeries(QPainter& p, const TChartState& c, const MarketLayout& layout,
                const std::vector<MinutePoint>& points, int64_t maxMinuteVolume,
                const TChartColors& colors) {
    const int left = c.PlotRect.x();
    const int top = c.PlotRect.y();
    const int bottom = c.PlotRect.y() + c.PlotRect.height();
    const int lunch = layout.afternoonOpen - layout.morningClose;
    const QPen linePen(QColor::fromRgba(c.LineColor), 1);
    const QPen barPen(QColor::fromRgba(colors.Volume), 1);

    bool started = false;
    QPoint at;
    for (const MinutePoint& point : points) {
        if (point.Price == 0)
            continue;
        // 64 bits: minutes come from files and downloads and may be wild.
        const int64_t m = point.Minute;
        int64_t elapsed = 0;
        if (m <= layout.morningClose)
            elapsed = m - kOpenMinute;
        else if (m > layout.close)
            break;
        else if (m < layout.afternoonOpen)
            continue;
        else
            elapsed = m - lunch - kOpenMinute;

        const int64_t x = left + MinuteX(layout, elapsed);
        int64_t y = c.BaselineY;
        if (c.Range != 0) {
            y -= (static_cast<int64_t>(point.Price) - c.PrevClose) * (c.BaselineY - top) / c.Range;
        }
        const QPoint here(Far(x), Far(y));

        p.setPen(linePen);
        if (started)
            p.drawLine(at, here);
        started = true;
        at = here;

        if (maxMinuteVolume > 0) {
            // Capped only where no market trades: keeps the product in range.
            const int64_t volume = std::clamp<int64_t>(
                point.MinuteVolume, 0, std::numeric_limits<int64_t>::max() / kBarHeight);
            const int64_t h = kBarHeight * volume / maxMinuteVolume;
            if (h > 0)
                DrawSegment(p, barPen, QPoint(here.x(), Far(bottom - h)),
                            QPoint(here.x(), bottom - 1));
        }
    }
}

}  // namespace

QFont ChartLabelFont() {
    QFont font(ResolveFontFamily(QStringLiteral("Tahoma")));
    // 7 points at the 96 dpi the pixel layout was made for; in pixels so
    // that a screen's density cannot push the labels out of their margins.
    font.setPixelSize(9);
    return font;
}

void DrawChart(TRealTimeData& series, int32_t prevClose, int32_t high, int32_t low, int32_t current,
               QImage& image, const TChartColors& colors) {
    auto view = series.LockForDrawing();
    TChartState& c = view.Chart();

    c.Image = &image;
    c.PrevClose = prevClose;
    c.Current = current;
    c.Upper = high != 0 ? high : Saturate(int64_t{prevClose} + 30);
    c.Lower = low != 0 ? low : Saturate(int64_t{prevClose} - 30);
    c.LineColor = current == prevClose  ? colors.Flat
                  : current < prevClose ? colors.Down
                                        : colors.Up;

    const int w = image.width();
    const int h = image.height();
    const int frameLeft = (w - kFrameWidth) / 2;
    const int frameTop = (h - kFrameHeight) / 2;
    c.ImageRect = QRect(0, 0, w, h);
    c.FrameRect = QRect(frameLeft, frameTop, kFrameWidth, kFrameHeight);
    c.PlotRect = QRect(frameLeft + kSideMargin, frameTop + kTopMargin,
                       kFrameWidth - 2 * kSideMargin, kFrameHeight - kTopMargin - kBottomMargin);

    c.Range = Saturate(std::max(std::llabs(int64_t{c.Upper} - prevClose),
                                std::llabs(int64_t{c.Lower} - prevClose)));

    if (image.isNull())
        return;
    const MarketLayout& layout = series.Market() == TMarket::HongKong ? kHongKong : kAShare;
    QPainter painter(&image);
    // A watched security's series is "gg" and its code: funds are priced
    // to 0.001, and their labels show it.
    const QString& name = series.SeriesName();
    const int decimals = name.startsWith(QLatin1String("gg"))
                             ? PriceDecimals(std::string_view(name.mid(2).toStdString()))
                             : 2;
    DrawGrid(painter, c, layout, colors, decimals);
    DrawSeries(painter, c, layout, view.Points(), view.MaxMinuteVolume(), colors);
}

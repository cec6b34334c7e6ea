#pragma once

#include <QRect>

#include <cstdint>

class QImage;

// What the last drawing of a series' chart worked from. Prices are
// thousandths; colours are 0xAARRGGBB. Rectangles hold their pixels
// inclusively (QRect), so the plot's right edge in the layout sense is
// PlotRect.x() + PlotRect.width().
struct TChartState {
    int32_t PrevClose = 0;
    int32_t BaselineY = 0;  // y of the previous-close grid line
    int32_t Upper = 0;
    int32_t Lower = 0;
    int32_t Current = 0;
    int32_t Range = 0;  // half-height of the price scale
    // The caller's image; valid only as long as the caller keeps it.
    QImage* Image = nullptr;
    uint32_t BackColor = 0xFFFFFFFF;
    uint32_t GridColor = 0xFFC0C0C0;
    uint32_t LineColor = 0xFFFF00FF;
    QRect ImageRect;
    QRect FrameRect;
    QRect PlotRect;
};

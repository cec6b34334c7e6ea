#pragma once

#include <cstdint>

// The colours the intraday chart takes from the settings, as 0xAARRGGBB
// (the QRgb layout), so that the settings side needs no GUI library.
// The defaults are those of the default colour scheme.
struct TChartColors {
    uint32_t Text = 0xFF000000;    // labels of time
    uint32_t Up = 0xFFFF0000;      // rises: line and labels above the previous close
    uint32_t Down = 0xFF008000;    // falls
    uint32_t Flat = 0xFF000000;    // unchanged
    uint32_t Volume = 0xFF008080;  // volume bars
};

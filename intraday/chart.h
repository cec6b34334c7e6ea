#pragma once

#include "intraday/chartcolors.h"

#include <QFont>

#include <cstdint>

class QImage;
class TRealTimeData;

// Draws the intraday chart of a series onto the image: the grid with the
// previous close in the middle, price labels on the left, percentage labels
// on the right, time labels below, the price line and a volume bar per
// minute. Prices are thousandths; a high or low of 0 means none yet. The
// 341 x 151 frame is centred in the image (a smaller image clips its edges).
// Holds the series' lock throughout, so a worker adding points waits for
// the drawing to end. GUI thread only.
void DrawChart(TRealTimeData& series, int32_t prevClose, int32_t high, int32_t low, int32_t current,
               QImage& image, const TChartColors& colors);

// The font of every label of the chart.
QFont ChartLabelFont();

#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// A palette picture with the few drawing operations a chart needs. No
// toolkit behind it: pictures are drawn on worker threads without a GUI
// application, and a GIF wants palette indices anyway.
class TIndexedImage final {
public:
    struct TColor {
        uint8_t r, g, b;
    };

    TIndexedImage(int width, int height, std::vector<TColor> palette, uint8_t background = 0);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<TColor>& Palette() const { return palette_; }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    uint8_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // Points outside the picture are clipped.
    void Set(int x, int y, uint8_t color);
    void FillRect(int x, int y, int w, int h, uint8_t color);
    void Rect(int x, int y, int w, int h, uint8_t color);
    void Line(int x0, int y0, int x1, int y1, uint8_t color);
    void DashedHLine(int x0, int x1, int y, uint8_t color);
    // ASCII text in a 5x7 font, lower case drawn as upper case; unknown
    // characters as blanks. Returns the width drawn.
    int Text(int x, int y, std::string_view text, uint8_t color);
    static int TextWidth(std::string_view text) { return static_cast<int>(text.size()) * 6; }

private:
    int width_, height_;
    std::vector<TColor> palette_;
    std::vector<uint8_t> pixels_;
};

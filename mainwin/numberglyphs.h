#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRawFont>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The 32-bit raster a painter is drawing into, where opaque pixels can be
// written to it straight: a fill or an image copy then costs a few row
// copies instead of a trip through the paint engine. Writes are kept
// inside Clip, in the painter's own coordinates.
struct TRasterView {
    uchar* Bits = nullptr;
    qsizetype Stride = 0;
    QPoint Offset;  // from the painter's coordinates to the raster's
    QRect Clip;

    // The painter's raster, if it is a plain 32-bit image it draws into
    // without scaling, clipped to `clip`.
    static std::optional<TRasterView> Of(QPainter& painter, const QRect& clip);
    void Fill(const QRect& rect, QRgb colour) const;
    // An RGB32 image copied with its top-left corner at `at`.
    void Copy(const QPoint& at, const QImage& image) const;
    // Opaque pixels, `stride` of them from one line to the next, copied
    // with their top-left corner at (x, y). Inline: glyphs are a few
    // pixels each and there are many of them.
    void Copy(int x, int y, const QRgb* pixels, int width, int height, qsizetype stride) const {
        int left = x, top = y, right = x + width, bottom = y + height;
        const int clipRight = Clip.left() + Clip.width();
        const int clipBottom = Clip.top() + Clip.height();
        if (left < Clip.left())
            left = Clip.left();
        if (top < Clip.top())
            top = Clip.top();
        if (right > clipRight)
            right = clipRight;
        if (bottom > clipBottom)
            bottom = clipBottom;
        if (left >= right || top >= bottom)
            return;
        const int w = right - left;
        const QRgb* from = pixels + (top - y) * stride + (left - x);
        const qsizetype toStride = Stride / qsizetype(sizeof(QRgb));
        QRgb* to = reinterpret_cast<QRgb*>(Bits + (top + Offset.y()) * Stride) + Offset.x() + left;
        int n = bottom - top;
        // Glyphs are a few pixels wide: each line is two copies of a fixed
        // size that overlap in the middle, which beats a call to memcpy
        // or a loop per line.
        if (w >= 4 && w <= 8) {
            for (; n > 0; --n, from += stride, to += toStride)
                CopyOverlapping<16>(to, from, w);
        } else if (w >= 2 && w < 4) {
            for (; n > 0; --n, from += stride, to += toStride)
                CopyOverlapping<8>(to, from, w);
        } else if (w == 1) {
            for (; n > 0; --n, from += stride, to += toStride)
                *to = *from;
        } else {
            for (; n > 0; --n, from += stride, to += toStride) {
                int k = 0;
                for (; k + 4 < w; k += 4)
                    CopyOverlapping<16>(to + k, from + k, 4);
                CopyOverlapping<16>(to + w - 4, from + w - 4, 4);
            }
        }
    }
    // One line of pixels, line[x - lineLeft] for x, on every line of rect.
    void Repeat(const QRect& rect, const QRgb* line, int lineLeft) const;

private:
    // The first and the last `Bytes` of `width` pixels, width * 4 between
    // Bytes and 2 * Bytes.
    template <size_t Bytes>
    static void CopyOverlapping(QRgb* to, const QRgb* from, int width) {
        constexpr int kPixels = Bytes / sizeof(QRgb);
        unsigned char head[Bytes], tail[Bytes];
        std::memcpy(head, from, Bytes);
        std::memcpy(tail, from + width - kPixels, Bytes);
        std::memcpy(to, head, Bytes);
        std::memcpy(to + width - kPixels, tail, Bytes);
    }
};

// The glyphs of the few characters figures are made of, laid out once per
// font: a figure that changed is drawn from them without laying out or
// shaping its text again. Positions come from Qt's own layout of every
// character and every pair of them, kerning included, so a figure drawn
// here has the pixels the same text drawn through QStaticText has.
//
// A text with any other character is not covered and is drawn the
// ordinary way.
class TNumberGlyphs final {
public:
    static constexpr std::string_view kCharacters = "0123456789.,-+% ";
    static constexpr size_t kMaxLength = 48;

    TNumberGlyphs() { slots_.fill(-1); }  // covers nothing
    explicit TNumberGlyphs(const QFont& font);

    // Not empty, not too long and made of covered characters only.
    bool Covers(std::string_view text) const;
    // The width of a covered text, rounded up as QStaticText's width is.
    int Width(std::string_view text) const;
    // Draws a covered text in the painter's pen, its layout's top-left
    // corner at topLeft.
    void Draw(QPainter& painter, const QPointF& topLeft, std::string_view text) const;
    // The same over a cell filled with `background`, from glyph images
    // blended once per colour pair and copied: the pixels are those of
    // Draw(), for a fraction of the work. False, drawing nothing, where
    // that cannot hold (glyphs whose inked pixels meet or reach out of the
    // cell); Draw() is then the way.
    bool DrawOver(QPainter& painter, const QPoint& topLeft, std::string_view text,
                  const QColor& pen, const QColor& background, const QRect& cell) const;
    // The same, written straight into the raster the painter draws into;
    // both colours opaque. With `cut`, the raster's clip keeps the copies
    // inside the cell, and a text wider than it is drawn cut as the
    // painter would clip it.
    bool DrawOver(const TRasterView& raster, const QPoint& topLeft, std::string_view text, QRgb pen,
                  QRgb background, const QRect& cell, bool cut = false) const;

private:
    static constexpr size_t kCount = kCharacters.size();

    int Slot(char c) const {
        const auto u = static_cast<unsigned char>(c);
        return u < slots_.size() ? slots_[u] : -1;
    }

    std::array<int8_t, 128> slots_;  // -1: not covered
    QRawFont font_;
    std::array<quint32, kCount> glyphs_{};
    std::array<qreal, kCount> firstX_{};                    // a glyph's x at the start of a text
    std::array<qreal, kCount> advances_{};                  // the width it adds as the last one
    std::array<std::array<qreal, kCount>, kCount> next_{};  // from a glyph to the next
    qreal baseline_ = 0;
    mutable QGlyphRun run_;

    // For DrawOver: the same positions in 64ths of a pixel, as the layout
    // gives them; kNotWhole where one is not, and DrawOver then declines.
    static constexpr int kNotWhole = INT_MIN;
    std::array<int, kCount> firstX64_{};
    std::array<std::array<int, kCount>, kCount> next64_{};
    // The inked pixels of each glyph at each position between two pixels
    // (64ths), from its pen position at the text's top, and the glyph
    // images of the colour pairs in use; both made when first needed.
    static constexpr int kFractions = 64;
    struct TInk {
        int Left = 0, Top = 0, Width = 0, Height = 0;  // width 0: a blank glyph
        bool Known = false;
    };
    struct TTiles {
        QRgb Pen;
        QRgb Background;
        std::vector<QRgb> Pixels;                 // every tile made, one after another
        std::array<int, kCount * kFractions> At;  // where a tile starts in Pixels, -1: not made
    };
    struct TPlace {
        int Slot;
        int Fraction;
        int PenX;                                  // whole-pixel pen position
        int InkLeft, InkTop, InkWidth, InkHeight;  // inked pixels there, width 0 for a blank
    };
    using TPlaces = std::array<TPlace, kMaxLength>;
    // Where each glyph goes; false where the positions are not in 64ths
    // of a pixel or, unless `cut`, a glyph inks outside the cell.
    bool Place(const QPoint& topLeft, std::string_view text, const QRect& cell, bool cut,
               TPlaces& places) const;
    void DrawGlyph(QPainter& painter, const QPointF& origin, size_t slot) const;
    const TInk& Ink(size_t slot, int fraction) const {
        const TInk& ink = ink_[slot][static_cast<size_t>(fraction)];
        return ink.Known ? ink : FindInk(slot, fraction);
    }
    const TInk& FindInk(size_t slot, int fraction) const;
    TTiles& Tiles(QRgb pen, QRgb background) const;
    const QRgb* Tile(TTiles& tiles, size_t slot, int fraction) const {
        const int at = tiles.At[slot * kFractions + static_cast<size_t>(fraction)];
        return at >= 0 ? tiles.Pixels.data() + at : MakeTile(tiles, slot, fraction);
    }
    const QRgb* MakeTile(TTiles& tiles, size_t slot, int fraction) const;
    // One image and painter kept for drawing single glyphs to measure or
    // copy: a painter made per glyph cost more than the glyph.
    struct TScratch {
        QImage Image;
        QPainter Painter;
    };
    QPainter& Scratch() const;
    mutable std::unique_ptr<TScratch> scratch_;
    mutable std::array<std::array<TInk, kFractions>, kCount> ink_;
    mutable std::vector<TTiles> tiles_;
    mutable size_t lastTiles_ = 0;
    // Glyphs whose inked pixels meet, blended together once per colour
    // pair and placement; the image's top-left corner is given from the
    // first glyph's pen position.
    struct TCluster {
        std::vector<QRgb> Pixels;  // Width on each of Height lines
        QPoint At;
        int Width = 0, Height = 0;
    };
    const TCluster& Cluster(QRgb pen, QRgb background, const TPlace* first, size_t count,
                            int top) const;
    mutable std::unordered_map<std::string, TCluster> clusters_;
    mutable std::string clusterKey_;
};

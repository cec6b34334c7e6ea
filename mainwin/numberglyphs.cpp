#include "mainwin/numberglyphs.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// One line of text laid out as QStaticText lays it out.
struct TLaidOut {
    QGlyphRun Run;
    qreal Width = 0;
};

std::optional<TLaidOut> LayOut(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return std::nullopt;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != text.size())
        return std::nullopt;  // another font stands in, or characters joined
    return TLaidOut{runs.front(), line.naturalTextWidth()};
}

}  // namespace

std::optional<TRasterView> TRasterView::Of(QPainter& painter, const QRect& clip) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(engine->paintDevice());
    // Formats whose opaque pixels are 0xffRRGGBB; a shared image would be
    // copied away from under the painter by bits().
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied) ||
        !image->isDetached() || image->devicePixelRatio() != 1.0)
        return std::nullopt;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
        t.dy() != std::floor(t.dy()))
        return std::nullopt;
    TRasterView view;
    view.Bits = image->bits();
    view.Stride = image->bytesPerLine();
    view.Offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    view.Clip = clip.intersected(image->rect().translated(-view.Offset));
    return view;
}

void TRasterView::Fill(const QRect& rect, QRgb colour) const {
    const QRect r = rect.intersected(Clip);
    if (r.isEmpty())
        return;
    const QRgb pixel = colour | 0xff000000u;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(Bits + (y + Offset.y()) * Stride) + Offset.x();
        std::fill(line + r.left(), line + r.right() + 1, pixel);
    }
}

void TRasterView::Copy(const QPoint& at, const QImage& image) const {
    Copy(at.x(), at.y(), reinterpret_cast<const QRgb*>(image.constBits()), image.width(),
         image.height(), image.bytesPerLine() / qsizetype(sizeof(QRgb)));
}

void TRasterView::Repeat(const QRect& rect, const QRgb* line, int lineLeft) const {
    const QRect r = rect.intersected(Clip);
    if (r.isEmpty())
        return;
    const auto bytes = static_cast<size_t>(r.width()) * sizeof(QRgb);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* to =
            reinterpret_cast<QRgb*>(Bits + (y + Offset.y()) * Stride) + Offset.x() + r.left();
        std::memcpy(to, line + (r.left() - lineLeft), bytes);
    }
}

TNumberGlyphs::TNumberGlyphs(const QFont& font) : TNumberGlyphs() {
    std::array<QGlyphRun, kCount> alone;
    std::array<bool, kCount> usable{};
    for (size_t i = 0; i < kCount; ++i) {
        const auto laid = LayOut(QString(QLatin1Char(kCharacters[i])), font);
        if (!laid)
            continue;
        if (!font_.isValid())
            font_ = laid->Run.rawFont();
        if (laid->Run.rawFont() != font_)
            continue;  // drawn from a fallback font: left to the layout
        alone[i] = laid->Run;
        glyphs_[i] = laid->Run.glyphIndexes().front();
        firstX_[i] = laid->Run.positions().front().x();
        advances_[i] = laid->Width - firstX_[i];
        baseline_ = laid->Run.positions().front().y();
        usable[i] = true;
    }
    for (size_t a = 0; a < kCount; ++a) {
        for (size_t b = 0; b < kCount && usable[a]; ++b) {
            if (!usable[b])
                continue;
            const QString pair = QString(QLatin1Char(kCharacters[a])) + QLatin1Char(kCharacters[b]);
            const auto laid = LayOut(pair, font);
            if (!laid || laid->Run.rawFont() != font_ ||
                laid->Run.glyphIndexes() != QList<quint32>{glyphs_[a], glyphs_[b]}) {
                usable[a] = false;  // a pair Qt draws otherwise
                break;
            }
            const QList<QPointF> at = laid->Run.positions();
            next_[a][b] = at[1].x() - at[0].x();
        }
    }
    for (size_t i = 0; i < kCount; ++i) {
        if (usable[i])
            slots_[static_cast<unsigned char>(kCharacters[i])] = static_cast<int8_t>(i);
    }
    const auto in64ths = [](qreal x) {
        const qreal scaled = x * 64;
        const qreal whole = std::round(scaled);
        return std::abs(scaled - whole) <= 1e-6 && std::abs(whole) < 1 << 24
                   ? static_cast<int>(whole)
                   : kNotWhole;
    };
    for (size_t a = 0; a < kCount; ++a) {
        firstX64_[a] = in64ths(firstX_[a]);
        for (size_t b = 0; b < kCount; ++b)
            next64_[a][b] = in64ths(next_[a][b]);
    }
    run_.setRawFont(font_);
}

void TNumberGlyphs::DrawGlyph(QPainter& painter, const QPointF& origin, size_t slot) const {
    const quint32 glyph = glyphs_[slot];
    const QPointF at(0, baseline_);
    run_.setRawData(&glyph, &at, 1);
    painter.drawGlyphRun(origin, run_);
}

QPainter& TNumberGlyphs::Scratch() const {
    if (!scratch_) {
        // Room for any glyph of the font drawn well inside it.
        const int size = font_.pixelSize() * 3 + 8;
        scratch_ = std::make_unique<TScratch>();
        scratch_->Image = QImage(size, size, QImage::Format_RGB32);
        scratch_->Painter.begin(&scratch_->Image);
    }
    return scratch_->Painter;
}

const TNumberGlyphs::TInk& TNumberGlyphs::FindInk(size_t slot, int fraction) const {
    // Found by drawing the glyph once, black on white.
    QPainter& painter = Scratch();
    const QImage& image = scratch_->Image;
    const int size = image.width();
    painter.fillRect(image.rect(), Qt::white);
    painter.setPen(Qt::black);
    DrawGlyph(painter, QPointF(size / 2 + fraction / 64.0, 4), slot);
    int left = size, top = size, right = -1, bottom = -1;
    for (int y = 0; y < size; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            if (line[x] != qRgb(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
        }
    }
    TInk& ink = ink_[slot][static_cast<size_t>(fraction)];
    if (right >= 0)
        ink = {left - size / 2, top - 4, right - left + 1, bottom - top + 1, true};
    ink.Known = true;
    return ink;
}

TNumberGlyphs::TTiles& TNumberGlyphs::Tiles(QRgb pen, QRgb background) const {
    // Figures come in runs of one colour pair: the last one is tried first.
    if (lastTiles_ < tiles_.size() && tiles_[lastTiles_].Pen == pen &&
        tiles_[lastTiles_].Background == background)
        return tiles_[lastTiles_];
    for (size_t t = 0; t < tiles_.size(); ++t) {
        if (tiles_[t].Pen == pen && tiles_[t].Background == background) {
            lastTiles_ = t;
            return tiles_[t];
        }
    }
    TTiles& tiles = tiles_.emplace_back();
    tiles.Pen = pen;
    tiles.Background = background;
    tiles.At.fill(-1);
    lastTiles_ = tiles_.size() - 1;
    return tiles;
}

const QRgb* TNumberGlyphs::MakeTile(TTiles& tiles, size_t slot, int fraction) const {
    const TInk& ink = Ink(slot, fraction);
    QPainter& painter = Scratch();
    const QImage& image = scratch_->Image;
    painter.fillRect(QRect(0, 0, ink.Width, ink.Height), QColor::fromRgb(tiles.Background));
    painter.setPen(QColor::fromRgb(tiles.Pen));
    DrawGlyph(painter, QPointF(-ink.Left + fraction / 64.0, -ink.Top), slot);
    const size_t at = tiles.Pixels.size();
    tiles.Pixels.resize(at + static_cast<size_t>(ink.Width) * static_cast<size_t>(ink.Height));
    QRgb* to = tiles.Pixels.data() + at;
    for (int y = 0; y < ink.Height; ++y, to += ink.Width) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::copy(line, line + ink.Width, to);
    }
    tiles.At[slot * kFractions + static_cast<size_t>(fraction)] = static_cast<int>(at);
    return tiles.Pixels.data() + at;
}

bool TNumberGlyphs::Place(const QPoint& topLeft, std::string_view text, const QRect& cell, bool cut,
                          TPlaces& places) const {
    const int left = cell.left(), top = cell.top();
    const int right = left + cell.width(), bottom = top + cell.height();
    int previous = 0;
    int x = 0;  // in 64ths of a pixel
    for (size_t i = 0; i < text.size(); ++i) {
        const int slot = Slot(text[i]);
        const int step = i == 0 ? firstX64_[static_cast<size_t>(slot)]
                                : next64_[static_cast<size_t>(previous)][static_cast<size_t>(slot)];
        if (step == kNotWhole)
            return false;
        x += step;
        previous = slot;
        const int fraction = x & (kFractions - 1);
        const int penX = topLeft.x() + (x >> 6);  // floor, also left of the text's start
        const TInk& ink = Ink(static_cast<size_t>(slot), fraction);
        TPlace& place = places[i];
        place = {slot,      fraction,  penX, penX + ink.Left, topLeft.y() + ink.Top,
                 ink.Width, ink.Height};
        if (ink.Width > 0 && !cut &&
            (place.InkLeft < left || place.InkTop < top || place.InkLeft + ink.Width > right ||
             place.InkTop + ink.Height > bottom))
            return false;
    }
    return true;
}

bool TNumberGlyphs::DrawOver(QPainter& painter, const QPoint& topLeft, std::string_view text,
                             const QColor& pen, const QColor& background, const QRect& cell) const {
    TPlaces places;
    if (!Place(topLeft, text, cell, false, places))
        return false;
    // Neighbours whose inked pixels meet are blended into each other: the
    // painter draws those from the layout instead.
    int inkedRight = INT_MIN;
    for (size_t i = 0; i < text.size(); ++i) {
        const TPlace& p = places[i];
        if (p.InkWidth == 0)
            continue;
        if (p.InkLeft <= inkedRight)
            return false;
        inkedRight = p.InkLeft + p.InkWidth - 1;
    }
    TTiles& tiles = Tiles(pen.rgb(), background.rgb());
    for (size_t i = 0; i < text.size(); ++i) {
        const TPlace& p = places[i];
        if (p.InkWidth == 0)
            continue;
        const QRgb* pixels = Tile(tiles, static_cast<size_t>(p.Slot), p.Fraction);
        // Wrapped, not copied: the painter reads the tile where it is.
        const QImage image(reinterpret_cast<const uchar*>(pixels), p.InkWidth, p.InkHeight,
                           p.InkWidth * qsizetype(sizeof(QRgb)), QImage::Format_RGB32);
        painter.drawImage(QPoint(p.InkLeft, p.InkTop), image);
    }
    return true;
}

bool TNumberGlyphs::DrawOver(const TRasterView& raster, const QPoint& topLeft,
                             std::string_view text, QRgb pen, QRgb background, const QRect& cell,
                             bool cut) const {
    // Glyphs whose inked pixels meet are kept together as one cluster,
    // blended once and copied like a single glyph.
    TPlaces places;
    if (!Place(topLeft, text, cell, cut, places))
        return false;
    TTiles& tiles = Tiles(pen, background);
    const size_t count = text.size();
    size_t i = 0;
    while (i < count) {
        const TPlace& p = places[i];
        if (p.InkWidth == 0) {
            ++i;
            continue;
        }
        // The cluster runs on while the next inked glyph meets its ink.
        size_t end = i + 1;
        int right = p.InkLeft + p.InkWidth - 1;
        for (size_t j = i + 1; j < count; ++j) {
            const TPlace& q = places[j];
            if (q.InkWidth == 0)
                continue;
            if (q.InkLeft > right)
                break;
            right = std::max(right, q.InkLeft + q.InkWidth - 1);
            end = j + 1;
        }
        if (end == i + 1) {
            raster.Copy(p.InkLeft, p.InkTop, Tile(tiles, static_cast<size_t>(p.Slot), p.Fraction),
                        p.InkWidth, p.InkHeight, p.InkWidth);
        } else {
            const TCluster& cluster = Cluster(pen, background, &p, end - i, topLeft.y());
            raster.Copy(p.PenX + cluster.At.x(), topLeft.y() + cluster.At.y(),
                        cluster.Pixels.data(), cluster.Width, cluster.Height, cluster.Width);
        }
        i = end;
    }
    return true;
}

const TNumberGlyphs::TCluster& TNumberGlyphs::Cluster(QRgb pen, QRgb background,
                                                      const TPlace* first, size_t count,
                                                      int top) const {
    std::string& key = clusterKey_;  // kept, so a lookup allocates nothing
    key.clear();
    const auto add = [&key](quint32 value, int bytes) {
        for (int b = 0; b < bytes; ++b)
            key.push_back(static_cast<char>(value >> (8 * b)));
    };
    add(pen, 4);
    add(background, 4);
    for (size_t k = 0; k < count; ++k) {
        add(static_cast<quint32>(first[k].Slot), 1);
        add(static_cast<quint32>(first[k].Fraction), 1);
        add(static_cast<quint32>(first[k].PenX - first[0].PenX), 2);
    }
    if (const auto found = clusters_.find(key); found != clusters_.end())
        return found->second;
    if (clusters_.size() >= 4096)
        clusters_.clear();  // placements seldom vary this much: start again
    // From the first glyph's pen position at the text's top.
    QRect bounds;
    for (size_t k = 0; k < count; ++k) {
        bounds |= QRect(first[k].InkLeft - first[0].PenX, first[k].InkTop - top, first[k].InkWidth,
                        first[k].InkHeight);
    }
    // Blended in the scratch image where it fits, else in one of its own.
    QImage own;
    std::optional<QPainter> ownPainter;
    QPainter* painter = &Scratch();
    const QImage* image = &scratch_->Image;
    if (bounds.width() > image->width() || bounds.height() > image->height()) {
        own = QImage(bounds.size(), QImage::Format_RGB32);
        ownPainter.emplace(&own);
        painter = &*ownPainter;
        image = &own;
    }
    painter->fillRect(QRect(QPoint(0, 0), bounds.size()), QColor::fromRgb(background));
    painter->setPen(QColor::fromRgb(pen));
    for (size_t k = 0; k < count; ++k) {
        const QPoint at = QPoint(first[k].PenX - first[0].PenX, 0) - bounds.topLeft();
        DrawGlyph(*painter, QPointF(at.x() + first[k].Fraction / 64.0, at.y()),
                  static_cast<size_t>(first[k].Slot));
    }
    TCluster& kept = clusters_[key];
    kept.At = bounds.topLeft();
    kept.Width = bounds.width();
    kept.Height = bounds.height();
    kept.Pixels.resize(static_cast<size_t>(kept.Width) * static_cast<size_t>(kept.Height));
    for (int y = 0; y < kept.Height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image->constScanLine(y));
        std::copy(line, line + kept.Width, kept.Pixels.data() + y * kept.Width);
    }
    return kept;
}

bool TNumberGlyphs::Covers(std::string_view text) const {
    if (text.empty() || text.size() > kMaxLength)
        return false;
    for (const char c : text) {
        if (Slot(c) < 0)
            return false;
    }
    return true;
}

int TNumberGlyphs::Width(std::string_view text) const {
    qreal x = firstX_[static_cast<size_t>(Slot(text.front()))];
    for (size_t i = 1; i < text.size(); ++i)
        x += next_[static_cast<size_t>(Slot(text[i - 1]))][static_cast<size_t>(Slot(text[i]))];
    return qCeil(x + advances_[static_cast<size_t>(Slot(text.back()))]);
}

void TNumberGlyphs::Draw(QPainter& painter, const QPointF& topLeft, std::string_view text) const {
    std::array<quint32, kMaxLength> glyphs;
    std::array<QPointF, kMaxLength> positions;
    size_t previous = static_cast<size_t>(Slot(text.front()));
    qreal x = firstX_[previous];
    for (size_t i = 0; i < text.size(); ++i) {
        const auto slot = static_cast<size_t>(Slot(text[i]));
        if (i > 0)
            x += next_[previous][slot];
        glyphs[i] = glyphs_[slot];
        positions[i] = QPointF(x, baseline_);
        previous = slot;
    }
    // The run only points at the arrays: nothing is copied or allocated.
    run_.setRawData(glyphs.data(), positions.data(), static_cast<int>(text.size()));
    painter.drawGlyphRun(topLeft, run_);
}

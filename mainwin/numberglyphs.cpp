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
    const QRect r = QRect(at, image.size()).intersected(Clip);
    if (r.isEmpty())
        return;
    const int width = r.width();
    const uchar* source = image.constBits();
    const qsizetype sourceStride = image.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source + (y - at.y()) * sourceStride) +
                           (r.left() - at.x());
        auto* to =
            reinterpret_cast<QRgb*>(Bits + (y + Offset.y()) * Stride) + Offset.x() + r.left();
        // Glyph images are a few pixels wide: pairs of pixels at a time
        // beat a call to memcpy per line.
        int n = width;
        for (; n >= 2; n -= 2, from += 2, to += 2) {
            quint64 pair;
            std::memcpy(&pair, from, sizeof pair);
            std::memcpy(to, &pair, sizeof pair);
        }
        if (n)
            *to = *from;
    }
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
    run_.setRawFont(font_);
}

void TNumberGlyphs::DrawGlyph(QPainter& painter, const QPointF& origin, size_t slot) const {
    const quint32 glyph = glyphs_[slot];
    const QPointF at(0, baseline_);
    run_.setRawData(&glyph, &at, 1);
    painter.drawGlyphRun(origin, run_);
}

const QRect& TNumberGlyphs::Ink(size_t slot, int fraction) const {
    std::optional<QRect>& ink = ink_[slot][static_cast<size_t>(fraction)];
    if (!ink) {
        // Found by drawing the glyph once, black on white.
        const int size = font_.pixelSize() * 3 + 8;
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setPen(Qt::black);
            DrawGlyph(painter, QPointF(size / 2 + fraction / 64.0, 4), slot);
        }
        QRect found;
        for (int y = 0; y < size; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < size; ++x) {
                if (line[x] != qRgb(255, 255, 255))
                    found |= QRect(x, y, 1, 1);
            }
        }
        ink = found.translated(-size / 2, -4);
    }
    return *ink;
}

const QImage& TNumberGlyphs::Tile(QRgb pen, QRgb background, size_t slot, int fraction) const {
    // Figures come in runs of one colour pair: the last one is tried first.
    TTiles* tiles = nullptr;
    if (lastTiles_ < tiles_.size() && tiles_[lastTiles_].Pen == pen &&
        tiles_[lastTiles_].Background == background) {
        tiles = &tiles_[lastTiles_];
    } else {
        for (size_t t = 0; t < tiles_.size() && !tiles; ++t) {
            if (tiles_[t].Pen == pen && tiles_[t].Background == background) {
                tiles = &tiles_[t];
                lastTiles_ = t;
            }
        }
    }
    if (!tiles) {
        tiles_.push_back(TTiles{pen, background, {}});
        lastTiles_ = tiles_.size() - 1;
        tiles = &tiles_.back();
        tiles->Images.resize(kCount * kFractions);
    }
    QImage& image = tiles->Images[slot * kFractions + static_cast<size_t>(fraction)];
    if (image.isNull()) {
        const QRect& ink = Ink(slot, fraction);
        image = QImage(ink.size(), QImage::Format_RGB32);
        image.fill(background);
        QPainter painter(&image);
        painter.setPen(QColor::fromRgb(pen));
        DrawGlyph(painter, QPointF(-ink.left() + fraction / 64.0, -ink.top()), slot);
    }
    return image;
}

bool TNumberGlyphs::Place(const QPoint& topLeft, std::string_view text, const QRect& cell,
                          TPlaces& places) const {
    // Positions are kept in 64ths of a pixel, as the layout gives them.
    size_t previous = 0;
    qreal x = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto slot = static_cast<size_t>(Slot(text[i]));
        x += i == 0 ? firstX_[slot] : next_[previous][slot];
        previous = slot;
        const qreal whole = std::floor(x);
        const int fraction = qRound((x - whole) * 64);
        if (fraction >= kFractions || qAbs((x - whole) * 64 - fraction) > 1e-6)
            return false;  // not a position in 64ths
        const QPoint pen(topLeft.x() + static_cast<int>(whole), topLeft.y());
        const QRect ink = Ink(slot, fraction).translated(pen);
        if (!ink.isEmpty() && !cell.contains(ink))
            return false;
        places[i] = {slot, fraction, pen, ink};
    }
    return true;
}

bool TNumberGlyphs::DrawOver(QPainter& painter, const QPoint& topLeft, std::string_view text,
                             const QColor& pen, const QColor& background, const QRect& cell) const {
    TPlaces places;
    if (!Place(topLeft, text, cell, places))
        return false;
    // Neighbours whose inked pixels meet are blended into each other: the
    // painter draws those from the layout instead.
    int inkedRight = INT_MIN;
    for (size_t i = 0; i < text.size(); ++i) {
        const QRect& ink = places[i].Ink;
        if (ink.isEmpty())
            continue;
        if (ink.left() <= inkedRight)
            return false;
        inkedRight = ink.right();
    }
    const QRgb penRgb = pen.rgb();
    const QRgb backgroundRgb = background.rgb();
    for (size_t i = 0; i < text.size(); ++i) {
        const TPlace& p = places[i];
        if (!p.Ink.isEmpty())
            painter.drawImage(p.Ink.topLeft(), Tile(penRgb, backgroundRgb, p.Slot, p.Fraction));
    }
    return true;
}

bool TNumberGlyphs::DrawOver(const TRasterView& raster, const QPoint& topLeft,
                             std::string_view text, const QColor& pen, const QColor& background,
                             const QRect& cell) const {
    // Glyphs whose inked pixels meet are kept together as one cluster,
    // blended once and copied like a single glyph.
    TPlaces places;
    if (!Place(topLeft, text, cell, places))
        return false;
    const QRgb penRgb = pen.rgb();
    const QRgb backgroundRgb = background.rgb();
    size_t i = 0;
    while (i < text.size()) {
        if (places[i].Ink.isEmpty()) {
            ++i;
            continue;
        }
        // The cluster runs on while the next inked glyph meets its ink.
        size_t end = i + 1;
        int right = places[i].Ink.right();
        for (size_t j = i + 1; j < text.size(); ++j) {
            const QRect& ink = places[j].Ink;
            if (ink.isEmpty())
                continue;
            if (ink.left() > right)
                break;
            right = std::max(right, ink.right());
            end = j + 1;
        }
        if (end == i + 1) {
            raster.Copy(places[i].Ink.topLeft(),
                        Tile(penRgb, backgroundRgb, places[i].Slot, places[i].Fraction));
        } else {
            const TCluster& cluster = Cluster(penRgb, backgroundRgb, &places[i], end - i);
            raster.Copy(places[i].Pen + cluster.At, cluster.Image);
        }
        i = end;
    }
    return true;
}

const TNumberGlyphs::TCluster& TNumberGlyphs::Cluster(QRgb pen, QRgb background,
                                                      const TPlace* first, size_t count) const {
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
        add(static_cast<quint32>(first[k].Pen.x() - first[0].Pen.x()), 2);
    }
    if (const auto found = clusters_.find(key); found != clusters_.end())
        return found->second;
    if (clusters_.size() >= 4096)
        clusters_.clear();  // placements seldom vary this much: start again
    QRect bounds;
    for (size_t k = 0; k < count; ++k)
        bounds |= Ink(first[k].Slot, first[k].Fraction).translated(first[k].Pen - first[0].Pen);
    TCluster cluster{QImage(bounds.size(), QImage::Format_RGB32), bounds.topLeft()};
    cluster.Image.fill(background);
    {
        QPainter painter(&cluster.Image);
        painter.setPen(QColor::fromRgb(pen));
        for (size_t k = 0; k < count; ++k) {
            const QPoint at = first[k].Pen - first[0].Pen - bounds.topLeft();
            DrawGlyph(painter, QPointF(at.x() + first[k].Fraction / 64.0, at.y()), first[k].Slot);
        }
    }
    return clusters_.emplace(key, std::move(cluster)).first->second;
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

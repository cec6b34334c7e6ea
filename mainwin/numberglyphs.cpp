#include "mainwin/numberglyphs.h"

#include <QPainter>
#include <QTextLayout>
#include <QtMath>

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

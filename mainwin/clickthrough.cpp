#include "mainwin/clickthrough.h"

#include "mainwin/gridcolors.h"

#include <QBitmap>

QRegion OpaqueRegion(const QImage& rendered, const QSize& logical) {
    if (rendered.isNull() || logical.isEmpty())
        return {};
    QImage image = rendered.convertToFormat(QImage::Format_RGB32);
    if (image.size() != logical)
        image = image.scaled(logical, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QRgb white = ToQColor(kGridBackColor).rgb();
    return QRegion(QBitmap::fromImage(image.createMaskFromColor(white, Qt::MaskInColor)));
}

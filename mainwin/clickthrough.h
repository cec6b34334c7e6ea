#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>

// The part of a rendered window that is not white: in click-through mode
// that is all the window shows and all that takes the pointer. `logical`
// is the window's size in device-independent pixels; the image may hold
// more device pixels than that.
QRegion OpaqueRegion(const QImage& rendered, const QSize& logical);

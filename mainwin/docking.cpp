#include "mainwin/docking.h"

#include <algorithm>

QRect ClampDragRect(const QRect& proposed, const QSize& screen, TDockEdges& edges) {
    edges = TDockEdges();
    QRect r = proposed;
    const int w = proposed.width();
    const int h = proposed.height();
    // A window as wide or as high as the screen stays against its left or
    // top edge and docks there only: the far edge would pull it off.
    if (r.left() <= 0 || w >= screen.width()) {
        r.moveLeft(0);
        edges.Left = true;
    }
    if (r.top() <= 0 || h >= screen.height()) {
        r.moveTop(0);
        edges.Top = true;
    }
    if (r.left() + w >= screen.width() && w < screen.width()) {
        r.moveLeft(screen.width() - w);
        edges.Right = true;
    }
    if (r.top() + h >= screen.height() && h < screen.height()) {
        r.moveTop(screen.height() - h);
        edges.Bottom = true;
    }
    return r;
}

TDockEdges EdgesAt(const QPoint& pos, const QSize& window, const QSize& screen) {
    TDockEdges edges;
    edges.Left = pos.x() <= 0;
    edges.Top = pos.y() <= 0;
    edges.Right = pos.x() + window.width() >= screen.width() && window.width() < screen.width();
    edges.Bottom =
        pos.y() + window.height() >= screen.height() && window.height() < screen.height();
    return edges;
}

QPoint DockedAwayPosition(const QPoint& pos, const QSize& window, const QSize& screen,
                          const TDockEdges& edges) {
    QPoint p = pos;
    if (edges.Left)
        p.setX(kDockStrip - window.width());
    if (edges.Top)
        p.setY(kDockStrip - window.height());
    if (edges.Right)
        p.setX(screen.width() - kDockStrip);
    if (edges.Bottom)
        p.setY(screen.height() - kDockStrip);
    return p;
}

QPoint DockedOutPosition(const QPoint& pos, const QSize& window, const QSize& screen,
                         const TDockEdges& edges) {
    QPoint p = pos;
    if (edges.Left)
        p.setX(0);
    if (edges.Top)
        p.setY(0);
    if (edges.Right)
        p.setX(screen.width() - window.width());
    if (edges.Bottom)
        p.setY(screen.height() - window.height());
    return p;
}

QPoint OnScreenPosition(const QPoint& pos, const QSize& window, const QSize& screen) {
    QPoint p = pos;
    p.setX(std::max(0, std::min(p.x(), screen.width() - window.width())));
    p.setY(std::max(0, std::min(p.y(), screen.height() - window.height())));
    return p;
}

namespace {

int StartCoordinate(int stored, int size, int screen) {
    const int far = screen - size;  // flush with the far edge
    if (far <= 0)
        return 0;
    if (stored == 0 || stored == kDockStrip - size)
        return 0;
    if (stored == far || stored == screen - kDockStrip)
        return far;
    // One pixel off an edge does not touch it.
    return far >= 2 ? std::clamp(stored, 1, far - 1) : std::clamp(stored, 0, far);
}

}  // namespace

QPoint StartPlace(const QPoint& stored, const QSize& window, const QSize& screen) {
    return {StartCoordinate(stored.x(), window.width(), screen.width()),
            StartCoordinate(stored.y(), window.height(), screen.height())};
}

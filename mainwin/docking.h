#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Screen edges the window touches.
struct TDockEdges {
    bool Left = false;
    bool Top = false;
    bool Right = false;
    bool Bottom = false;
    bool Any() const { return Left || Top || Right || Bottom; }
    bool operator==(const TDockEdges&) const = default;
};

// How much of a docked window stays on the screen when it slides away.
inline constexpr int kDockStrip = 3;

// A window rectangle proposed while the user drags, kept wholly on the
// screen; `edges` becomes the edges it touches or would have crossed. A
// window as high (wide) as the screen docks at the top (left) only.
QRect ClampDragRect(const QRect& proposed, const QSize& screen, TDockEdges& edges);

// The edges a window at `pos` touches (after a move the user did not drag).
TDockEdges EdgesAt(const QPoint& pos, const QSize& window, const QSize& screen);

// Where a docked window goes when it slides away: off each docked edge
// with a strip of kDockStrip pixels left.
QPoint DockedAwayPosition(const QPoint& pos, const QSize& window, const QSize& screen,
                          const TDockEdges& edges);

// Where a docked window comes back to: against each docked edge.
QPoint DockedOutPosition(const QPoint& pos, const QSize& window, const QSize& screen,
                         const TDockEdges& edges);

// The nearest position at which the window is wholly on the screen (its
// top-left corner wins when the window is larger than the screen).
QPoint OnScreenPosition(const QPoint& pos, const QSize& window, const QSize& screen);

// Where a window whose position was saved at `stored` starts on this
// screen. Along each axis it docks at an edge it was flush with, or had
// slid away beyond, on a screen of this size; anywhere else it comes wholly
// onto the screen, clear of both edges, so that it docks nowhere it was
// not docked (a position saved on a larger screen, say).
QPoint StartPlace(const QPoint& stored, const QSize& window, const QSize& screen);

#pragma once

#include "mainwin/docking.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;
class TQuoteGrid;

// What the window's placement reaches outside itself.
struct TPlacementHooks {
    // Whether a hidden window could be had back (a tray icon or a hot key).
    std::function<bool()> CanHide;
    // The pointer came onto the window, before it comes out of its dock.
    std::function<void()> PointerEntered;
    std::function<void()> PointerLeft;
    // In click-through mode the pointer is polled: where it rests now.
    std::function<void(const QPoint& local, const QPoint& global)> PointerMoved;
    // The window is about to hide (the detail popup goes first).
    std::function<void()> BeforeHide;
    // The window came back on the screen.
    std::function<void()> Shown;
};

// Where the main window stands and whether it shows: hiding and showing
// again where it stood, dragging by hand with docking at the screen edges
// (a docked window slides away when the pointer leaves, leaving a strip),
// and click-through, where only what is not white shows and takes the
// pointer. Moves the window and shapes it; paints nothing.
class TWindowPlacement final : public QObject {
    Q_OBJECT

public:
    // `screen` overrides the primary screen's size when not empty.
    TWindowPlacement(QWidget& window, TQuoteGrid& grid, QSize screen, TPlacementHooks hooks);

    QSize ScreenSize() const;

    // The start: at the stored place brought onto this screen; a window
    // that had to be moved there docks where it touches.
    void PlaceAtStart(const QPoint& stored);
    // Starts hidden where it was placed (the window is never shown).
    void StartHidden();

    // Hides unless it could not be had back; a closing window always hides.
    void Hide();
    void SetClosing() { closing_ = true; }
    // A hidden window shows where it stood, a shown one hides.
    void Toggle();

    // The grid's mouse: a left press starts a drag at the pointer's place
    // in the window; moves while the button is down move the window, kept
    // on the screen and docked at the edges it touches.
    void BeginDrag(const QPoint& offsetInWindow);
    // True when the move was the drag's.
    bool DragTo(const QPoint& global, bool leftButtonDown);
    bool EndDrag();
    void PointerEnteredGrid();
    void PointerLeftGrid();
    // The grid painted: in click-through mode the shape follows.
    void GridPainted();

    // The window's own events.
    void Moved();
    void Resized();
    // The window's place changed by the program: the grid paints only
    // what is on the screen.
    void UpdateShownArea();

    void SetClickThrough(bool on);
    bool ClickThrough() const { return clickThrough_; }

    void TimerDockTimer();
    void TimerMouseTimer();
    void StopTimers();

    bool Hidden() const { return hidden_; }
    const TDockEdges& DockEdges() const { return dockEdges_; }
    bool DockedAway() const { return dockedAway_; }
    QTimer& TimerDock() { return timerDock_; }
    QTimer& TimerMouse() { return timerMouse_; }

private:
    void Place(const QPoint& pos);
    void HideForGood();
    void ShowAgain();
    void ComputeDockEdges();
    void SetDockedAway(bool away);
    void UpdateShape();
    QRegion DockStrip() const;

    QWidget& window_;
    TQuoteGrid& grid_;
    const QSize screen_;
    const TPlacementHooks hooks_;
    QTimer timerDock_;
    QTimer timerMouse_;

    bool hidden_ = false;
    bool closing_ = false;
    bool clickThrough_ = false;
    TDockEdges dockEdges_;
    QPoint hiddenAt_;  // where the window stood when it was hidden
    // Dragging by hand where the window system cannot move the window.
    bool dragging_ = false;
    QPoint dragOffset_;
    bool placing_ = false;             // our own moves leave the dock edges as they are
    std::optional<QPoint> restoreAt_;  // undoes a window manager's placement
    QDeadlineTimer restoreUntil_;
    bool dockedAway_ = false;    // slid away by TimerDock
    bool stripDocking_ = false;  // the window manager keeps it on the screen
    QPoint awayAt_;
    QSize laidOutSize_;
    bool masking_ = false;      // the grid is being rendered for its shape
    bool maskPending_ = false;  // a new shape is on its way
    bool pointerInside_ = false;
    // Whether the pointer has been on the window since it was last shown:
    // the window system sends stray leaves (the pointer's grab ending on the
    // tray icon, a late crossing from hiding it) that must not slide away a
    // window the user has not touched.
    bool pointerBeenOn_ = false;
};

#include "mainwin/placement.h"

#include "mainwin/clickthrough.h"
#include "mainwin/quotegrid.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <utility>

namespace {

// How long after showing the window again a window manager's own
// placement is undone.
constexpr int kRestoreWindowMs = 1000;
// The first map can come late when the machine is busy starting up.
constexpr int kStartRestoreMs = 5000;
constexpr int kPollMs = 100;

}  // namespace

TWindowPlacement::TWindowPlacement(QWidget& window, TQuoteGrid& grid, QSize screen,
                                   TPlacementHooks hooks)
    : QObject(&window), window_(window), grid_(grid), screen_(screen), hooks_(std::move(hooks)) {
    timerDock_.setObjectName(QStringLiteral("TimerDock"));
    timerMouse_.setObjectName(QStringLiteral("TimerMouse"));
    timerDock_.setInterval(kPollMs);
    timerMouse_.setInterval(kPollMs);
    connect(&timerDock_, &QTimer::timeout, this, &TWindowPlacement::TimerDockTimer);
    connect(&timerMouse_, &QTimer::timeout, this, &TWindowPlacement::TimerMouseTimer);
}

QSize TWindowPlacement::ScreenSize() const {
    if (!screen_.isEmpty())
        return screen_;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(0, 0);
}

void TWindowPlacement::PlaceAtStart(const QPoint& stored) {
    // A window that was docked away when the program ended comes back
    // docked; one from a larger screen comes onto this one, docked nowhere.
    const QPoint start = StartPlace(stored, window_.size(), ScreenSize());
    Place(start);
    laidOutSize_ = window_.size();
    ComputeDockEdges();
    if (start != stored && dockEdges_.Any())
        timerDock_.start();
    // Window managers may place a window anew when it is first mapped (at
    // the top-left corner, on a loaded machine): their move is taken back.
    restoreAt_ = start;
    restoreUntil_.setRemainingTime(kStartRestoreMs);
}

void TWindowPlacement::StartHidden() {
    hidden_ = true;
    hiddenAt_ = window_.pos();
}

// --- show and hide -----------------------------------------------------------

void TWindowPlacement::Hide() {
    if (hooks_.BeforeHide)
        hooks_.BeforeHide();
    if (!(hooks_.CanHide && hooks_.CanHide()) && !closing_)
        return;
    window_.activateWindow();
    HideForGood();
    hidden_ = true;
}

void TWindowPlacement::Toggle() {
    if (hidden_) {
        ShowAgain();
    } else {
        if (!(hooks_.CanHide && hooks_.CanHide()))
            return;
        HideForGood();
    }
    hidden_ = !hidden_;
}

void TWindowPlacement::HideForGood() {
    // A docked window slides nowhere while it is hidden.
    timerDock_.stop();
    dragging_ = false;
    pointerBeenOn_ = false;
    hiddenAt_ = window_.pos();
    window_.lower();
    window_.hide();
}

void TWindowPlacement::ShowAgain() {
    // A window hidden by hide() stands where it was; one docked away is
    // brought wholly onto the screen.
    const QPoint from = window_.isVisible() ? window_.pos() : hiddenAt_;
    const QPoint to = OnScreenPosition(from, window_.size(), ScreenSize());
    Place(to);
    SetDockedAway(false);
    pointerBeenOn_ = false;
    if (!window_.isVisible()) {
        // Some window managers place a window anew each time it is
        // mapped; for a moment their moves are taken back.
        restoreAt_ = to;
        restoreUntil_.setRemainingTime(kRestoreWindowMs);
        window_.show();
    }
    window_.raise();
    window_.activateWindow();
    if (hooks_.Shown)
        hooks_.Shown();
}

void TWindowPlacement::Place(const QPoint& pos) {
    // A move of our own elsewhere (a slide, a drag) outdates the place the
    // window manager's moves were taken back to.
    if (restoreAt_ && pos != *restoreAt_)
        restoreAt_.reset();
    placing_ = true;
    window_.move(pos);
    placing_ = false;
    // The window system reports the move later; the grid must not paint
    // for the old place meanwhile.
    UpdateShownArea();
}

void TWindowPlacement::ComputeDockEdges() {
    dockEdges_ = EdgesAt(window_.pos(), window_.size(), ScreenSize());
}

void TWindowPlacement::Moved() {
    UpdateShownArea();
    if (placing_)
        return;
    if (restoreAt_) {
        if (restoreUntil_.hasExpired()) {
            restoreAt_.reset();
        } else if (window_.pos() != *restoreAt_) {
            const QPoint to = *restoreAt_;
            QMetaObject::invokeMethod(
                this, [this, to] { Place(to); }, Qt::QueuedConnection);
            return;
        }
    }
    if (dockedAway_ && !stripDocking_ && window_.pos() != awayAt_) {
        // The window manager keeps windows partly on the screen (openbox
        // leaves a tenth): from now on a docked window stays at its edges
        // and shrinks its shape to the strip instead.
        stripDocking_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                Place(DockedOutPosition(window_.pos(), window_.size(), ScreenSize(), dockEdges_));
                UpdateShape();
            },
            Qt::QueuedConnection);
        return;
    }
    // A move by the window manager or the keyboard docks like a drag.
    if (!dragging_ && !dockedAway_ && window_.isVisible())
        ComputeDockEdges();
}

void TWindowPlacement::Resized() {
    UpdateShownArea();
    // Only a new layout; showing the window delivers its size once more.
    if (window_.size() == laidOutSize_)
        return;
    laidOutSize_ = window_.size();
    timerDock_.stop();
    const QPoint inside = OnScreenPosition(window_.pos(), window_.size(), ScreenSize());
    if (inside != window_.pos()) {
        Place(inside);
        timerDock_.start();
    }
}

// --- docking -----------------------------------------------------------------

void TWindowPlacement::PointerEnteredGrid() {
    if (hooks_.PointerEntered)
        hooks_.PointerEntered();
    const QPoint out = DockedOutPosition(window_.pos(), window_.size(), ScreenSize(), dockEdges_);
    if (out != window_.pos())
        Place(out);
    SetDockedAway(false);
    hidden_ = false;
    pointerBeenOn_ = true;
}

void TWindowPlacement::SetDockedAway(bool away) {
    if (dockedAway_ == away)
        return;
    dockedAway_ = away;
    if (stripDocking_)
        UpdateShape();
    UpdateShownArea();
}

void TWindowPlacement::UpdateShownArea() {
    // A window docked away, or held at its edge with only its strip
    // showing, need not repaint what cannot be seen; those rows are painted
    // when they come back.
    const QSize screen = ScreenSize();
    if (screen.isEmpty())
        return;
    QRect shown = QRect(-window_.pos(), screen).intersected(window_.rect());
    if (stripDocking_ && dockedAway_)
        shown &= DockStrip().boundingRect();
    grid_.SetShownArea(shown);
}

void TWindowPlacement::PointerLeftGrid() {
    if (hooks_.PointerLeft)
        hooks_.PointerLeft();
    window_.activateWindow();
    // Hiding the window under the pointer also ends up here: a hidden
    // window must not slide away once it is shown again.
    if (pointerBeenOn_ && dockEdges_.Any() && window_.isVisible())
        timerDock_.start();
    pointerBeenOn_ = false;
}

void TWindowPlacement::TimerDockTimer() {
    // A drag since the timer started may have taken the window off every
    // edge: nothing is docked, so nothing slides away.
    if (!dockEdges_.Any()) {
        timerDock_.stop();
        return;
    }
    // Not while the pointer is over the window or one of its menus is open.
    if (QRect(window_.pos(), window_.size()).contains(QCursor::pos()) ||
        QApplication::activePopupWidget())
        return;
    if (stripDocking_) {
        // The window stays against its edges and shows only the strip.
        Place(DockedOutPosition(window_.pos(), window_.size(), ScreenSize(), dockEdges_));
    } else {
        awayAt_ = DockedAwayPosition(window_.pos(), window_.size(), ScreenSize(), dockEdges_);
        Place(awayAt_);
    }
    SetDockedAway(true);
    hidden_ = true;
    timerDock_.stop();
}

void TWindowPlacement::StopTimers() {
    timerDock_.stop();
    timerMouse_.stop();
}

// The window's pixels along its docked edges: what stays on the screen of
// a window that slid away.
QRegion TWindowPlacement::DockStrip() const {
    const int w = window_.width();
    const int h = window_.height();
    const int x = dockEdges_.Right ? w - kDockStrip : 0;
    const int y = dockEdges_.Bottom ? h - kDockStrip : 0;
    const bool side = dockEdges_.Left || dockEdges_.Right;
    const bool topOrBottom = dockEdges_.Top || dockEdges_.Bottom;
    if (side && topOrBottom)  // a corner keeps only its corner
        return QRegion(x, y, kDockStrip, kDockStrip);
    if (side)
        return QRegion(x, 0, kDockStrip, h);
    if (topOrBottom)
        return QRegion(0, y, w, kDockStrip);
    return {};
}

void TWindowPlacement::TimerMouseTimer() {
    if (hidden_ && !window_.isVisible()) {
        pointerInside_ = false;
        return;
    }
    const QPoint pointer = QCursor::pos();
    // A docked window that slid away answers only on its strip.
    const bool inside = stripDocking_ && dockedAway_
                            ? DockStrip().contains(pointer - window_.pos())
                            : QRect(window_.pos(), window_.size()).contains(pointer);
    if (inside) {
        if (!pointerInside_) {
            PointerEnteredGrid();
            pointerInside_ = true;
        } else if (hooks_.PointerMoved) {
            hooks_.PointerMoved(grid_.mapFromGlobal(pointer), pointer);
        }
    } else if (pointerInside_) {
        PointerLeftGrid();
        pointerInside_ = false;
    }
}

// --- dragging ----------------------------------------------------------------

void TWindowPlacement::BeginDrag(const QPoint& offsetInWindow) {
    // The window follows the pointer, kept on the screen; moved by the
    // program rather than the window manager so that it can be held there.
    dragging_ = true;
    dragOffset_ = offsetInWindow;
    restoreAt_.reset();  // the user places it from now on
    pointerBeenOn_ = true;
    // The pointer is on the window: a slide started when it left is over.
    timerDock_.stop();
    window_.activateWindow();
}

bool TWindowPlacement::DragTo(const QPoint& global, bool leftButtonDown) {
    if (dragging_ && !leftButtonDown)
        dragging_ = false;  // the release went elsewhere
    if (!dragging_)
        return false;
    TDockEdges edges;
    const QRect r = ClampDragRect(QRect(global - dragOffset_, window_.size()), ScreenSize(), edges);
    dockEdges_ = edges;
    Place(r.topLeft());
    return true;
}

bool TWindowPlacement::EndDrag() {
    if (!dragging_)
        return false;
    dragging_ = false;
    return true;
}

// --- click-through -----------------------------------------------------------

void TWindowPlacement::SetClickThrough(bool on) {
    clickThrough_ = on;
    if (!on) {
        timerMouse_.stop();
        pointerInside_ = false;
    } else if (!timerMouse_.isActive()) {
        timerMouse_.start();
    }
    UpdateShape();
}

void TWindowPlacement::GridPainted() {
    // What shows through follows what the grid draws.
    if (clickThrough_ && !masking_ && !maskPending_) {
        maskPending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { UpdateShape(); }, Qt::QueuedConnection);
    }
}

void TWindowPlacement::UpdateShape() {
    maskPending_ = false;
    QRegion shape;
    if (stripDocking_ && dockedAway_) {
        shape = DockStrip();
    } else if (clickThrough_) {
        // Only what is not white shows and takes clicks.
        masking_ = true;
        shape = OpaqueRegion(grid_.grab().toImage(), grid_.size());
        masking_ = false;
        if (shape.isEmpty())
            shape = QRegion(0, 0, 1, 1);
    }
    if (shape.isEmpty())
        window_.clearMask();
    else
        window_.setMask(shape);
}

#include "mainwin/formalert.h"

#include "quote/clock.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

TAlertWindows::~TAlertWindows() {
    for (TSlot& slot : slots_) {
        if (TFormAlert* window = slot.Window) {
            slot.Window = nullptr;
            window->windows_ = nullptr;
            delete window;
        }
    }
}

int TAlertWindows::Take(const QString& code, TFormAlert* window) {
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].Code.isEmpty()) {
            slots_[i] = {code, window};
            return static_cast<int>(i);
        }
    }
    slots_.push_back({code, window});
    return static_cast<int>(slots_.size()) - 1;
}

void TAlertWindows::Free(int slot, const TFormAlert* window) {
    if (slot < 0 || slot >= static_cast<int>(slots_.size()))
        return;
    TSlot& s = slots_[static_cast<size_t>(slot)];
    if (s.Window == window)
        s = TSlot();
}

TFormAlert* TAlertWindows::Find(const QString& code) const {
    for (const TSlot& slot : slots_)
        if (!slot.Code.isEmpty() && slot.Code == code)
            return slot.Window;
    return nullptr;
}

TAlertScreen PrimaryAlertScreen() {
    TAlertScreen screen;
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        screen.Geometry = s->geometry();
        // On X11 the panel's reservation shows only in the work area.
        screen.TaskbarHeight = ::TaskbarHeight(s->geometry(), s->availableGeometry());
    }
    return screen;
}

namespace {

// The desktop theme's picture where it has one, else one of ours.
QPixmap ThemedOr(const char* themeName, int size, QPixmap (*draw)(int)) {
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(themeName));
    if (!themed.isNull())
        return themed.pixmap(size, size);
    return draw(size);
}

QPixmap Canvas(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A warning sign: an amber triangle with an exclamation mark.
QPixmap DrawAlertPicture(int size) {
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 40.0;
    QPainterPath triangle;
    triangle.moveTo(20 * s, 3 * s);
    triangle.lineTo(38 * s, 36 * s);
    triangle.lineTo(2 * s, 36 * s);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(160, 100, 0), 1.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 196, 0));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 0));
    p.drawRoundedRect(QRectF(18 * s, 12 * s, 4 * s, 14 * s), 2 * s, 2 * s);
    p.drawEllipse(QPointF(20 * s, 30.5 * s), 2.2 * s, 2.2 * s);
    return pixmap;
}

// A small gear.
QPixmap DrawSetupPicture(int size) {
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 16.0;
    const QPointF centre(8 * s, 8 * s);
    p.setPen(QPen(QColor(80, 80, 80), 2.2 * s, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(45.0 * i);
        p.drawLine(QPointF(0, -5 * s), QPointF(0, -7 * s));
        p.restore();
    }
    p.setPen(QPen(QColor(80, 80, 80), 1.8 * s));
    p.setBrush(QColor(200, 200, 200));
    p.drawEllipse(centre, 4.5 * s, 4.5 * s);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, 1.8 * s, 1.8 * s);
    return pixmap;
}

// A box with a downward arrow: the window goes down and away.
QPixmap DrawHidePicture(int size) {
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 16.0;
    p.setPen(QPen(QColor(80, 80, 80), 1.2 * s));
    p.setBrush(QColor(235, 235, 235));
    p.drawRoundedRect(QRectF(1 * s, 1 * s, 14 * s, 14 * s), 2 * s, 2 * s);
    p.setPen(QPen(QColor(40, 40, 40), 2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF arrow[] = {{4 * s, 6 * s}, {8 * s, 10.5 * s}, {12 * s, 6 * s}};
    p.drawPolyline(arrow, 3);
    return pixmap;
}

QToolButton* ClickableImage(QWidget* parent, const char* name, const QString& hint,
                            const QPixmap& picture, int x, int y) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setIcon(QIcon(picture));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    button->setGeometry(x, y, 16, 16);
    return button;
}

}  // namespace

TFormAlert::TFormAlert(const QString& message, const QString& code, TAlertWindows& windows,
                       const TAlertScreen& screen, int alphaBlendValue)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      message_(message),
      code_(code),
      windows_(&windows),
      screen_(screen) {
    setAttribute(Qt::WA_DeleteOnClose);
    // An alert must not take the keyboard from what the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("警戒窗口"));
    setFixedSize(kWidth, kHeight);
    setWindowOpacity(alphaBlendValue / 255.0);

    // Children so they can be found by name; members, so they go first.
    timerShow_.setParent(this);
    timerHide_.setParent(this);
    timerShow_.setObjectName(QStringLiteral("TimerShow"));
    timerHide_.setObjectName(QStringLiteral("TimerHide"));
    timerShow_.setInterval(TAlertMotion::kStepMs);
    timerHide_.setInterval(TAlertMotion::kStepMs);
    connect(&timerShow_, &QTimer::timeout, this, &TFormAlert::TimerShowTimer);
    connect(&timerHide_, &QTimer::timeout, this, &TFormAlert::TimerHideTimer);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ImageAlert"));
    picture->setGeometry(6, 6, 40, 40);
    picture->setPixmap(ThemedOr("dialog-warning", 40, DrawAlertPicture));

    lbMsg_ = new QLabel(message_, this);
    lbMsg_->setObjectName(QStringLiteral("lbMsg"));
    lbMsg_->setGeometry(56, 17, kWidth - 56 - 6, 27);
    lbMsg_->setWordWrap(true);
    lbMsg_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    imageSetup_ = ClickableImage(this, "ImageSetup", QStringLiteral("设置"),
                                 ThemedOr("configure", 16, DrawSetupPicture), 225, 44);
    imageHide_ = ClickableImage(this, "ImageHide", QStringLiteral("隐藏消息窗口"),
                                ThemedOr("go-down", 16, DrawHidePicture), 252, 44);
    connect(imageSetup_, &QToolButton::clicked, this, &TFormAlert::ImageSetupClick);
    connect(imageHide_, &QToolButton::clicked, this, &TFormAlert::ImageHideClick);

    slot_ = windows_->Take(code_, this);
    motion_ =
        TAlertMotion(AlertPlace(screen_.Geometry, screen_.TaskbarHeight, kWidth, kHeight, slot_));
    move(motion_.Place().Left, motion_.Top());
}

TFormAlert::~TFormAlert() {
    FreeSlot();
}

void TFormAlert::FreeSlot() {
    if (windows_)
        windows_->Free(slot_, this);
    windows_ = nullptr;
}

void TFormAlert::SetMessage(const QString& message) {
    message_ = message;
    lbMsg_->setText(message);
}

void TFormAlert::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (motion_.Phase() != TAlertMotion::TPhase::Held)
        return;
    motion_.Start();
    lastTick_ = Clock::TickCount();
    timerShow_.start();
}

void TFormAlert::TimerShowTimer() {
    Advance();
}

void TFormAlert::TimerHideTimer() {
    Advance();
}

void TFormAlert::Advance() {
    // A window dragged while it waits leaves from where it was put.
    if (motion_.Phase() == TAlertMotion::TPhase::Waiting)
        motion_.SetTop(y());
    const int before = motion_.Top();
    const uint32_t now = Clock::TickCount();
    motion_.Elapse(now - lastTick_);  // unsigned: right across a wrap too
    lastTick_ = now;
    if (motion_.Top() != before)
        move(x(), motion_.Top());
    switch (motion_.Phase()) {
        case TAlertMotion::TPhase::Held:
        case TAlertMotion::TPhase::SlidingIn:
            break;
        case TAlertMotion::TPhase::Waiting:
        case TAlertMotion::TPhase::SlidingOut:
            timerShow_.stop();
            if (!timerHide_.isActive())
                timerHide_.start();
            break;
        case TAlertMotion::TPhase::Done:
            timerShow_.stop();
            timerHide_.stop();
            close();
            break;
    }
}

void TFormAlert::ImageHideClick() {
    // Also in the middle of sliding in: straight back down.
    if (!timerShow_.isActive() && !timerHide_.isActive())
        lastTick_ = Clock::TickCount();
    if (motion_.Phase() == TAlertMotion::TPhase::Waiting)
        motion_.SetTop(y());
    motion_.Leave();
    timerShow_.stop();
    timerHide_.start();
}

void TFormAlert::ImageSetupClick() {
    emit SetupRequested(code_);
}

void TFormAlert::closeEvent(QCloseEvent* event) {
    timerShow_.stop();
    timerHide_.stop();
    FreeSlot();
    event->accept();
}

void TFormAlert::paintEvent(QPaintEvent*) {
    // White, with a thin raised edge.
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, Qt::white);
    p.setPen(QColor(255, 255, 255));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(160, 160, 160));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(QColor(225, 225, 225));
    p.drawRect(r.adjusted(1, 1, -2, -2));
}

void TFormAlert::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (QWindow* window = windowHandle(); window && window->startSystemMove())
        return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void TFormAlert::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        move(event->globalPosition().toPoint() - dragOffset_);
    else
        QWidget::mouseMoveEvent(event);
}

void TFormAlert::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

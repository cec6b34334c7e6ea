#include "mainwin/trayicon.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

QIcon TickwellIcon() {
    QIcon icon;
    for (const int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 32.0;
        p.setPen(QPen(QColor(120, 120, 120), s));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1 * s, 1 * s, 30 * s, 30 * s), 5 * s, 5 * s);
        const QPointF rise[] = {
            {5 * s, 22 * s}, {11 * s, 15 * s}, {16 * s, 18 * s}, {22 * s, 8 * s}};
        p.setPen(QPen(QColor(230, 0, 0), 2.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(rise, 4);
        p.setPen(QPen(QColor(0, 128, 0), 2.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(22 * s, 8 * s), QPointF(27 * s, 20 * s));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent) {
    timerFlashIcon_.setParent(this);
    timerFlashIcon_.setObjectName(QStringLiteral("TimerFlashIcon"));
    timerFlashIcon_.setInterval(300);
    connect(&timerFlashIcon_, &QTimer::timeout, this, &TTrayIcon::TimerFlashIconTimer);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    menu_ = std::make_unique<QMenu>();
    QAction* exit = menu_->addAction(QStringLiteral("退出(&X)"));
    connect(exit, &QAction::triggered, this, &TTrayIcon::ExitChosen);

    icon_ = std::make_unique<QSystemTrayIcon>(TickwellIcon());
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::Trigger)
                    emit Clicked();
            });
    icon_->show();
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::SetHint(const QString& hint) {
    if (icon_)
        icon_->setToolTip(hint);
}

QString TTrayIcon::Hint() const {
    return icon_ ? icon_->toolTip() : QString();
}

namespace {

// An icon of nothing: a tray icon without a picture is refused.
QIcon EmptyIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

}  // namespace

void TTrayIcon::SetFlashing(bool on) {
    if (on == flashing_)
        return;
    flashing_ = on;
    flashShown_ = true;
    if (on) {
        if (icon_)
            steadyIcon_ = icon_->icon();
        timerFlashIcon_.start();
    } else {
        timerFlashIcon_.stop();
        if (icon_)
            icon_->setIcon(steadyIcon_);
    }
}

void TTrayIcon::TimerFlashIconTimer() {
    if (!flashing_)
        return;
    flashShown_ = !flashShown_;
    if (icon_)
        icon_->setIcon(flashShown_ ? steadyIcon_ : EmptyIcon());
}

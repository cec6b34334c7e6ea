#include "mainwin/trayicon.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

QIcon TickwellIcon() {
    // The sizes rendered from dist/tickwell.svg at build time; the tray, the
    // window and task switchers each pick the nearest.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tickwell-%1.png").arg(size), QSize(size, size));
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

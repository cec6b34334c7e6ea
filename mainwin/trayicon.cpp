#include "mainwin/trayicon.h"

#include "mainwin/trayimages.h"

#include <QApplication>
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
    // Made even without a notification area: Qt shows it when one appears.
    icon_ = std::make_unique<QSystemTrayIcon>(TrayIconChoice(iconIndex_));
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::Trigger)
                    emit Clicked();
            });
    icon_->show();
}

TTrayIcon::~TTrayIcon() = default;

bool TTrayIcon::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetHint(const QString& hint) {
    icon_->setToolTip(hint);
}

QString TTrayIcon::Hint() const {
    return icon_->toolTip();
}

void TTrayIcon::SetIconIndex(int index) {
    iconIndex_ = index;
    const QIcon icon = TrayIconChoice(index);
    icon_->setIcon(icon);
    QApplication::setWindowIcon(icon);
}

void TTrayIcon::ShowChoice(int index) {
    icon_->setIcon(TrayIconChoice(index < 0 ? kTrayIconNone : index));
}

void TTrayIcon::SetContextMenu(QMenu* menu) {
    icon_->setContextMenu(menu);
}

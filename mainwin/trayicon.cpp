#include "mainwin/trayicon.h"

#include "mainwin/trayimages.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent) {
    timerFlashIcon_.setParent(this);
    timerFlashIcon_.setObjectName(QStringLiteral("TimerFlashIcon"));
    timerFlashIcon_.setInterval(300);
    connect(&timerFlashIcon_, &QTimer::timeout, this, &TTrayIcon::TimerFlashIconTimer);
    // Made even without a notification area: Qt shows it when one appears.
    chosenIcon_ = steadyIcon_ = TrayIconChoice(iconIndex_);
    icon_ = std::make_unique<QSystemTrayIcon>(steadyIcon_);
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
    if (icon_->toolTip() != hint)  // set after every refresh
        icon_->setToolTip(hint);
}

QString TrayHintWithSource(const QString& hint, const QString& sourceName, bool allStale) {
    if (hint.isEmpty() || sourceName.isEmpty())
        return hint;
    QString text = hint + QStringLiteral("\n行情来源：") + sourceName;
    if (allStale)
        text += QStringLiteral("\n行情全部延迟");
    return text;
}

QString TTrayIcon::Hint() const {
    return icon_->toolTip();
}

void TTrayIcon::SetIconIndex(int index) {
    iconIndex_ = index;
    const QIcon icon = TrayIconChoice(index);
    SetSteadyIcon(icon);
    QApplication::setWindowIcon(icon);
}

void TTrayIcon::ShowChoice(int index) {
    SetSteadyIcon(TrayIconChoice(index < 0 ? kTrayIconNone : index));
}

void TTrayIcon::SetSteadyIcon(const QIcon& icon) {
    chosenIcon_ = icon;
    ShowSteadyIcon();
}

void TTrayIcon::SetStale(bool stale) {
    if (stale == stale_)
        return;
    stale_ = stale;
    ShowSteadyIcon();
}

void TTrayIcon::ShowSteadyIcon() {
    // While blinking the new image takes over at the next "on" phase and
    // stays when the blinking stops.
    steadyIcon_ = stale_ ? GreyedIcon(chosenIcon_) : chosenIcon_;
    if (!flashing_ || flashShown_)
        icon_->setIcon(steadyIcon_);
}

QIcon TTrayIcon::CurrentIcon() const {
    return icon_->icon();
}

QIcon GreyedIcon(const QIcon& icon) {
    QIcon grey;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Halfway to a light grey, so it reads as switched off on
                // dark and light panels alike.
                const int g = (qGray(line[x]) + 192) / 2;
                line[x] = qRgba(g, g, g, qAlpha(line[x]));
            }
        }
        grey.addPixmap(QPixmap::fromImage(image));
    }
    return grey;
}

void TTrayIcon::SetContextMenu(QMenu* menu) {
    icon_->setContextMenu(menu);
}

void TTrayIcon::ShowBalloon(const QString& title, const QString& text) {
    icon_->showMessage(title, text, QSystemTrayIcon::Information);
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
        timerFlashIcon_.start();
    } else {
        timerFlashIcon_.stop();
        icon_->setIcon(steadyIcon_);
    }
}

void TTrayIcon::TimerFlashIconTimer() {
    if (!flashing_)
        return;
    flashShown_ = !flashShown_;
    icon_->setIcon(flashShown_ ? steadyIcon_ : EmptyIcon());
}

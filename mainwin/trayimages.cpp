#include "mainwin/trayimages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

struct TChoice {
    const char* Name;
    // Icon theme names to try, most fitting first.
    const char* ThemeNames[3];  // unused places stay null
};

const TChoice kChoices[kTrayIconChoiceCount] = {
    {"Tickwell", {}},
    {"Outlook Express", {"internet-mail", "mail-client", "mail-unread"}},
    {"Windows正在更新……", {"system-software-update", "software-update-available"}},
    {"打印机", {"printer"}},
    {"网络连接", {"network-wired", "network-idle", "network-workgroup"}},
    {"WinRAR 3.0", {"package-x-generic", "application-x-archive"}},
    {"Internet Explorer Browser", {"web-browser", "internet-web-browser"}},
    {"微软拼音", {"input-keyboard", "fcitx", "input-method"}},
    {"NOD32防毒系统", {"security-high", "security-medium"}},
    {"音频控制器", {"audio-volume-high", "multimedia-volume-control"}},
    {"SQL Server", {"server-database", "network-server-database", "drive-multidisk"}},
    {"Google Earth", {"applications-internet", "globe", "emblem-web"}},
    {"不显示图标", {}},
};

QIcon Transparent() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

// Each drawing on a 32 x 32 grid, scaled to the pixmap.
void DrawChoice(QPainter& p, int index) {
    const QPen outline(QColor(60, 60, 60), 1.5);
    p.setPen(outline);
    switch (index) {
        case 1:  // envelope
            p.setBrush(QColor(250, 240, 200));
            p.drawRect(QRectF(3, 8, 26, 17));
            p.drawPolyline(QPolygonF({{3, 8}, {16, 19}, {29, 8}}));
            break;
        case 2: {  // two turning arrows
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(30, 120, 200), 3.5, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 150 * 16);
            p.drawArc(QRectF(6, 6, 20, 20), 210 * 16, 150 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(30, 120, 200));
            p.drawPolygon(QPolygonF({{3, 15}, {11, 15}, {7, 21}}));
            p.drawPolygon(QPolygonF({{21, 17}, {29, 17}, {25, 11}}));
            break;
        }
        case 3:  // printer
            p.setBrush(Qt::white);
            p.drawRect(QRectF(9, 3, 14, 10));
            p.setBrush(QColor(150, 150, 150));
            p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(9, 20, 14, 9));
            break;
        case 4:  // two screens on a cable
            p.setBrush(QColor(120, 180, 240));
            p.drawRect(QRectF(2, 4, 14, 11));
            p.drawRect(QRectF(16, 14, 14, 11));
            p.drawLine(QPointF(9, 15), QPointF(9, 28));
            p.drawLine(QPointF(9, 28), QPointF(23, 28));
            break;
        case 5:  // three stacked volumes with a strap
            for (int i = 0; i < 3; ++i) {
                p.setBrush(QColor::fromHsv(i * 100, 160, 220));
                p.drawRect(QRectF(5 + i * 8, 4, 7, 24));
            }
            p.setBrush(QColor(90, 60, 30));
            p.drawRect(QRectF(3, 14, 26, 4));
            break;
        case 6:  // a blue "e" with its ring
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(20, 100, 210), 4));
            p.drawArc(QRectF(7, 7, 18, 18), 0, 300 * 16);
            p.drawLine(QPointF(8, 16), QPointF(25, 16));
            p.setPen(QPen(QColor(240, 190, 40), 2));
            p.drawEllipse(QRectF(2, 9, 28, 14));
            break;
        case 7: {  // a keyboard key with a brush stroke
            p.setBrush(QColor(235, 235, 235));
            p.drawRoundedRect(QRectF(3, 5, 26, 22), 4, 4);
            p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(10, 11), QPointF(22, 11));
            p.drawLine(QPointF(16, 11), QPointF(16, 22));
            p.drawLine(QPointF(10, 22), QPointF(22, 22));
            break;
        }
        case 8: {  // shield
            QPainterPath shield;
            shield.moveTo(16, 3);
            shield.lineTo(28, 8);
            shield.cubicTo(28, 20, 22, 26, 16, 29);
            shield.cubicTo(10, 26, 4, 20, 4, 8);
            shield.closeSubpath();
            p.setBrush(QColor(40, 160, 70));
            p.drawPath(shield);
            p.setPen(QPen(Qt::white, 3));
            p.drawLine(QPointF(16, 9), QPointF(16, 22));
            p.drawLine(QPointF(10, 15), QPointF(22, 15));
            break;
        }
        case 9:  // speaker with sound waves
            p.setBrush(QColor(90, 90, 90));
            p.drawPolygon(QPolygonF({{3, 12}, {9, 12}, {16, 5}, {16, 27}, {9, 20}, {3, 20}}));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(12, 10, 10, 12), -60 * 16, 120 * 16);
            p.drawArc(QRectF(12, 5, 16, 22), -60 * 16, 120 * 16);
            break;
        case 10:  // database cylinder
            p.setBrush(QColor(200, 200, 220));
            p.drawRect(QRectF(5, 8, 22, 17));
            p.setPen(Qt::NoPen);
            p.drawRect(QRectF(5.8, 8, 20.4, 17));
            p.setPen(outline);
            p.drawEllipse(QRectF(5, 20, 22, 8));
            p.drawEllipse(QRectF(5, 4, 22, 8));
            break;
        case 11:  // globe
            p.setBrush(QColor(70, 140, 220));
            p.drawEllipse(QRectF(3, 3, 26, 26));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(10, 3, 12, 26));
            p.drawLine(QPointF(3, 16), QPointF(29, 16));
            p.drawLine(QPointF(6, 9), QPointF(26, 9));
            p.drawLine(QPointF(6, 23), QPointF(26, 23));
            break;
        default:
            break;
    }
}

}  // namespace

QString TrayIconChoiceName(int index) {
    if (index < 0 || index >= kTrayIconChoiceCount)
        return {};
    return QString::fromUtf8(kChoices[index].Name);
}

QIcon DrawnTrayIcon(int index) {
    if (index == 0)
        return TickwellIcon();
    if (index < 1 || index >= kTrayIconNone)
        return Transparent();
    QIcon icon;
    for (const int size : {16, 22, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 32.0, size / 32.0);
        DrawChoice(p, index);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon TrayIconChoice(int index) {
    if (index < 0 || index >= kTrayIconChoiceCount)
        return Transparent();
    for (const char* name : kChoices[index].ThemeNames) {
        if (!name)
            break;
        const QString theme = QString::fromLatin1(name);
        if (QIcon::hasThemeIcon(theme))
            return QIcon::fromTheme(theme);
    }
    return DrawnTrayIcon(index);
}

QIcon TickwellIcon() {
    // The sizes rendered from dist/tickwell.svg at build time; the tray, the
    // window and task switchers each pick the nearest. Decoded once: every
    // copy shares the pixels (a third of a megabyte). Never destroyed: no
    // pixmap may be freed after the application object is gone.
    static const QIcon* const icon = [] {
        auto* loaded = new QIcon;
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
            loaded->addFile(QStringLiteral(":/icons/tickwell-%1.png").arg(size), QSize(size, size));
        return loaded;
    }();
    return *icon;
}

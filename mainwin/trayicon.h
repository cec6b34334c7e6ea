#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The program's place in the notification area: a click reports Clicked,
// the right button opens the menu it is given. The icon exists whether or
// not the desktop has a notification area at the moment; it appears when
// one does.
class TTrayIcon final : public QObject {
    Q_OBJECT

public:
    explicit TTrayIcon(QObject* parent = nullptr);
    ~TTrayIcon() override;

    // Whether the desktop shows the icon now.
    static bool Available();

    // An empty hint shows no hint at all.
    void SetHint(const QString& hint);
    QString Hint() const;
    // The choice of setting "IconIndex" (0..12); the application's icon
    // follows it.
    void SetIconIndex(int index);
    int IconIndex() const { return iconIndex_; }
    // Shows a choice's image without changing IconIndex; -1 an empty one.
    void ShowChoice(int index);
    void SetContextMenu(QMenu* menu);

signals:
    void Clicked();

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    int iconIndex_ = 0;
};

// The program's icon, drawn rather than loaded: a small rising and falling
// price line.
QIcon TickwellIcon();

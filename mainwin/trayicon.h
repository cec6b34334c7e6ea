#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The program's place in the notification area: a click shows or hides the
// window, the menu ends the program. Without a notification area (a bare X
// server) it does nothing.
class TTrayIcon final : public QObject {
    Q_OBJECT

public:
    explicit TTrayIcon(QObject* parent = nullptr);
    ~TTrayIcon() override;

    bool Available() const { return icon_ != nullptr; }
    // An empty hint shows no hint at all.
    void SetHint(const QString& hint);
    QString Hint() const;

    // Blinks the icon every 300 ms (on, empty, on ...) until switched off,
    // which shows the icon again. Kept also without a notification area,
    // where the hot key still releases what waits for the click.
    void SetFlashing(bool on);
    bool Flashing() const { return flashing_; }
    // The icon is shown rather than blinked off.
    bool IconShown() const { return !flashing_ || flashShown_; }
    void TimerFlashIconTimer();

signals:
    void Clicked();
    void ExitChosen();

private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;  // goes before the menu it shows
    QTimer timerFlashIcon_;
    QIcon steadyIcon_;  // shown again when the blinking stops
    bool flashing_ = false;
    bool flashShown_ = true;
};

// The program's icon, the same artwork as the installed one: a price line
// rising in red and turning down in green.
QIcon TickwellIcon();

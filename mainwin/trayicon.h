#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The program's place in the notification area: a click reports Clicked,
// the right button opens the menu it is given. The icon exists whether or
// not the desktop has a notification area at the moment; it appears when
// one does.
// The tray's hint with the quote service in use on a line of its own, and
// a line saying so when every row is stale; an empty hint (nothing to be
// seen) stays empty.
QString TrayHintWithSource(const QString& hint, const QString& sourceName, bool allStale = false);
// An image in grey, lighter than the original, at the sizes a tray draws.
QIcon GreyedIcon(const QIcon& icon);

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
    // Every row's figures are old: the image shows in grey, whichever it
    // is, until they are fresh again.
    void SetStale(bool stale);
    bool Stale() const { return stale_; }
    // The image the notification area is given now.
    QIcon CurrentIcon() const;
    void SetContextMenu(QMenu* menu);
    // A balloon message from the icon, where the desktop has no
    // notification service of its own.
    void ShowBalloon(const QString& title, const QString& text);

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

private:
    void SetSteadyIcon(const QIcon& icon);
    void ShowSteadyIcon();

    std::unique_ptr<QSystemTrayIcon> icon_;
    QTimer timerFlashIcon_;
    QIcon chosenIcon_;  // the choice's image, in colour
    QIcon steadyIcon_;  // what shows when not blinked off: chosen, or grey
    int iconIndex_ = 0;
    bool stale_ = false;
    bool flashing_ = false;
    bool flashShown_ = true;
};

#pragma once

#include "mainwin/alertlogic.h"
#include "mainwin/formalert.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TMainInfo;
struct TQuoteData;

// What the alert desk reaches outside itself.
struct TAlertDeskHooks {
    std::function<bool()> TrayFlashing;  // the tray icon blinks now
    std::function<void(bool on)> SetTrayFlashing;
    // A held-back window can be had back: there is a tray to click or a
    // hot key to press. Without either it is shown at once.
    std::function<bool()> CanHold;
    // The window hid itself by the clock and stays hidden: alerts are held
    // back to the blinking tray icon whatever "AlertType" says.
    std::function<bool()> HoldAll;
    std::function<void(const QString& text)> SendSms;
    // To the phone through the chosen push service.
    std::function<void(const QString& text)> SendPush;
    // A desktop notification, besides whatever "AlertType" does.
    std::function<void(const QString& text)> NotifyDesktop;
    // The user asked to set up this security from its alert window.
    std::function<void(const QString& code)> SetupRequested;
    // The settings store: the change levels that fired today are kept
    // there, so a restart in the middle of the day does not fire them again.
    QString SettingsPath;
};

// The four alert levels of a security.
enum class TAlertLevel { Price1, Price2, UpPct, DownPct };
inline constexpr int kAlertLevelCount = 4;

// One alert delivered: when, for which security, what it said and how it
// went out ("弹出窗口", "闪动图标", "短信", "推送"; "、桌面通知" added when a
// desktop notification went with it).
struct TAlertEvent {
    QDateTime When;
    QString Code;
    QString Text;
    QString Delivery;
};

// The price and change alerts after each refresh: the tests, and the
// delivery the settings choose. Type 0 slides an alert window in at once,
// 1 holds it back and blinks the tray icon until the click, 2 sends an
// SMS, 3 pushes it to the phone; a desktop notification can go with any of
// them. A security's alert goes to its window while one is open or held
// back. The desk keeps what went out today.
class TAlertDesk final : public QObject {
    Q_OBJECT

public:
    explicit TAlertDesk(TAlertDeskHooks hooks, QObject* parent = nullptr);
    ~TAlertDesk() override;

    // "AlertType", the alert windows' opacity and "Push"/"Desktop".
    void SetDelivery(int alertType, int alphaBlendValue, bool desktop = false);
    // One watched security after a refresh.
    void Test(const TMainInfo& record, const TQuoteData& q);
    // One alert's text the way "AlertType" says.
    void Deliver(const QString& code, const QString& text);
    void Show(const QString& code, const QString& message, bool showNow);
    // A blinking tray icon stopped and its held-back windows shown; false
    // when there were none.
    bool ReleaseHeld();
    // Every window still open or held back closes.
    void CloseAll();

    TAlertWindows& Windows() const { return *windows_; }

    // What went out today, oldest first; kept in the store, so a restart
    // keeps the day's list.
    const std::vector<TAlertEvent>& History();
    // When a level of a security last fired today; invalid when it did not.
    QDateTime LastFired(const QString& code, TAlertLevel level) const;
    // Forgets that a level fired (the user cleared it).
    void ForgetFired(const QString& code, TAlertLevel level);

private:
    void Fired(const QString& code, TAlertLevel level);
    bool Flashing() const;
    void RestoreFired();
    void StoreFired(const std::string& code, bool up, int64_t level);
    void RestoreHistory();
    void StoreEvent(const TAlertEvent& event);

    TAlertDeskHooks hooks_;
    TAlertTester tester_;
    TChangeAlertTester changeTester_;
    bool firedRestored_ = false;
    bool historyRestored_ = false;
    std::vector<TAlertEvent> history_;
    std::map<QString, std::array<QDateTime, kAlertLevelCount>> fired_;
    std::unique_ptr<TAlertWindows> windows_;
    int alertType_ = 0;
    int alphaBlendValue_ = 255;
    bool desktop_ = false;
};

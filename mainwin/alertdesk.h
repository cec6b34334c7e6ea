#pragma once

#include "mainwin/formalert.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TMainInfo;
struct TQuoteData;

// What the alert desk reaches outside itself.
struct TAlertDeskHooks {
    std::function<bool()> TrayFlashing;  // the tray icon blinks now
    std::function<void(bool on)> SetTrayFlashing;
    std::function<void(const QString& text)> SendSms;
    // The user asked to set up this security from its alert window.
    std::function<void(const QString& code)> SetupRequested;
};

// The price alerts after each refresh: the test, and the delivery the
// settings choose. Type 0 slides an alert window in at once, 1 holds it
// back and blinks the tray icon until the click, 2 sends an SMS. A
// security's alert goes to its window while one is open or held back.
class TAlertDesk final : public QObject {
    Q_OBJECT

public:
    explicit TAlertDesk(TAlertDeskHooks hooks, QObject* parent = nullptr);
    ~TAlertDesk() override;

    // "AlertType" and the alert windows' opacity.
    void SetDelivery(int alertType, int alphaBlendValue);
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

private:
    bool Flashing() const;

    TAlertDeskHooks hooks_;
    TAlertTester tester_;
    std::unique_ptr<TAlertWindows> windows_;
    int alertType_ = 0;
    int alphaBlendValue_ = 255;
};

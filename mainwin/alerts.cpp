// The main window's side of the price alerts: the test after each refresh,
// the delivery the settings choose, and the blinking tray icon.
#include "mainwin/alertlogic.h"
#include "mainwin/formalert.h"
#include "mainwin/mainform.h"
#include "mainwin/trayicon.h"
#include "quote/maininfo.h"

void TMainForm::TestAlert(const TMainInfo& record, const TQuoteData& q) {
    const QString text = alertTester_->Test(record.Code, q.Name, q.LastPriceMilli, q.PriceMilli,
                                            record.Alert1Milli, record.Alert2Milli);
    if (text.isEmpty())
        return;
    const QString code = QString::fromStdString(record.Code);
    switch (settings_.Other.AlertType) {
        case 0:
            ShowAlert(code, text, true);
            break;
        case 1:
            ShowAlert(code, text, false);
            if (!tray_ || !tray_->Flashing())
                SetIconFlashing(true);
            break;
        case 2:
            // Without both there is nobody to send to: dropped quietly.
            if (!settings_.Feition.PhoneNum.isEmpty() && !settings_.Feition.Password.isEmpty())
                DeliverSmsAlert(text);
            break;
        default:
            break;
    }
}

void TMainForm::ShowAlert(const QString& code, const QString& message, bool showNow) {
    if (TFormAlert* open = alertWindows_->Find(code)) {
        // New text in place; a held-back window stays held back.
        open->SetMessage(message);
        return;
    }
    auto* window = new TFormAlert(message, code, *alertWindows_, PrimaryAlertScreen(),
                                  settings_.Interface.AlphaBlendValue);
    // Queued: the dialog is modal, and the alert window may slide out and
    // be deleted while it is open, so none of its frames may be on the stack.
    connect(window, &TFormAlert::SetupRequested, this, &TMainForm::SetupSecurity,
            Qt::QueuedConnection);
    if (showNow)
        window->show();
}

void TMainForm::SetIconFlashing(bool on) {
    if (on)
        MakeTray().SetFlashing(true);
    else if (tray_)
        tray_->SetFlashing(false);
}

bool TMainForm::ReleaseHeldAlerts() {
    if (!tray_ || !tray_->Flashing())
        return false;
    SetIconFlashing(false);
    for (const TAlertWindows::TSlot& slot : alertWindows_->Slots())
        if (!slot.Code.isEmpty() && slot.Window && !slot.Window->isVisible())
            slot.Window->show();
    return true;
}

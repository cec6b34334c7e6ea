#include "mainwin/alertdesk.h"

#include "quote/maininfo.h"

#include <utility>

TAlertDesk::TAlertDesk(TAlertDeskHooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), windows_(std::make_unique<TAlertWindows>()) {}

TAlertDesk::~TAlertDesk() = default;

bool TAlertDesk::Flashing() const {
    return hooks_.TrayFlashing && hooks_.TrayFlashing();
}

void TAlertDesk::SetDelivery(int alertType, int alphaBlendValue) {
    alertType_ = alertType;
    alphaBlendValue_ = alphaBlendValue;
}

void TAlertDesk::Test(const TMainInfo& record, const TQuoteData& q) {
    const QString text = tester_.Test(record.Code, q.Name, q.LastPriceMilli, q.PriceMilli,
                                      record.Alert1Milli, record.Alert2Milli);
    if (!text.isEmpty())
        Deliver(QString::fromStdString(record.Code), text);
}

void TAlertDesk::Deliver(const QString& code, const QString& text) {
    switch (alertType_) {
        case 0:
            Show(code, text, true);
            break;
        case 1:
            Show(code, text, false);
            if (!Flashing() && hooks_.SetTrayFlashing)
                hooks_.SetTrayFlashing(true);
            break;
        case 2:
            if (hooks_.SendSms)
                hooks_.SendSms(text);
            break;
        default:
            break;
    }
}

void TAlertDesk::Show(const QString& code, const QString& message, bool showNow) {
    if (TFormAlert* open = windows_->Find(code)) {
        // New text in place; a held-back window stays held back.
        open->SetMessage(message);
        return;
    }
    auto* window =
        new TFormAlert(message, code, *windows_, PrimaryAlertScreen(), alphaBlendValue_);
    // Queued: the set-up dialog is modal, and the alert window may slide out
    // and be deleted while it is open, so none of its frames may be on the
    // stack.
    connect(
        window, &TFormAlert::SetupRequested, this,
        [this](const QString& c) {
            if (hooks_.SetupRequested)
                hooks_.SetupRequested(c);
        },
        Qt::QueuedConnection);
    if (showNow)
        window->show();
}

bool TAlertDesk::ReleaseHeld() {
    if (!Flashing())
        return false;
    if (hooks_.SetTrayFlashing)
        hooks_.SetTrayFlashing(false);
    for (const TAlertWindows::TSlot& slot : windows_->Slots())
        if (!slot.Code.isEmpty() && slot.Window && !slot.Window->isVisible())
            slot.Window->show();
    return true;
}

void TAlertDesk::CloseAll() {
    windows_ = std::make_unique<TAlertWindows>();
}

// The main window's entries into the market services: the start-up
// workers, the SMS alert and the service dialogs.
#include "mainwin/mainform.h"

#include "services/getzsthread.h"
#include "services/servicesetup.h"
#include "services/sms.h"
#include "services/workerthread.h"

void TMainForm::ApplyServiceSetup() {
    TServiceSetup setup;
    setup.Hosts = settings_.Hosts;
    setup.ProxyAccess = settings_.Net.ProxyAccess;
    setup.Proxy = settings_.Net.Proxy;
    setup.SettingsPath = paths_.SettingsPath;
    setup.DataDir = paths_.DataDir;
    setup.TempDir = paths_.TempDir;
    setup.UpdateKey = settings_.Hosts.UpdateKey;
    SetServiceSetup(setup);
}

void TMainForm::StartServiceWorkers() {
    serviceWorkers_->Add(std::make_unique<TGetZSThread>(ServiceSetup()));
}

void TMainForm::StopServiceWorkers() {
    if (serviceWorkers_)
        serviceWorkers_->StopAll();
}

void TMainForm::DeliverSmsAlert(const QString& text) {
    const TFeitionSettings& phone = settings_.Feition;
    if (phone.PhoneNum.isEmpty() || phone.Password.isEmpty() || shutDown_)
        return;
    serviceWorkers_->Add(
        std::make_unique<TSMSThread>(ServiceSetup(), phone.PhoneNum, phone.Password, text));
}

// The main window's entries into the market services: the start-up
// workers, the SMS alert and the service dialogs.
#include "mainwin/mainform.h"

#include "quote/recordlists.h"
#include "services/formmarket.h"
#include "services/formpicture.h"
#include "services/getzsthread.h"
#include "services/servicesetup.h"
#include "services/sms.h"
#include "services/updatethread.h"
#include "services/workerthread.h"

void TMainForm::ApplyServiceSetup() {
    TServiceSetup setup;
    setup.Hosts = settings_.Hosts;
    setup.ProxyAccess = settings_.Net.ProxyAccess;
    setup.Proxy = settings_.Net.Proxy;
    setup.SettingsPath = paths_.SettingsPath;
    setup.DataDir = paths_.DataDir;
    setup.TempDir = paths_.TempDir;
    SetServiceSetup(setup);
}

void TMainForm::StartServiceWorkers() {
    // The installer is offered on the window's thread; the worker only
    // hands it over.
    auto ready = [this](const TUpdateOffer& offer) {
        QMetaObject::invokeMethod(
            this,
            [this, offer] {
                if (shutDown_)
                    return;
                ShowMessage(QStringLiteral("新版本已经下载完成，点击确定按钮开始升级。"),
                            QStringLiteral("自动升级"), QMessageBox::Information);
                if (StartInstaller(offer, UpdatePublicKey(settings_.Hosts.UpdateKey)))
                    PostExitForUpdate();
            },
            Qt::QueuedConnection);
    };
    serviceWorkers_->Add(std::make_unique<TUpdateThread>(settings_.Other.AutoCheckUpdate, false,
                                                         settings_.Other.Ver, *lists_,
                                                         ServiceSetup(), std::move(ready)));
    serviceWorkers_->Add(std::make_unique<TGetZSThread>(ServiceSetup()));
}

void TMainForm::StartFloatShareUpdate() {
    if (shutDown_)
        return;
    serviceWorkers_->Add(
        std::make_unique<TUpdateThread>(false, true, QString(), *lists_, ServiceSetup()));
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

void TMainForm::ExecMarketDialog() {
    TFormMarket dialog(ServiceSetup(), settings_.ColorSet);
    dialog.exec();
}

void TMainForm::ExecPictureDialog(const QString& fullCode) {
    if (fullCode.startsWith(QLatin1String("hk"))) {
        ShowMessage(QStringLiteral("抱歉，港股暂不支持此功能！"), QStringLiteral("提示信息"),
                    QMessageBox::Information);
        return;
    }
    const TInterfaceSettings& ui = settings_.Interface;
    TFormPicture dialog(fullCode, PictureEntries(*lists_), ServiceSetup(), ui.HintFormAlphaBlend,
                        ui.AlphaBlendValue, options_.ShowMessage);
    dialog.exec();
}

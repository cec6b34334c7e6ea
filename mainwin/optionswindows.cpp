// The main window's entries into the options dialog, quick add and the
// About box.
#include "intraday/fixhqthread.h"
#include "mainwin/mainform.h"
#include "mainwin/trayicon.h"
#include "mainwin/trayimages.h"
#include "portfolio/formabout.h"
#include "portfolio/formaddstock.h"
#include "portfolio/formoptionex.h"
#include "portfolio/stockcatalogue.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "services/sms.h"

#include <QLineEdit>

#include <mutex>

TOptionsOutcome TMainForm::ExecOptionsDialog(const QString& selectCode) {
    TOptionsContext c;
    c.SettingsPath = paths_.SettingsPath;
    c.InForce = settings_;
    {
        std::lock_guard<std::recursive_mutex> lock(lists_->ListLock());
        for (const auto& record : lists_->StockRecords()) {
            const QString code = QString::fromStdString(record->Code);
            const QString name =
                record->Read([](const TQuoteData& q) { return QString::fromStdString(q.Name); });
            c.Stocks.push_back({code, code == QLatin1String(kSeparatorCode) ? code : name});
        }
        for (const auto& record : lists_->IndexRecords())
            c.ShownIndexCodes.append(QString::fromStdString(record->Code));
    }
    c.Catalogue = catalogue_.get();
    c.SetOpacity = [this](int alpha) { setWindowOpacity(alpha / 255.0); };
    c.TrayIcon = [](int index) { return TrayIconChoice(index); };
    c.ShowMessage = options_.ShowMessage;
    c.SendSms = options_.SendSms;
    if (!c.SendSms) {
        // The test reports the same notice whatever the gateway answers.
        c.SendSms = [](const QString& user, const QString& password, const QString& destination,
                       const QString& message) {
            SendSms(user, password, destination, message);
            return QString();
        };
    }

    TFormOptionEx dialog(std::move(c), this);
    if (!selectCode.isEmpty())
        dialog.SelectCode(selectCode);
    TOptionsOutcome outcome;
    outcome.Accepted = dialog.exec() == QDialog::Accepted;
    if (outcome.Accepted) {
        outcome.StocksChanged = dialog.StocksChanged();
        outcome.LayoutChanged = dialog.LayoutChanged();
        outcome.AddedCodes = dialog.AddedCodes();
        outcome.AddedIndexCodes = dialog.AddedIndexCodes();
    }
    return outcome;
}

bool TMainForm::QuickAddStock(const QString& code, const QString& name) {
    if (!lists_->AddStock(code.toStdString(), name.toStdString()))
        return false;
    PostRowsChanged(+1);
    // Shenzhen first; the market that has the code answers.
    const std::string c = code.toStdString();
    StartMinuteFix("sz" + c + ",sh" + c + ",", "");
    return true;
}

void TMainForm::ExecQuickAdd(const QString& typed) {
    TFormAddStock dialog(
        *catalogue_,
        [this](const QString& code, const QString& name) { return QuickAddStock(code, name); },
        this);
    dialog.EditCode()->setText(typed);
    dialog.exec();
}

void TMainForm::ExecAboutBox() {
    TFormAbout box(this);
    box.exec();
}

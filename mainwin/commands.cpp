// The main window's commands: both menus, the grid's buttons and the
// dialogs they open.
#include "detail/formhint.h"
#include "intraday/fixhqthread.h"
#include "intraday/realtimedata.h"
#include "mainwin/formalertlist.h"
#include "mainwin/mainform.h"
#include "mainwin/menus.h"
#include "mainwin/placement.h"
#include "mainwin/quotegrid.h"
#include "mainwin/trayimages.h"
#include "portfolio/formabout.h"
#include "portfolio/formaddstock.h"
#include "portfolio/formoptionex.h"
#include "portfolio/stockcatalogue.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "quote/refreshcycle.h"
#include "quote/serviceurl.h"
#include "services/formmarket.h"
#include "services/formpicture.h"
#include "services/pictures.h"
#include "services/servicehub.h"
#include "store/recordstore.h"
#include "store/sqliteinifile.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QUrl>

#include <mutex>

void TMainForm::ConnectMenus() {
    auto on = [this](const char* item, auto handler) {
        connect(menus_->Item(item), &QAction::triggered, this, handler);
    };
    on("ItemStop", [this] { ItemStopClick(); });
    on("ItemShowRealTimeChart", [this] { SwitchArea("ShowRealTimeChart"); });
    on("ItemShowBuySaleArea", [this] { SwitchArea("ShowBuySaleArea"); });
    on("ItemShowEvenbreakArea", [this] { SwitchArea("ShowEvenbreakArea"); });
    on("ItemOption", [this] { ItemOptionClick(); });
    on("ItemQuickOption", [this] { ItemOptionClick(); });
    on("ItemMarket", [this] {
        TFormMarket dialog(hub_->Setup(), settings_.ColorSet);
        dialog.exec();
    });
    on("ItemExchange", [this] { ItemExchangeClick(); });
    on("ItemFixHQ", [this] { hub_->StartMinuteFix("ALL", "ALL"); });
    on("ItemRefreshHQ", [this] { hub_->StartMinuteFix("ALL", "ALL"); });
    on("ItemLTGB", [this] { hub_->StartFloatShareUpdate(); });
    on("ItemExport", [this] { ItemExportClick(); });
    on("ItemPrivacy", [this] { SetPrivacy(!settings_.Other.Privacy); });
    on("ItemAlertList", [this] { ExecAlertList(QString()); });
    on("ItemQuickAlert", [this] { ExecAlertList(selection_.Code); });
    on("ItemAuthor",
       [this] { OpenMakerPage(QStringLiteral("mailto:") + settings_.Other.AuthorMail); });
    on("ItemHomePage",
       [this] { OpenMakerPage(ServiceUrl(settings_.Other.HomePage, QStringLiteral("/"))); });
    on("ItemDocument", [this] {
        OpenMakerPage(ServiceUrl(settings_.Other.HelpHost, QStringLiteral("/help.php")));
    });
    on("ItemQuestion",
       [this] { OpenMakerPage(ServiceUrl(settings_.Other.HelpHost, QStringLiteral("/qa.php"))); });
    on("ItemAbout", [this] {
        TFormAbout box(this);
        box.exec();
    });
    on("ItemExit", [this] { close(); });
    on("H1", [this] { HideWindow(); });
    on("ItemShowDetail",
       [this] { settings_.Interface.ShowDetail = !settings_.Interface.ShowDetail; });
    on("ItemKLine", [this] { ItemKLineClick(); });
    on("ItemSetup", [this] { SetupSecurity(selection_.Code); });
    on("ItemQuickAdd", [this] { ExecQuickAdd(QString()); });
    on("ItemDelete", [this] { DeleteStock(selection_.Code, selection_.Name, selection_.Record); });
    on("ItemQuit", [this] { close(); });
    connect(menus_->TrayMenu(), &QMenu::aboutToShow, this, [this] { UpdateMenuStates(); });
}

void TMainForm::UpdateMenuStates() {
    const TInterfaceSettings& ui = settings_.Interface;
    const TOtherSettings& other = settings_.Other;
    auto enable = [this](const char* item, bool on) { menus_->Item(item)->setEnabled(on); };
    menus_->Item("ItemShowRealTimeChart")->setChecked(ui.ShowRealTimeChart);
    menus_->Item("ItemShowBuySaleArea")->setChecked(ui.ShowBuySaleArea);
    menus_->Item("ItemShowEvenbreakArea")->setChecked(ui.ShowEvenbreakArea);
    menus_->Item("ItemShowDetail")->setChecked(ui.ShowDetail);
    menus_->Item("ItemPrivacy")->setChecked(other.Privacy);
    enable("ItemAuthor", !other.AuthorMail.isEmpty());
    enable("ItemHomePage", !ServiceUrl(other.HomePage, QStringLiteral("/")).isEmpty());
    const bool pages = !ServiceUrl(other.HelpHost, QStringLiteral("/")).isEmpty();
    enable("ItemDocument", pages);
    enable("ItemQuestion", pages);
}

// --- the grid's buttons ------------------------------------------------------

void TMainForm::SelectRow(int row) {
    // A press on no row keeps what was selected before.
    if (row > 0 && row < grid_->RowCount())
        selection_ = rows_->Select(row);
}

void TMainForm::PrepareGridMenu(int row) {
    // The menu's commands open modal windows; the popup would stay behind them.
    if (hint_)
        hint_->CloseDetail();
    SelectRow(row);
    const bool watchedRow = row >= 1 && row <= rows_->StockCount() && selection_.WatchedRow;
    menus_->SetRow(selection_.Name, watchedRow);
    UpdateMenuStates();
}

bool TMainForm::GridMousePress(const QMouseEvent& event) {
    const int row = grid_->RowAt(event.position().toPoint().y());
    SelectRow(row);
    const QPoint global = event.globalPosition().toPoint();
    switch (event.button()) {
        case Qt::MiddleButton:
            HideWindow();
            return true;
        case Qt::RightButton:
            if (row > 0) {
                PrepareGridMenu(row);
                menus_->GridMenu()->popup(global);
            }
            return true;
        case Qt::LeftButton:
            break;
        default:
            return false;
    }
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ShiftModifier) {
        if (hint_)
            hint_->CloseDetail();
        settings_.Interface.ShowDetail = !settings_.Interface.ShowDetail;
    } else if (mods & Qt::ControlModifier) {
        if (row > 0)
            ItemKLineClick();
    } else if (mods & Qt::AltModifier) {
        // Only a watched row has a set-up; an index row's code cell drops
        // its market and could name a watched stock with the same digits.
        if (row > 0 && selection_.WatchedRow)
            SetupSecurity(selection_.Code);
    } else {
        // The pointer's place in the window, taken from the event itself:
        // pos() may not yet know where the window manager last put us.
        placement_->BeginDrag(grid_->mapTo(this, event.position().toPoint()));
    }
    return true;
}

// --- commands ----------------------------------------------------------------

void TMainForm::ItemStopClick() {
    if (timer_.isActive()) {
        timer_.stop();
        timerDP_.stop();
        menus_->SetStopped(true);
    } else {
        hub_->Refresh().ResetIdle();
        timer_.start();
        timerDP_.start();
        menus_->SetStopped(false);
    }
}

void TMainForm::SwitchArea(const char* key) {
    TInterfaceSettings& ui = settings_.Interface;
    bool* flag = qstrcmp(key, "ShowRealTimeChart") == 0 ? &ui.ShowRealTimeChart
                 : qstrcmp(key, "ShowBuySaleArea") == 0 ? &ui.ShowBuySaleArea
                                                        : &ui.ShowEvenbreakArea;
    *flag = !*flag;
    {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kOptionTable));
        ini.WriteBool(QStringLiteral("Interface"), QString::fromLatin1(key), *flag);
    }
    if (hint_)
        hint_->SetAreas(ui.ShowRealTimeChart, ui.ShowBuySaleArea, ui.ShowEvenbreakArea);
}

void TMainForm::SetPrivacy(bool on) {
    settings_.Other.Privacy = on;
    try {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kOptionTable));
        ini.WriteBool(QStringLiteral("Other"), QStringLiteral("Privacy"), on);
    } catch (const std::exception& e) {
        // Shown at once all the same; only the next start would not know.
        ShowMessage(QString::fromUtf8(e.what()), QStringLiteral("异常信息"), QMessageBox::Critical);
    }
    ApplyPrivacy();
}

void TMainForm::ExecAlertList(const QString& selectCode) {
    TFormAlertList dialog(paths_.SettingsPath, *lists_, *alerts_, options_.ShowMessage, selectCode,
                          this);
    dialog.exec();
}

void TMainForm::ApplyPrivacy() {
    const bool on = settings_.Other.Privacy;
    rows_->SetPrivacy(on);
    if (hint_)
        hint_->SetPrivacy(on);
    menus_->Item("ItemPrivacy")->setChecked(on);
}

void TMainForm::ItemOptionClick() {
    timerDP_.stop();
    const TOptionsOutcome outcome = ExecOptionsDialog(QString());
    // The rolling line follows the refresh: it stays still while refreshing
    // is switched off.
    if (timer_.isActive())
        timerDP_.start();
    if (!outcome.Accepted)
        return;
    if (outcome.StocksChanged) {
        if (const auto failure = SaveState(paths_.SettingsPath, *lists_, false, std::nullopt,
                                           settings_.Interface.TrayIconHint))
            ShowMessage(failure->Text, failure->Caption, QMessageBox::Critical);
        ReloadAll();
        if (!outcome.AddedCodes.isEmpty() || !outcome.AddedIndexCodes.isEmpty())
            hub_->StartMinuteFix(AddedStockFixCodes(outcome.AddedCodes),
                                 AddedIndexFixCodes(outcome.AddedIndexCodes));
        hub_->StartFloatShareUpdate();
        rows_->RestartIndexLine();
    } else {
        LoadSettings();
        ApplyLayout();
    }
}

void TMainForm::SetupSecurity(const QString& code, bool alertBox) {
    const TOptionsOutcome outcome = ExecOptionsDialog(code, alertBox);
    if (!outcome.Accepted)
        return;
    if (outcome.StocksChanged)
        ReloadAll();
    else
        LoadSettings();
}

void TMainForm::ItemKLineClick() {
    if (!selection_.FullCode.isEmpty())
        ExecPictureDialog(selection_.FullCode);
}

void TMainForm::ExecPictureDialog(const QString& fullCode) {
    if (fullCode.startsWith(QLatin1String("hk"))) {
        ShowMessage(QStringLiteral("抱歉，港股暂不支持此功能！"), QStringLiteral("提示信息"),
                    QMessageBox::Information);
        return;
    }
    const TInterfaceSettings& ui = settings_.Interface;
    TFormPicture dialog(fullCode, PictureEntries(*lists_), hub_->Setup(), ui.HintFormAlphaBlend,
                        ui.AlphaBlendValue, options_.ShowMessage);
    dialog.exec();
}

void TMainForm::ItemExportClick() {
    {
        std::lock_guard<std::recursive_mutex> lock(lists_->ListLock());
        for (const auto* list : {&lists_->StockRecords(), &lists_->IndexRecords()})
            for (const auto& record : *list)
                if (record->Series)
                    record->Series->Save();
    }
    QString folder = QDir::toNativeSeparators(QFileInfo(paths_.SettingsPath).absolutePath());
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    ShowMessage(
        QStringLiteral("分时数据导出成功，文件保存在") + folder + QStringLiteral("Data目录中。"),
        QStringLiteral("提示信息"), QMessageBox::Information);
}

void TMainForm::ItemExchangeClick() {
    QString path = settings_.Other.Exchange;
    if (path.isEmpty()) {
        const QString exe = QStringLiteral("可执行程序(*.exe)");
        const QString all = QStringLiteral("所有文件(*)");
#if defined(Q_OS_WIN)
        QString chosen = exe;
#else
        QString chosen = all;  // programs here have no extension
#endif
        path = QFileDialog::getOpenFileName(this, QStringLiteral("请选择交易软件"), QString(),
                                            exe + QStringLiteral(";;") + all, &chosen);
        if (!path.isEmpty()) {
            settings_.Other.Exchange = path;
            TSQLiteIniFile ini(paths_.SettingsPath);
            ini.SetOptionName(QString::fromLatin1(kOptionTable));
            ini.WriteString(QStringLiteral("Other"), QStringLiteral("Exchange"), path);
        }
    }
    if (path.isEmpty())
        return;
    // Started as a program when it is one, else opened as a document; a
    // failure is not reported.
    const QFileInfo info(path);
    if (info.isExecutable() && !info.isDir())
        QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath());
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void TMainForm::OpenMakerPage(const QString& url) {
    if (!url.isEmpty() && url != QStringLiteral("mailto:"))
        QDesktopServices::openUrl(QUrl(url));
}

void TMainForm::DeleteStock(const QString& code, const QString& name, int record) {
    if (!Ask(DeleteQuestion(code, name), QStringLiteral("确认删除")))
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(lists_->ListLock());
        const std::string wanted = code.toStdString();
        const bool atRecord = record >= 0 &&
                              record < static_cast<int>(lists_->StockRecords().size()) &&
                              lists_->Stock(record)->Code == wanted;
        const int pos = atRecord ? record : lists_->FindStockByCode(wanted);
        if (pos < 0)
            return;
        lists_->TakeStock(pos).reset();  // writes its series
    }
    PostRowsChanged(-1);
}

// --- the options dialog and quick add ----------------------------------------

TOptionsOutcome TMainForm::ExecOptionsDialog(const QString& selectCode, bool alertBox) {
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
    c.Lookup = hub_->LookupStarter();
    c.SetOpacity = [this](int alpha) { setWindowOpacity(alpha / 255.0); };
    c.TrayIcon = [](int index) { return TrayIconChoice(index); };
    c.ShowMessage = options_.ShowMessage;
    c.TestPush = [this](const TPushSettings& push, const QString& title, const QString& text,
                        QObject* context, std::function<void(const TPushResult&)> done) {
        hub_->StartPush(push, title, text, context, std::move(done));
    };
    c.SendSms = options_.SendSms;
    if (!c.SendSms) {
        // The test reports the same notice whatever the gateway answers.
        c.SendSms = [this](const QString& user, const QString& password, const QString& destination,
                           const QString& message) {
            hub_->SendSmsNow(user, password, destination, message);
            return QString();
        };
    }

    TFormOptionEx dialog(std::move(c), this);
    if (!selectCode.isEmpty())
        dialog.SelectCode(selectCode, alertBox);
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
    hub_->StartMinuteFix("sz" + c + ",sh" + c + ",", "");
    return true;
}

void TMainForm::ExecQuickAdd(const QString& typed) {
    TFormAddStock dialog(
        *catalogue_,
        [this](const QString& code, const QString& name) { return QuickAddStock(code, name); },
        this, hub_->LookupStarter());
    dialog.EditCode()->setText(typed);
    dialog.exec();
}

// The main window's commands: both menus, the grid's buttons and the
// dialogs they open.
#include "mainwin/commands.h"
#include "detail/formhint.h"
#include "intraday/fixhqthread.h"
#include "intraday/realtimedata.h"
#include "mainwin/formalertlist.h"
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
#include "store/settings.h"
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
#include <QTimer>
#include <QUrl>

#include <mutex>
#include <utility>

TMainCommands::TMainCommands(TCommandParts parts, TCommandHooks hooks)
    : parts_(std::move(parts)), hooks_(std::move(hooks)) {}

void TMainCommands::CloseDetail() const {
    if (TFormHint* hint = hooks_.Hint())
        hint->CloseDetail();
}

void TMainCommands::ConnectMenus() {
    auto on = [this](const char* item, auto handler) {
        QObject::connect(parts_.Menus.Item(item), &QAction::triggered, &parts_.Window, handler);
    };
    on("ItemStop", [this] { ItemStopClick(); });
    on("ItemShowRealTimeChart", [this] { SwitchArea("ShowRealTimeChart"); });
    on("ItemShowBuySaleArea", [this] { SwitchArea("ShowBuySaleArea"); });
    on("ItemShowEvenbreakArea", [this] { SwitchArea("ShowEvenbreakArea"); });
    on("ItemOption", [this] { ItemOptionClick(); });
    on("ItemQuickOption", [this] { ItemOptionClick(); });
    on("ItemMarket", [this] {
        TFormMarket dialog(parts_.Hub.Setup(), parts_.Settings.ColorSet);
        dialog.exec();
    });
    on("ItemExchange", [this] { ItemExchangeClick(); });
    on("ItemFixHQ", [this] { parts_.Hub.StartMinuteFix("ALL", "ALL"); });
    on("ItemRefreshHQ", [this] { parts_.Hub.StartMinuteFix("ALL", "ALL"); });
    on("ItemLTGB", [this] { parts_.Hub.StartFloatShareUpdate(); });
    on("ItemExport", [this] { ItemExportClick(); });
    on("ItemPrivacy", [this] { SetPrivacy(!parts_.Settings.Other.Privacy); });
    on("ItemAlertList", [this] { ExecAlertList(QString()); });
    on("ItemQuickAlert", [this] { ExecAlertList(selection_.Code); });
    on("ItemAuthor",
       [this] { OpenMakerPage(QStringLiteral("mailto:") + parts_.Settings.Other.AuthorMail); });
    on("ItemHomePage",
       [this] { OpenMakerPage(ServiceUrl(parts_.Settings.Other.HomePage, QStringLiteral("/"))); });
    on("ItemDocument", [this] {
        OpenMakerPage(ServiceUrl(parts_.Settings.Other.HelpHost, QStringLiteral("/help.php")));
    });
    on("ItemQuestion", [this] {
        OpenMakerPage(ServiceUrl(parts_.Settings.Other.HelpHost, QStringLiteral("/qa.php")));
    });
    on("ItemAbout", [this] {
        TFormAbout box(&parts_.Window);
        box.exec();
    });
    on("ItemExit", [this] { parts_.Window.close(); });
    on("H1", [this] { hooks_.HideWindow(); });
    on("ItemShowDetail",
       [this] { parts_.Settings.Interface.ShowDetail = !parts_.Settings.Interface.ShowDetail; });
    on("ItemKLine", [this] { ItemKLineClick(); });
    on("ItemSetup", [this] { SetupSecurity(selection_.Code); });
    on("ItemQuickAdd", [this] { ExecQuickAdd(QString()); });
    on("ItemDelete", [this] { DeleteStock(selection_.Code, selection_.Name, selection_.Record); });
    on("ItemQuit", [this] { parts_.Window.close(); });
    QObject::connect(parts_.Menus.TrayMenu(), &QMenu::aboutToShow, &parts_.Window,
                     [this] { UpdateMenuStates(); });
}

void TMainCommands::UpdateMenuStates() {
    const TInterfaceSettings& ui = parts_.Settings.Interface;
    const TOtherSettings& other = parts_.Settings.Other;
    auto enable = [this](const char* item, bool on) { parts_.Menus.Item(item)->setEnabled(on); };
    parts_.Menus.Item("ItemShowRealTimeChart")->setChecked(ui.ShowRealTimeChart);
    parts_.Menus.Item("ItemShowBuySaleArea")->setChecked(ui.ShowBuySaleArea);
    parts_.Menus.Item("ItemShowEvenbreakArea")->setChecked(ui.ShowEvenbreakArea);
    parts_.Menus.Item("ItemShowDetail")->setChecked(ui.ShowDetail);
    parts_.Menus.Item("ItemPrivacy")->setChecked(other.Privacy);
    enable("ItemAuthor", !other.AuthorMail.isEmpty());
    enable("ItemHomePage", !ServiceUrl(other.HomePage, QStringLiteral("/")).isEmpty());
    const bool pages = !ServiceUrl(other.HelpHost, QStringLiteral("/")).isEmpty();
    enable("ItemDocument", pages);
    enable("ItemQuestion", pages);
}

// --- the grid's buttons ------------------------------------------------------

void TMainCommands::SelectRow(int row) {
    // A press on no row keeps what was selected before.
    if (row > 0 && row < parts_.Grid.RowCount())
        selection_ = parts_.Rows.Select(row);
}

void TMainCommands::PrepareGridMenu(int row) {
    // The menu's commands open modal windows; the popup would stay behind them.
    CloseDetail();
    SelectRow(row);
    const bool watchedRow = row >= 1 && row <= parts_.Rows.StockCount() && selection_.WatchedRow;
    parts_.Menus.SetRow(selection_.Name, watchedRow);
    UpdateMenuStates();
}

bool TMainCommands::GridMousePress(const QMouseEvent& event) {
    const int row = parts_.Grid.RowAt(event.position().toPoint().y());
    SelectRow(row);
    const QPoint global = event.globalPosition().toPoint();
    switch (event.button()) {
        case Qt::MiddleButton:
            hooks_.HideWindow();
            return true;
        case Qt::RightButton:
            if (row > 0) {
                PrepareGridMenu(row);
                parts_.Menus.GridMenu()->popup(global);
            }
            return true;
        case Qt::LeftButton:
            break;
        default:
            return false;
    }
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ShiftModifier) {
        CloseDetail();
        parts_.Settings.Interface.ShowDetail = !parts_.Settings.Interface.ShowDetail;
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
        parts_.Placement.BeginDrag(parts_.Grid.mapTo(&parts_.Window, event.position().toPoint()));
    }
    return true;
}

// --- commands ----------------------------------------------------------------

void TMainCommands::ItemStopClick() {
    if (parts_.Timer.isActive()) {
        parts_.Timer.stop();
        parts_.TimerDP.stop();
        parts_.Menus.SetStopped(true);
    } else {
        parts_.Hub.Refresh().ResetIdle();
        parts_.Timer.start();
        parts_.TimerDP.start();
        parts_.Menus.SetStopped(false);
    }
}

void TMainCommands::SwitchArea(const char* key) {
    TInterfaceSettings& ui = parts_.Settings.Interface;
    bool* flag = qstrcmp(key, "ShowRealTimeChart") == 0 ? &ui.ShowRealTimeChart
                 : qstrcmp(key, "ShowBuySaleArea") == 0 ? &ui.ShowBuySaleArea
                                                        : &ui.ShowEvenbreakArea;
    *flag = !*flag;
    {
        TSQLiteIniFile ini(parts_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kOptionTable));
        ini.WriteBool(QStringLiteral("Interface"), QString::fromLatin1(key), *flag);
    }
    if (TFormHint* hint = hooks_.Hint())
        hint->SetAreas(ui.ShowRealTimeChart, ui.ShowBuySaleArea, ui.ShowEvenbreakArea);
}

void TMainCommands::SetPrivacy(bool on) {
    parts_.Settings.Other.Privacy = on;
    try {
        TSQLiteIniFile ini(parts_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kOptionTable));
        ini.WriteBool(QStringLiteral("Other"), QStringLiteral("Privacy"), on);
    } catch (const std::exception& e) {
        // Shown at once all the same; only the next start would not know.
        hooks_.ShowMessage(QString::fromUtf8(e.what()), QStringLiteral("异常信息"),
                           QMessageBox::Critical);
    }
    ApplyPrivacy();
}

void TMainCommands::ExecAlertList(const QString& selectCode) {
    TFormAlertList dialog(parts_.SettingsPath, parts_.Lists, parts_.Alerts, hooks_.Presenter,
                          selectCode, &parts_.Window);
    dialog.exec();
}

void TMainCommands::ApplyPrivacy() {
    const bool on = parts_.Settings.Other.Privacy;
    parts_.Rows.SetPrivacy(on);
    if (TFormHint* hint = hooks_.Hint())
        hint->SetPrivacy(on);
    parts_.Menus.Item("ItemPrivacy")->setChecked(on);
}

void TMainCommands::ItemOptionClick() {
    parts_.TimerDP.stop();
    const TOptionsOutcome outcome = ExecOptionsDialog(QString());
    // The rolling line follows the refresh: it stays still while refreshing
    // is switched off.
    if (parts_.Timer.isActive())
        parts_.TimerDP.start();
    if (!outcome.Accepted)
        return;
    if (outcome.StocksChanged) {
        if (const auto failure = SaveState(parts_.SettingsPath, parts_.Lists, false, std::nullopt,
                                           parts_.Settings.Interface.TrayIconHint))
            hooks_.ShowMessage(failure->Text, failure->Caption, QMessageBox::Critical);
        hooks_.ReloadAll();
        if (!outcome.AddedCodes.isEmpty() || !outcome.AddedIndexCodes.isEmpty())
            parts_.Hub.StartMinuteFix(AddedStockFixCodes(outcome.AddedCodes),
                                      AddedIndexFixCodes(outcome.AddedIndexCodes));
        parts_.Hub.StartFloatShareUpdate();
        parts_.Rows.RestartIndexLine();
    } else {
        hooks_.LoadSettings();
        hooks_.ApplyLayout();
    }
}

void TMainCommands::SetupSecurity(const QString& code, bool alertBox) {
    const TOptionsOutcome outcome = ExecOptionsDialog(code, alertBox);
    if (!outcome.Accepted)
        return;
    if (outcome.StocksChanged)
        hooks_.ReloadAll();
    else
        hooks_.LoadSettings();
}

void TMainCommands::ItemKLineClick() {
    if (!selection_.FullCode.isEmpty())
        ExecPictureDialog(selection_.FullCode);
}

void TMainCommands::ExecPictureDialog(const QString& fullCode) {
    if (fullCode.startsWith(QLatin1String("hk"))) {
        hooks_.ShowMessage(QStringLiteral("抱歉，港股暂不支持此功能！"), QStringLiteral("提示信息"),
                           QMessageBox::Information);
        return;
    }
    const TInterfaceSettings& ui = parts_.Settings.Interface;
    TFormPicture dialog(fullCode, PictureEntries(parts_.Lists), parts_.Hub.Setup(),
                        ui.HintFormAlphaBlend, ui.AlphaBlendValue, hooks_.Presenter);
    dialog.exec();
}

void TMainCommands::ItemExportClick() {
    {
        std::lock_guard<std::recursive_mutex> lock(parts_.Lists.ListLock());
        for (const auto* list : {&parts_.Lists.StockRecords(), &parts_.Lists.IndexRecords()})
            for (const auto& record : *list)
                if (record->Series)
                    record->Series->Save();
    }
    QString folder = QDir::toNativeSeparators(QFileInfo(parts_.SettingsPath).absolutePath());
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    hooks_.ShowMessage(
        QStringLiteral("分时数据导出成功，文件保存在") + folder + QStringLiteral("Data目录中。"),
        QStringLiteral("提示信息"), QMessageBox::Information);
}

void TMainCommands::ItemExchangeClick() {
    QString path = parts_.Settings.Other.Exchange;
    if (path.isEmpty()) {
        const QString exe = QStringLiteral("可执行程序(*.exe)");
        const QString all = QStringLiteral("所有文件(*)");
#if defined(Q_OS_WIN)
        QString chosen = exe;
#else
        QString chosen = all;  // programs here have no extension
#endif
        path = QFileDialog::getOpenFileName(&parts_.Window, QStringLiteral("请选择交易软件"),
                                            QString(), exe + QStringLiteral(";;") + all, &chosen);
        if (!path.isEmpty()) {
            parts_.Settings.Other.Exchange = path;
            TSQLiteIniFile ini(parts_.SettingsPath);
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

void TMainCommands::OpenMakerPage(const QString& url) {
    if (!url.isEmpty() && url != QStringLiteral("mailto:"))
        QDesktopServices::openUrl(QUrl(url));
}

void TMainCommands::DeleteStock(const QString& code, const QString& name, int record) {
    if (!hooks_.Ask(DeleteQuestion(code, name), QStringLiteral("确认删除")))
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(parts_.Lists.ListLock());
        const std::string wanted = code.toStdString();
        const bool atRecord = record >= 0 &&
                              record < static_cast<int>(parts_.Lists.StockRecords().size()) &&
                              parts_.Lists.Stock(record)->Code == wanted;
        const int pos = atRecord ? record : parts_.Lists.FindStockByCode(wanted);
        if (pos < 0)
            return;
        parts_.Lists.TakeStock(pos).reset();  // writes its series
    }
    hooks_.PostRowsChanged(-1);
}

// --- the options dialog and quick add ----------------------------------------

TOptionsOutcome TMainCommands::ExecOptionsDialog(const QString& selectCode, bool alertBox) {
    TOptionsContext c;
    c.SettingsPath = parts_.SettingsPath;
    c.InForce = parts_.Settings;
    {
        std::lock_guard<std::recursive_mutex> lock(parts_.Lists.ListLock());
        for (const auto& record : parts_.Lists.StockRecords()) {
            const QString code = QString::fromStdString(record->Code);
            const QString name =
                record->Read([](const TQuoteData& q) { return QString::fromStdString(q.Name); });
            c.Stocks.push_back({code, code == QLatin1String(kSeparatorCode) ? code : name});
        }
        for (const auto& record : parts_.Lists.IndexRecords())
            c.ShownIndexCodes.append(QString::fromStdString(record->Code));
    }
    c.Catalogue = &parts_.Catalogue;
    c.Lookup = parts_.Hub.LookupStarter();
    c.SetOpacity = [this](int alpha) { parts_.Window.setWindowOpacity(alpha / 255.0); };
    c.TrayIcon = [](int index) { return TrayIconChoice(index); };
    c.ShowMessage = hooks_.Presenter;
    c.TestPush = [this](const TPushSettings& push, const QString& title, const QString& text,
                        QObject* context, std::function<void(const TPushResult&)> done) {
        parts_.Hub.StartPush(push, title, text, context, std::move(done));
    };
    c.SendSms = hooks_.SendSms;
    if (!c.SendSms) {
        // The test reports the same notice whatever the gateway answers.
        c.SendSms = [this](const QString& user, const QString& password, const QString& destination,
                           const QString& message) {
            parts_.Hub.SendSmsNow(user, password, destination, message);
            return QString();
        };
    }

    TFormOptionEx dialog(std::move(c), &parts_.Window);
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

bool TMainCommands::QuickAddStock(const QString& code, const QString& name) {
    if (!parts_.Lists.AddStock(code.toStdString(), name.toStdString()))
        return false;
    hooks_.PostRowsChanged(+1);
    // Shenzhen first; the market that has the code answers.
    const std::string c = code.toStdString();
    parts_.Hub.StartMinuteFix("sz" + c + ",sh" + c + ",", "");
    return true;
}

void TMainCommands::ExecQuickAdd(const QString& typed) {
    TFormAddStock dialog(
        parts_.Catalogue,
        [this](const QString& code, const QString& name) { return QuickAddStock(code, name); },
        &parts_.Window, parts_.Hub.LookupStarter());
    dialog.EditCode()->setText(typed);
    dialog.exec();
}

#pragma once

#include "gui/usermessage.h"
#include "mainwin/quoterows.h"
#include "portfolio/smssender.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QMouseEvent;
class QTimer;
class QWidget;
class TAlertDesk;
class TFormHint;
class TMainMenus;
class TQuoteGrid;
class TRecordLists;
class TServiceHub;
class TStockCatalogue;
class TWindowPlacement;
struct TSettings;

// What the options dialog tells its caller after it closes.
struct TOptionsOutcome {
    bool Accepted = false;
    bool StocksChanged = false;
    bool LayoutChanged = false;
    QStringList AddedCodes;
    QStringList AddedIndexCodes;
};

// The parts of the main window the commands work on; all outlive them.
struct TCommandParts {
    QWidget& Window;  // the dialogs' parent, closed by "退出"
    TSettings& Settings;
    QString SettingsPath;
    TRecordLists& Lists;
    TStockCatalogue& Catalogue;
    TServiceHub& Hub;
    TQuoteRows& Rows;
    TQuoteGrid& Grid;
    TWindowPlacement& Placement;
    TAlertDesk& Alerts;
    TMainMenus& Menus;
    QTimer& Timer;    // the refresh
    QTimer& TimerDP;  // the rolling line
};

// What the commands ask of the window that owns them.
struct TCommandHooks {
    std::function<TFormHint*()> Hint;  // the detail popup, null before it is made
    std::function<void()> HideWindow;
    // Lists, grid and settings rebuilt from the store.
    std::function<void()> ReloadAll;
    std::function<void()> LoadSettings;  // every setting read again and applied
    std::function<void()> ApplyLayout;   // the grid laid out for the settings
    std::function<void(int delta)> PostRowsChanged;
    std::function<void(const QString& text, const QString& caption, QMessageBox::Icon icon)>
        ShowMessage;
    std::function<bool(const QString& text, const QString& caption)> Ask;
    TMessagePresenter Presenter;  // handed to the dialogs; unset: modal boxes
    TSmsSender SendSms;           // the SMS test; unset: the gateway of the settings
};

// The main window's commands: both menus, the grid's buttons and the
// dialogs they open. Keeps the row the last press or menu was on.
class TMainCommands final {
public:
    TMainCommands(TCommandParts parts, TCommandHooks hooks);
    TMainCommands(const TMainCommands&) = delete;
    TMainCommands& operator=(const TMainCommands&) = delete;

    // The menus' entries to these commands, and their checks on opening.
    void ConnectMenus();
    void UpdateMenuStates();

    // What a button press on the grid selects, and the grid menu's entries
    // for that row (as the right button leaves them before the menu opens).
    void SelectRow(int row);
    void PrepareGridMenu(int row);
    // A button pressed on the grid; false when it is not one of ours.
    bool GridMousePress(const QMouseEvent& event);
    const TRowSelection& Selection() const { return selection_; }

    // Modal; `alertBox` puts the cursor in the security's first alert box.
    TOptionsOutcome ExecOptionsDialog(const QString& selectCode, bool alertBox = false);
    void ExecQuickAdd(const QString& typed);  // modal
    // Appends a watched security (quick add): its row, its minute history.
    bool QuickAddStock(const QString& code, const QString& name);
    // The options dialog with one security preselected; reloads after it.
    void SetupSecurity(const QString& code, bool alertBox = false);
    void ItemOptionClick();
    void ItemStopClick();
    // Privacy mode on or off: kept in the store, shown at once.
    void SetPrivacy(bool on);
    // Privacy as the settings hold it, shown in the rows, popup and menu.
    void ApplyPrivacy();
    // "警戒列表", modal; with a code, on that security's row.
    void ExecAlertList(const QString& selectCode);
    void ItemExportClick();
    void ItemKLineClick();
    void ExecPictureDialog(const QString& fullCode);  // modal
    // Asks, then removes a watched security: the one at `record` when it
    // holds `code` (separators share theirs), else the first of that code.
    void DeleteStock(const QString& code, const QString& name, int record = -1);

private:
    void SwitchArea(const char* key);
    void ItemExchangeClick();
    void OpenMakerPage(const QString& url);
    void CloseDetail() const;

    TCommandParts parts_;
    TCommandHooks hooks_;
    TRowSelection selection_;
};

#pragma once

#include "mainwin/docking.h"
#include "mainwin/usermessage.h"
#include "portfolio/smssender.h"
#include "portfolio/totleearn.h"
#include "store/settings.h"
#include "store/settingspaths.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class TAlertTester;
class TAlertWindows;
class QAction;
class QMouseEvent;
class TAutoStart;
class TCalcGain;
class TFormHint;
class THotKeyService;
class TMainMenus;
class TmoxHotKey;
class TGetCodeThread;
class TMainInfo;
class TMemoryTrim;
class TMinuteFixer;
class TQuoteGrid;
class TRecordLists;
class TRefreshCycle;
class TSingleInstance;
class TStockCatalogue;
class TTrayIcon;
class TWorkerSet;
struct THoverGrid;
struct TQuoteData;

struct TMainFormOptions {
    QString ExecutablePath;  // the settings store lives beside it
    QString UserDataFolder;  // the store's folder when that one is not writable; empty: the user's
    QString LockFolder;      // the single-instance lock's folder; empty: the session's
    // Timers, the rolling line and, once the window is painted, the first
    // refresh and the start-up downloads.
    bool StartWork = true;
    TMessagePresenter ShowMessage;  // unset: modal message boxes
    // A Yes/No question; true for Yes. Unset: a modal message box.
    std::function<bool(const QString& text, const QString& caption)> AskQuestion;
    // Whether the desktop shows the tray icon now; unset: asks the desktop.
    std::function<bool()> TrayAvailable;
    // Global hot keys; unset: those of the desktop the program runs on.
    std::shared_ptr<THotKeyService> HotKeys;
    QString AutostartFolder;  // empty: the user's autostart folder
    QSize ScreenSize;         // empty: the primary screen's
    // The options dialog's SMS test; unset: the test sends nothing.
    TSmsSender SendSms;
};

// What the options dialog tells its caller after it closes.
struct TOptionsOutcome {
    bool Accepted = false;
    bool StocksChanged = false;
    bool LayoutChanged = false;
    QStringList AddedCodes;
    QStringList AddedIndexCodes;
};

// The ticker's main window: a borderless, always-on-top tool window that is
// all quote grid. It owns the records of the whole run and drives them with
// its timers; workers report through queued calls and never touch it.
//
// The constructor runs the whole start-up in its fixed order and throws
// std::runtime_error when the store cannot be prepared or read. Closing
// the window stops the timers and every worker, saves the state and frees
// the records, in that order.
class TMainForm final : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(TMainFormOptions options, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Lists, snapshot, grid, settings and layout rebuilt from the store.
    void ReloadAll();
    // Every setting of table "Option" read and applied.
    void LoadSettings();
    // Column widths, row heights and the window's size from the settings.
    void ApplyLayout();
    // The refresh's completion handler: every row, gains and totals.
    void ApplyQuotes();
    // Refresh timer: starts a refresh when none runs.
    void TimerTimer();
    // Rolling-line timer: the next rolling index.
    void TimerDPTimer();
    void HideWindow();
    // Tray click: show a hidden window, hide a shown one.
    void TrayIconClick();
    void TrimMemory();
    // One watched row added (+1) or removed (-1).
    void RowsChanged(int delta);

    // Safe from any thread; handled later on the window's thread.
    void PostRowsChanged(int delta);
    void PostExitForUpdate();

    // Windows and workers of other subsystems. Menus, keys and alert windows
    // reach them only through these; each is defined beside what it opens.
    TOptionsOutcome ExecOptionsDialog(const QString& selectCode);  // modal
    void ExecQuickAdd(const QString& typed);                        // modal
    void ExecAboutBox();                                            // modal
    // Appends a watched security (quick add): its row, its minute history.
    bool QuickAddStock(const QString& code, const QString& name);
    void ExecMarketDialog();                                        // modal
    void ExecPictureDialog(const QString& fullCode);                // modal
    void StartFloatShareUpdate();  // float shares only, no version check
    void DeliverSmsAlert(const QString& text);
    // A blinking tray icon stopped and its held-back alert windows shown;
    // false when there were none.
    bool ReleaseHeldAlerts();

    // Commands of the menus, keys and mouse.
    // The options dialog with one security preselected; reloads after it.
    void SetupSecurity(const QString& code);
    void ItemOptionClick();
    void ItemStopClick();
    void ItemExportClick();
    void ItemExchangeClick();
    void ItemKLineClick();
    void ItemFixHQClick();
    // Asks, then removes the first watched security with this code.
    void DeleteStock(const QString& code, const QString& name);
    void SetAutoRun(bool on);
    // What a button press on the grid selects, and the grid menu's entries
    // for that row (as the right button leaves them before the menu opens).
    void SelectRow(int row);
    void PrepareGridMenu(int row);
    void TimerDockTimer();
    void TimerMouseTimer();
    void GridMouseEnter();
    void GridMouseLeave();
    // While the desktop cannot show the tray icon and no hot key is
    // registered, a hidden window could not be had back: it stays.
    bool CanHide() const;

    // Alerts (alerts.cpp). A security's alert goes to its window when one
    // is still open or held back, else to a new one, shown now or on the
    // tray click.
    void ShowAlert(const QString& code, const QString& message, bool showNow);
    void SetIconFlashing(bool on);
    TAlertWindows& AlertWindows() const { return *alertWindows_; }

    // Another copy runs and this one must end without showing anything; it
    // has loaded nothing and writes nothing.
    bool EndAfterCreation() const { return endAfterCreation_; }

    const TSettingsPaths& Paths() const { return paths_; }
    const QString& SettingsPath() const { return paths_.SettingsPath; }
    const TSettings& Settings() const { return settings_; }
    const QString& Title() const { return title_; }
    TRecordLists& Records() const { return *lists_; }
    TCalcGain& MainCalculator() const { return *calculator_; }
    TRefreshCycle& RefreshCycle() const { return *refresh_; }
    TQuoteGrid& Grid() const { return *grid_; }
    QTimer& Timer() { return timer_; }
    QTimer& TimerDP() { return timerDP_; }
    const TTotleEarn& TotleEarn() const { return totleEarn_; }
    // Made when the window's first frame is on the screen, or sooner when
    // asked for.
    TTrayIcon* Tray() { return &MakeTray(); }
    TFormHint* Hint() const { return hint_.get(); }
    TMainMenus& Menus() const { return *menus_; }
    TmoxHotKey& HotKey() const { return *hotKey_; }
    QTimer& TimerDock() { return timerDock_; }
    QTimer& TimerMouse() { return timerMouse_; }
    const QString& SelectedCode() const { return selectedCode_; }
    const QString& SelectedName() const { return selectedName_; }
    const QString& SelectedFullCode() const { return selectedFullCode_; }
    TStockCatalogue& StockCatalogue() const { return *catalogue_; }
    TMinuteFixer& MinuteFixer() const { return *fixer_; }

    int StockCount() const { return stockCount_; }
    int FixedIndexCount() const { return fixedIndexCount_; }
    int ScrollIndexCount() const { return scrollIndexCount_; }
    int IndexLinePos() const { return indexLinePos_; }
    void SetIndexLinePos(int pos) { indexLinePos_ = pos; }
    bool WindowHidden() const { return windowHidden_; }
    bool PointerOnIndexLine() const { return pointerOnIndexLine_; }
    void SetPointerOnIndexLine(bool on) { pointerOnIndexLine_ = on; }
    const TDockEdges& DockEdges() const { return dockEdges_; }

signals:
    // After every ApplyQuotes.
    void QuotesApplied();
    // The window closed and shut down: the program may end.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Create();
    // What waits for the first frame: the tray icon and, when asked for,
    // StartWork; once.
    void AfterFirstFrame();
    TTrayIcon& MakeTray();
    // The refresh timer and the start-up downloads (quotes, minute history,
    // lookup catalogue, update check, index catalogue); once.
    void StartWork();
    void Shutdown();
    void ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon);
    void UseQuoteServices();
    // The service workers and windows (servicewindows.cpp).
    void ApplyServiceSetup();
    void StartServiceWorkers();
    void StopServiceWorkers();
    void ComputeDockEdges();
    QSize ScreenSize() const;
    void CreateShell();
    void ApplyShellSettings();
    void ConnectMenus();
    void ShowWindowAgain();
    void HideForGood();
    void PlaceWindow(const QPoint& pos);
    void ApplyClickThrough();
    void UpdateShape();
    void SetDockedAway(bool away);
    QRegion DockStrip() const;
    // Tells the grid which of its pixels are on the screen.
    void UpdateShownArea();
    void OpenMakerPage(const QString& url);
    bool Ask(const QString& text, const QString& caption);
    bool GridMousePress(const QMouseEvent& event);
    void UpdateMenuStates();
    void SwitchArea(const char* key);

    // Every row from its record; index rows in their start-up form (whole
    // names, the record's own gain) at a reload, else as a refresh fills them.
    void FillRowsFromRecords(bool atReload);
    void SetQuoteColumns(int row, const TMainInfo& record, const TQuoteData& q, bool indexRow);
    void FillStockRow(int place, TMainInfo& record);
    void FillIndexRow(int row, const TMainInfo& record, bool atReload);
    void FillIndexLine();
    void TestAlert(const TMainInfo& record, const TQuoteData& q);

    THoverGrid HoverGrid() const;
    void PointerMoved(const QPoint& local, const QPoint& global);

    TMainFormOptions options_;
    TSettingsPaths paths_;
    TSettings settings_;
    QString title_;

    // Declared before the refresh cycle, which must go first.
    std::unique_ptr<TRecordLists> lists_;
    std::unique_ptr<TMinuteFixer> fixer_;  // minute-history downloads
    std::unique_ptr<TStockCatalogue> catalogue_;  // StockCatalogue, before its download
    std::unique_ptr<TGetCodeThread> codeThread_;
    std::unique_ptr<TCalcGain> calculator_;
    std::unique_ptr<TRefreshCycle> refresh_;
    std::unique_ptr<TWorkerSet> serviceWorkers_;  // read the records: stopped before they go
    std::unique_ptr<TSingleInstance> instance_;
    std::unique_ptr<TMemoryTrim> memoryTrim_;
    std::unique_ptr<TTrayIcon> tray_;
    std::unique_ptr<TFormHint> hint_;  // the detail popup, made after the window
    TQuoteGrid* grid_ = nullptr;       // child widget
    std::unique_ptr<TAlertWindows> alertWindows_;
    std::unique_ptr<TAlertTester> alertTester_;
    QTimer timer_;
    QTimer timerDP_;
    QTimer timerDock_;
    QTimer timerMouse_;
    std::unique_ptr<TMainMenus> menus_;
    std::shared_ptr<THotKeyService> hotKeys_;
    std::unique_ptr<TmoxHotKey> hotKey_;  // declared after the service it uses
    std::unique_ptr<TAutoStart> autoStart_;
    bool shellReady_ = false;  // tray, hot key and autostart are this copy's

    int stockCount_ = 0;
    int fixedIndexCount_ = 0;
    int scrollIndexCount_ = 0;
    int indexLinePos_ = -1;
    bool windowHidden_ = false;
    bool pointerOnIndexLine_ = false;
    TDockEdges dockEdges_;
    TTotleEarn totleEarn_;

    QElapsedTimer refreshTrim_;  // the last trim after a refresh
    bool endAfterCreation_ = false;
    bool firstFrameDone_ = false;  // AfterFirstFrame has run
    bool workPending_ = false;     // StartWork has yet to run
    bool shutDown_ = false;
    // Dragging by hand where the window system cannot move the window.
    bool dragging_ = false;
    QPoint dragOffset_;
    bool placing_ = false;  // our own moves leave DockEdges as they are
    bool closing_ = false;
    std::optional<QPoint> restoreAt_;  // undoes a window manager's placement
    QDeadlineTimer restoreUntil_;
    bool dockedAway_ = false;    // slid away by TimerDock
    bool stripDocking_ = false;  // the window manager keeps it on the screen
    QPoint awayAt_;
    QSize laidOutSize_;
    bool masking_ = false;      // the grid is being rendered for its shape
    bool maskPending_ = false;  // a new shape is on its way
    bool pointerInside_ = false;
    QPoint hiddenAt_;  // where the window stood when it was hidden
    QString selectedCode_;
    QString selectedName_;
    QString selectedFullCode_;
};

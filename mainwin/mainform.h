#pragma once

#include "gui/usermessage.h"
#include "mainwin/commands.h"
#include "portfolio/smssender.h"
#include "store/settings.h"
#include "store/settingspaths.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class TAlertDesk;
class THideByClock;
struct TUpdateOffer;
class TAutoStart;
class TCalcGain;
class TDesktopNotifier;
class TPushDesk;
class TFormHint;
class THotKeyService;
class TMainMenus;
class TmoxHotKey;
class TMemoryTrim;
class TQuoteGrid;
class TRecordLists;
class TServiceHub;
class TSingleInstance;
class TStockCatalogue;
class TTrayIcon;
class TWindowPlacement;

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
    // Whether the menus name Alt+click as the way to a stock's set-up;
    // unset: where the window manager leaves Alt+click to the window.
    std::optional<bool> AltClickHint;
    // Refresh only while a watched market is in session (unless the
    // settings say "PollAlways"); off: round the clock, whatever the clock.
    bool SessionPolling = false;
    // The options dialog's SMS test; unset: the gateway of the settings.
    TSmsSender SendSms;
    // Desktop notifications; unset: those of the session bus, the tray's
    // balloon where none answers.
    std::function<void(const QString& title, const QString& text)> NotifyDesktop;
};

// The ticker's main window: a borderless, always-on-top tool window that is
// all quote grid. It owns the records of the whole run, the timers and the
// parts that do the work, and wires them together: the quote rows (records
// to grid texts), the placement (showing, hiding, docking, click-through),
// the alert desk and the service hub. Workers report through queued calls
// and never touch it.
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
    // The refresh's completion handler: every row, gains, totals, alerts.
    void ApplyQuotes();
    // Refresh timer: starts a refresh when none runs.
    void TimerTimer();
    // Rolling-line timer: the next rolling index.
    void TimerDPTimer();
    void HideWindow();
    // Tray click and hot key: held-back alerts first, else show a hidden
    // window or hide a shown one.
    void TrayIconClick();
    // One watched row added (+1) or removed (-1).
    void RowsChanged(int delta);
    // Safe from any thread; handled later on the window's thread.
    void PostRowsChanged(int delta);
    void PostExitForUpdate();

    // Another copy runs and this one must end without showing anything; it
    // has loaded nothing and writes nothing.
    bool EndAfterCreation() const { return endAfterCreation_; }

    // The parts.
    TQuoteRows& Rows() const { return *rows_; }
    TWindowPlacement& Placement() const { return *placement_; }
    TAlertDesk& Alerts() const { return *alerts_; }
    TPushDesk& Pushes() const { return *pushDesk_; }
    TServiceHub& Services() const { return *hub_; }
    TRecordLists& Records() const { return *lists_; }
    TStockCatalogue& Catalogue() const { return *catalogue_; }
    TQuoteGrid& Grid() const { return *grid_; }
    TFormHint* Hint() const { return hint_.get(); }
    TMainMenus& Menus() const { return *menus_; }
    TMainCommands& Commands() const { return *commands_; }
    TmoxHotKey& HotKey() const { return *hotKey_; }
    TmoxHotKey& PrivacyHotKey() const { return *privacyKey_; }
    // Made when the window's first frame is on the screen, or sooner when
    // asked for.
    TTrayIcon* Tray() { return &MakeTray(); }
    QTimer& Timer() { return timer_; }
    QTimer& TimerDP() { return timerDP_; }
    const TSettings& Settings() const { return settings_; }

signals:
    // After every ApplyQuotes.
    void QuotesApplied();
    // The window closed and shut down: the program may end.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Create();
    void MakeParts();
    TCommandHooks CommandHooks();
    // What waits for the first frame: the tray icon and, when asked for,
    // StartWork; once.
    void AfterFirstFrame();
    TTrayIcon& MakeTray();
    // The refresh timer and the start-up downloads; once.
    void StartWork();
    void Shutdown();
    void ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon);
    bool Ask(const QString& text, const QString& caption);
    void ApplyLayout();
    void TrimMemory();
    bool CanHide() const;
    void ApplyShellSettings();
    void PointerMoved(const QPoint& local, const QPoint& global);
    void KeepDetailOnTop();
    void OfferInstaller(const TUpdateOffer& offer);
    // The tray's hint with the last push that failed, if any.
    QString WithPushFailure(const QString& hint) const;

    TMainFormOptions options_;
    TSettingsPaths paths_;
    TSettings settings_;

    // Declared before the service hub, which must go first.
    std::unique_ptr<TRecordLists> lists_;
    std::unique_ptr<TStockCatalogue> catalogue_;
    std::unique_ptr<TCalcGain> calculator_;
    std::unique_ptr<TServiceHub> hub_;  // stopped before the records go
    std::unique_ptr<TSingleInstance> instance_;
    std::unique_ptr<TMemoryTrim> memoryTrim_;
    std::unique_ptr<TTrayIcon> tray_;
    std::unique_ptr<TFormHint> hint_;  // the detail popup, made after the window
    TQuoteGrid* grid_ = nullptr;       // child widget
    std::unique_ptr<TQuoteRows> rows_;
    TWindowPlacement* placement_ = nullptr;  // child object
    std::unique_ptr<TAlertDesk> alerts_;
    std::unique_ptr<TDesktopNotifier> notifier_;
    std::unique_ptr<TPushDesk> pushDesk_;  // its pushes run on the hub's workers
    std::unique_ptr<TMainMenus> menus_;
    std::unique_ptr<TMainCommands> commands_;
    std::shared_ptr<THotKeyService> hotKeys_;
    std::unique_ptr<TmoxHotKey> hotKey_;  // declared after the service it uses
    std::unique_ptr<TmoxHotKey> privacyKey_;
    std::unique_ptr<THideByClock> hideClock_;
    std::unique_ptr<TAutoStart> autoStart_;
    QTimer timer_;
    QTimer timerDP_;

    QElapsedTimer refreshTrim_;  // the last trim after a refresh
    bool endAfterCreation_ = false;
    bool firstFrameDone_ = false;  // AfterFirstFrame has run
    bool workPending_ = false;     // StartWork has yet to run
    bool shutDown_ = false;
};

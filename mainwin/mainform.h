#pragma once

#include "mainwin/usermessage.h"
#include "portfolio/smssender.h"
#include "portfolio/totleearn.h"
#include "store/settings.h"
#include "store/settingspaths.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

class TCalcGain;
class TFormHint;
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
struct THoverGrid;
struct TQuoteData;

struct TMainFormOptions {
    QString ExecutablePath;  // the settings store lives beside it
    QString UserDataFolder;  // the store's folder when that one is not writable; empty: the user's
    QString LockFolder;      // the single-instance lock's folder; empty: the session's
    // Timers, the first refresh and the rolling line at the end of creation.
    bool StartWork = true;
    TMessagePresenter ShowMessage;  // unset: modal message boxes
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

// Screen edges the window touches.
struct TDockEdges {
    bool Left = false;
    bool Top = false;
    bool Right = false;
    bool Bottom = false;
    bool Any() const { return Left || Top || Right || Bottom; }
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
    // An entry whose window is not built yet reports itself unavailable.
    TOptionsOutcome ExecOptionsDialog(const QString& selectCode);  // modal
    void ExecQuickAdd(const QString& typed);                        // modal
    void ExecAboutBox();                                            // modal
    // Appends a watched security (quick add): its row, its minute history.
    bool QuickAddStock(const QString& code, const QString& name);
    void ExecMarketDialog();                                        // modal
    void ExecPictureDialog(const QString& fullCode);                // modal
    void StartFloatShareUpdate();  // float shares only, no version check
    void DeliverSmsAlert(const QString& text);
    bool CommandAvailable(const char* entry) const;

    // Another copy runs and this one must end without showing anything.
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
    TTrayIcon* Tray() const { return tray_.get(); }
    TFormHint* Hint() const { return hint_.get(); }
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

private:
    void Create();
    void Shutdown();
    void ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon);
    void UseQuoteServices();
    void ComputeDockEdges();
    QSize ScreenSize() const;

    void FillRowsFromRecords();
    void SetQuoteColumns(int row, const TMainInfo& record, const TQuoteData& q, bool indexRow);
    void FillStockRow(int place, TMainInfo& record);
    void FillIndexRow(int row, const TMainInfo& record, bool atReload);
    void FillIndexLine();

    void BeginDrag(const QPoint& globalPos);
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
    std::unique_ptr<TSingleInstance> instance_;
    std::unique_ptr<TMemoryTrim> memoryTrim_;
    std::unique_ptr<TTrayIcon> tray_;
    std::unique_ptr<TFormHint> hint_;  // the detail popup, made after the window
    TQuoteGrid* grid_ = nullptr;       // child widget
    QTimer timer_;
    QTimer timerDP_;

    int stockCount_ = 0;
    int fixedIndexCount_ = 0;
    int scrollIndexCount_ = 0;
    int indexLinePos_ = -1;
    bool windowHidden_ = false;
    bool pointerOnIndexLine_ = false;
    TDockEdges dockEdges_;
    TTotleEarn totleEarn_;

    bool endAfterCreation_ = false;
    bool shutDown_ = false;
    // Dragging by hand where the window system cannot move the window.
    bool dragging_ = false;
    QPoint dragOffset_;
};

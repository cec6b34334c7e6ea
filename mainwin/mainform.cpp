#include "mainwin/mainform.h"

#include "detail/formhint.h"
#include "detail/hover.h"
#include "intraday/fixhqthread.h"
#include "mainwin/alertlogic.h"
#include "mainwin/formalert.h"
#include "mainwin/gridcolumns.h"
#include "mainwin/gridtexts.h"
#include "mainwin/menus.h"
#include "mainwin/moxhotkey.h"
#include "mainwin/quotegrid.h"
#include "mainwin/trayicon.h"
#include "platform/autostart.h"
#include "platform/hotkeys.h"
#include "platform/memorytrim.h"
#include "platform/platform.h"
#include "platform/singleinstance.h"
#include "portfolio/calcgain.h"
#include "portfolio/feeparams.h"
#include "portfolio/gains.h"
#include "portfolio/getcodethread.h"
#include "portfolio/stockcatalogue.h"
#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/maininfo.h"
#include "quote/quoteservices.h"
#include "quote/recordlists.h"
#include "quote/refreshcycle.h"
#include "services/workerthread.h"
#include "store/firstrun.h"
#include "store/recordstore.h"
#include "store/sqliteinifile.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

namespace {

const QString kInstanceLockName = QStringLiteral("Tickwell_Mutex");
constexpr qint64 kRefreshTrimMs = 60000;
// The latest the tray icon and the workers wait for the window's first frame.
constexpr int kFirstFrameLatestMs = 1000;

}  // namespace

TMainForm::TMainForm(TMainFormOptions options, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      options_(std::move(options)) {
    timer_.setObjectName(QStringLiteral("Timer"));
    timerDP_.setObjectName(QStringLiteral("TimerDP"));
    timerDock_.setObjectName(QStringLiteral("TimerDock"));
    timerMouse_.setObjectName(QStringLiteral("TimerMouse"));
    timerDock_.setInterval(100);
    timerMouse_.setInterval(100);
    Create();
}

TMainForm::~TMainForm() {
    Shutdown();
}

void TMainForm::Create() {
    // The store sits beside the program, or in the user's data folder when
    // the program's folder takes no files. That folder has to exist before
    // the store is made, so the data folders are made with it here.
    paths_ = ResolveSettingsPaths(options_.ExecutablePath, options_.UserDataFolder);
    // A copy the single-instance rule refuses loads and writes nothing:
    // freeing records would write their series over the running copy's.
    if (!ReadAllowMulti(paths_.SettingsPath)) {
        instance_ = MakeSingleInstance(kInstanceLockName, options_.LockFolder);
        if (!instance_->Acquire()) {
            endAfterCreation_ = true;
            ShowMessage(QStringLiteral("您已经运行了Tickwell，点“确定”按钮退出！"),
                        QStringLiteral("Tickwell"), QMessageBox::Critical);
            return;
        }
    }
    PrepareFolders(paths_);
    PrepareSettingsStore(paths_);
    if (!paths_.Notice.isEmpty())
        ShowMessage(paths_.Notice, QStringLiteral("提示信息"), QMessageBox::Information);

    // The tool-window flag given to the base class keeps the window off
    // the taskbar.
    title_ = QGuiApplication::applicationDisplayName();
    windowHidden_ = false;
    pointerOnIndexLine_ = false;
    indexLinePos_ = -1;
    lists_ = std::make_unique<TRecordLists>();
    alertWindows_ = std::make_unique<TAlertWindows>();
    alertTester_ = std::make_unique<TAlertTester>();
    fixer_ = std::make_unique<TMinuteFixer>(*lists_);
    SetMinuteFixer(fixer_.get());
    catalogue_ = std::make_unique<TStockCatalogue>();
    refresh_ = std::make_unique<TRefreshCycle>(*lists_, TWebThread::ServicesFactory());
    refresh_->SetQuotesReadyHandler([this] { ApplyQuotes(); });
    serviceWorkers_ = std::make_unique<TWorkerSet>();
    memoryTrim_ = MakeMemoryTrim();

    // The calculator must exist before the watched list loads: holdings
    // without a cost price get theirs from it.
    {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kOptionTable));
        calculator_ = MakeCalcGain(ReadFeeParams(ini));
    }

    grid_ = new TQuoteGrid(this);
    grid_->installEventFilter(this);
    connect(&timer_, &QTimer::timeout, this, &TMainForm::TimerTimer);
    connect(&timerDP_, &QTimer::timeout, this, &TMainForm::TimerDPTimer);
    connect(&timerDock_, &QTimer::timeout, this, &TMainForm::TimerDockTimer);
    connect(&timerMouse_, &QTimer::timeout, this, &TMainForm::TimerMouseTimer);

    ReloadAll();

    // Only the copy that runs on owns the tray icon, the hot key and the
    // start-at-login entry.
    hotKeys_ = options_.HotKeys ? options_.HotKeys : MakeHotKeyService();
    hotKey_ = std::make_unique<TmoxHotKey>(*hotKeys_, QStringLiteral("Tickwell"));
    autoStart_ = MakeAutoStart(options_.AutostartFolder);
    CreateShell();

    // A window that was docked away when the program ended, or stood on a
    // larger screen, comes back onto this one and docks where it touches.
    const QPoint stored =
        StartPosition(settings_.Other.RememberPosition ? settings_.Position : TPositionSettings(),
                      ScreenSize(), size());
    const QPoint inside = OnScreenPosition(stored, size(), ScreenSize());
    PlaceWindow(inside);
    laidOutSize_ = size();
    ComputeDockEdges();
    if (inside != stored)
        timerDock_.start();

    if (options_.StartWork) {
        timerDP_.start();
        TimerDPTimer();
        workPending_ = true;
    }

    // Hidden at start only when it can be had back.
    if (settings_.Other.MiniStart && CanHide()) {
        windowHidden_ = true;
        hiddenAt_ = pos();
    } else {
        show();
    }
    // The tray icon and the workers come once the first frame is on the
    // screen (see eventFilter): drawing and docking the icon would hold the
    // frame up, and the workers' threads compete with it for the CPU. A
    // hidden window paints nothing, and a window system may never expose
    // it, so neither waits for long.
    QTimer::singleShot(windowHidden_ ? 0 : kFirstFrameLatestMs, this, &TMainForm::AfterFirstFrame);
    TrimMemory();

    hint_ = std::make_unique<TFormHint>();
    hint_->ApplySettings(settings_);
}

void TMainForm::AfterFirstFrame() {
    if (firstFrameDone_ || shutDown_)
        return;
    firstFrameDone_ = true;
    // The tray also gives the windows their icon: decoding every size of it
    // and handing it to the window system would hold the first frame up.
    MakeTray();
    StartWork();
}

void TMainForm::StartWork() {
    if (!workPending_ || shutDown_)
        return;
    workPending_ = false;
    // The quotes first: they are what the user waits for.
    timer_.start();
    TimerTimer();
    StartMinuteFix("ALL", "ALL");
    codeThread_ = std::make_unique<TGetCodeThread>(
        *catalogue_,
        TServiceAccess{settings_.Hosts.Lookup, settings_.Net.ProxyAccess, settings_.Net.Proxy},
        DataDir() + QString::fromLatin1(kCatalogueFileName));
    StartServiceWorkers();
}

void TMainForm::ReloadAll() {
    {
        // A refresh never sees the lists half rebuilt or without their
        // snapshot.
        std::lock_guard<std::recursive_mutex> lock(lists_->ListLock());
        const TLoadedLists loaded = LoadRecordLists(paths_.SettingsPath, *lists_, *calculator_);
        stockCount_ = loaded.StockCount;
        fixedIndexCount_ = loaded.Indexes.FixedIndexCount;
        scrollIndexCount_ = loaded.Indexes.ScrollIndexCount;
    }
    grid_->SetSections(stockCount_, fixedIndexCount_);
    FillRowsFromRecords(true);
    LoadSettings();
    ApplyLayout();
}

void TMainForm::LoadSettings() {
    settings_ = ::LoadSettings(paths_.SettingsPath, settings_);
    const TInterfaceSettings& ui = settings_.Interface;

    title_ = ui.TrayIconHint;
    QGuiApplication::setApplicationDisplayName(title_);
    setWindowTitle(title_);
    grid_->SetAppearance(ui.FontName, settings_.ColorSet, ui.Transparent);
    if (hint_)
        hint_->ApplySettings(settings_);

    timer_.setInterval(settings_.TimerIntervalMs());
    timerDP_.setInterval(settings_.TimerDPIntervalMs());
    setWindowOpacity(ui.AlphaBlendValue / 255.0);
    ApplyClickThrough();
    ApplyShellSettings();

    // The calculator keeps its address: others hold on to it.
    *calculator_ = *MakeCalcGain(settings_.ServiceFee);
    UseQuoteServices();
    ApplyServiceSetup();
}

void TMainForm::UseQuoteServices() {
    const QString host = settings_.Hosts.Quote;
    const QString settingsPath = paths_.SettingsPath;
    const int access = settings_.Net.ProxyAccess;
    const TmoxProxy proxy = settings_.Net.Proxy;
    const int deadlineMs = QuoteListDeadlineMs(settings_.TimerIntervalMs());
    fixer_->SetService({settings_.Hosts.Minute, access, proxy});
    refresh_->SetServicesFactory([=](const std::atomic<bool>& abort) {
        if (ServiceUrl(host, QString::fromLatin1(kQuoteListPath)).isEmpty()) {
            // No quote host: the refresh runs and stays quiet.
            TQuoteServices none;
            none.Get = [](const std::string&, std::string&, QString& error) {
                error = QStringLiteral("no quote service");
            };
            none.Save = [](const std::string&, const char*, const std::string&) {};
            return none;
        }
        return MakeQuoteServices(host, settingsPath, access, proxy, &abort, deadlineMs);
    });
}

void TMainForm::ApplyLayout() {
    const TInterfaceSettings& ui = settings_.Interface;
    std::vector<int> widths(kGridColumnCount);
    for (int c = 0; c < kGridColumnCount; ++c) {
        const bool shown = ui.Fields.contains(u',' + QString::number(c) + u',');
        widths[static_cast<size_t>(c)] = shown ? kGridColumns[c].Width : -1;
    }
    const int rows = grid_->RowCount();
    std::vector<int> heights(static_cast<size_t>(rows), kGridRowHeight);
    for (int r = 1; r < rows; ++r) {
        if (grid_->CellText(r, kCodeColumn) == kSeparatorCode)
            heights[static_cast<size_t>(r)] = ui.DivideHeight;
    }
    heights.front() = ui.ShowTitle ? kGridRowHeight : -1;
    heights.back() = ui.ShowDP && scrollIndexCount_ > 0 ? kGridRowHeight : -1;
    grid_->SetSizes(widths, heights);

    // The window is kept on the screen, so what reaches past the screen's
    // edges could never be seen: a longer grid stops there and nothing
    // beyond is painted or kept in a backing store.
    QSize client = grid_->ContentSize();
    const QSize screen = ScreenSize();
    if (!screen.isEmpty())
        client = client.boundedTo(screen);
    setFixedSize(client);
    grid_->setGeometry(0, 0, client.width(), client.height());
}

void TMainForm::SetQuoteColumns(int row, const TMainInfo& record, const TQuoteData& q,
                                bool indexRow) {
    TQuoteGrid& g = *grid_;
    g.SetCell(row, 0, indexRow ? IndexCodeText(record.Code) : record.Code);
    g.SetCell(row, 2, q.Price);
    g.SetCell(row, 3, q.Change);
    g.SetCell(row, 4, q.ChangePct);
    g.SetCell(row, 5, q.VolumeText);
    g.SetCell(row, 6, q.AmountText);
    g.SetCell(row, 7, indexRow ? "-" : q.BidPrice.View());
    g.SetCell(row, 8, indexRow ? "-" : q.AskPrice.View());
    g.SetCell(row, 9, indexRow ? "-" : q.BidVol.View());
    g.SetCell(row, 10, indexRow ? "-" : q.AskVol.View());
    g.SetCell(row, 11, indexRow ? "-" : q.OrderRatio.View());
    g.SetCell(row, 12, indexRow ? "-" : q.TurnoverRate.View());
    g.SetCell(row, 13, q.PrevClose);
    g.SetCell(row, 14, q.Open);
    g.SetCell(row, 15, q.High);
    g.SetCell(row, 16, q.Low);
}

void TMainForm::FillStockRow(int place, TMainInfo& record) {
    const int row = place + 1;
    const TQuoteData q = record.Quote();
    SetQuoteColumns(row, record, q, false);
    grid_->SetCell(row, kNameColumn, q.Name);
    grid_->SetCell(row, kLimitUpColumn, record.LimitUpText);
    grid_->SetCell(row, kLimitDownColumn, record.LimitDownText);
    grid_->SetCell(row, kGainColumn, record.GainText);
}

void TMainForm::FillIndexRow(int row, const TMainInfo& record, bool atReload) {
    const TQuoteData q = record.Quote();
    SetQuoteColumns(row, record, q, true);
    grid_->SetCell(row, kNameColumn, atReload ? q.Name : GbkPrefix(q.Name, 8));
    grid_->SetCell(row, kGainColumn, atReload ? record.GainText : totleEarn_.TotalGain);
}

void TMainForm::FillRowsFromRecords(bool atReload) {
    const auto& stocks = lists_->StockRecords();
    for (int i = 0; i < stockCount_ && i < static_cast<int>(stocks.size()); ++i)
        FillStockRow(i, *stocks[static_cast<size_t>(i)]);
    const auto& indexes = lists_->IndexRecords();
    for (int j = 0; j < fixedIndexCount_ && j < static_cast<int>(indexes.size()); ++j) {
        const int row = stockCount_ + j + 1;
        FillIndexRow(row, *indexes[static_cast<size_t>(j)], atReload);
        grid_->SetCell(row, kLimitUpColumn, "-");
        grid_->SetCell(row, kLimitDownColumn, "-");
    }
    FillIndexLine();
    grid_->FlushChanges();
}

void TMainForm::ApplyQuotes() {
    TPortfolioSums sums;
    const auto& stocks = lists_->StockRecords();
    for (size_t i = 0; i < stocks.size(); ++i) {
        TMainInfo& record = *stocks[i];
        ApplyRowGains(record, *calculator_, sums);
        const TQuoteData q = record.Quote();
        // A record appended since the last row change has no row yet.
        if (static_cast<int>(i) < stockCount_) {
            const int row = static_cast<int>(i) + 1;
            SetQuoteColumns(row, record, q, false);
            grid_->SetCell(row, kNameColumn, q.Name);
            grid_->SetCell(row, kLimitUpColumn, record.LimitUpText);
            grid_->SetCell(row, kLimitDownColumn, record.LimitDownText);
            grid_->SetCell(row, kGainColumn, record.GainText);
        }
        TestAlert(record, q);
    }
    totleEarn_ = sums.Totals();

    const auto& indexes = lists_->IndexRecords();
    for (int j = 0; j < fixedIndexCount_ && j < static_cast<int>(indexes.size()); ++j) {
        const TMainInfo& record = *indexes[static_cast<size_t>(j)];
        if (record.Index >= 0)
            FillIndexRow(stockCount_ + j + 1, record, false);
    }
    grid_->FlushChanges();
    // Handing freed pages back after every refresh only has the next one
    // fault them in again, which cost more CPU than the refresh itself:
    // once a minute keeps what a quiet refresh leaves behind small.
    if (!refreshTrim_.isValid() || refreshTrim_.hasExpired(kRefreshTrimMs)) {
        refreshTrim_.start();
        TrimMemory();
    }
    emit QuotesApplied();
}

void TMainForm::TimerTimer() {
    refresh_->TimerTimer();
}

void TMainForm::TimerDPTimer() {
    if (pointerOnIndexLine_)
        return;
    if (lists_->IndexRecords().empty() || scrollIndexCount_ == 0)
        return;
    ++indexLinePos_;
    if (indexLinePos_ < fixedIndexCount_ || indexLinePos_ >= fixedIndexCount_ + scrollIndexCount_)
        indexLinePos_ = fixedIndexCount_;
    FillIndexLine();
    grid_->FlushChanges();
}

void TMainForm::FillIndexLine() {
    const auto& indexes = lists_->IndexRecords();
    if (indexLinePos_ < 0 || indexLinePos_ >= static_cast<int>(indexes.size()))
        return;
    const TMainInfo& record = *indexes[static_cast<size_t>(indexLinePos_)];
    const TQuoteData q = record.Quote();
    const int row = grid_->IndexLineRow();
    SetQuoteColumns(row, record, q, true);
    grid_->SetCell(row, kNameColumn, GbkPrefix(q.Name, 8));
    grid_->SetCell(row, kLimitUpColumn, "");
    grid_->SetCell(row, kLimitDownColumn, "");
    grid_->SetCell(row, kGainColumn, totleEarn_.TotalGain);
}

void TMainForm::RowsChanged(int delta) {
    if (shutDown_)
        return;
    const int listed = static_cast<int>(lists_->StockRecords().size());
    stockCount_ = std::clamp(stockCount_ + delta, 0, listed);
    // Rows below the change moved: every row is filled again from its
    // record, as a refresh fills it, rather than showing its neighbour's
    // figures or its start-up form until the next refresh.
    grid_->SetSections(stockCount_, fixedIndexCount_);
    FillRowsFromRecords(false);
    ApplyLayout();
}

void TMainForm::PostRowsChanged(int delta) {
    QMetaObject::invokeMethod(
        this, [this, delta] { RowsChanged(delta); }, Qt::QueuedConnection);
}

void TMainForm::PostExitForUpdate() {
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

void TMainForm::TrimMemory() {
    if (memoryTrim_)
        memoryTrim_->Trim();
}

void TMainForm::ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    if (options_.ShowMessage)
        options_.ShowMessage(text, caption, icon);
    else
        ShowMessageBox(text, caption, icon);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!shutDown_) {
        closing_ = true;
        HideWindow();
        Shutdown();
    }
    event->accept();
    emit Closed();
}

void TMainForm::Shutdown() {
    if (shutDown_ || !lists_)  // no lists: a refused copy, nothing to save
        return;
    shutDown_ = true;
    if (hotKeys_)
        hotKeys_->SetHandler(nullptr);
    timer_.stop();
    timerDP_.stop();
    timerDock_.stop();
    timerMouse_.stop();
    if (hint_)
        hint_->CloseDetail();
    // Every worker is stopped and joined before the records it writes go.
    refresh_->Shutdown();
    fixer_->Shutdown();
    codeThread_.reset();
    StopServiceWorkers();
    alertWindows_ = std::make_unique<TAlertWindows>();  // closes what is still open
    std::optional<QPoint> position;
    if (settings_.Other.RememberPosition)
        position = pos();
    if (const auto failure = SaveState(paths_.SettingsPath, *lists_, true, position, title_))
        ShowMessage(failure->Text, failure->Caption, QMessageBox::Critical);
    lists_->Clear();  // each series writes its file
}

THoverGrid TMainForm::HoverGrid() const {
    THoverGrid grid;
    grid.Lists = lists_.get();
    grid.StockCount = stockCount_;
    grid.RowCount = grid_->RowCount();
    grid.IndexLinePos = indexLinePos_;
    grid.Totals = &totleEarn_;
    return grid;
}

void TMainForm::PointerMoved(const QPoint& local, const QPoint& global) {
    const TInterfaceSettings& ui = settings_.Interface;
    if (!hint_ || !ui.ShowDetail)
        return;
    const THoverOutcome outcome =
        hint_->ShowDetailFor(grid_->RowAt(local.y()), HoverGrid(), global);
    if (outcome.PointerOnIndexLine)
        pointerOnIndexLine_ = *outcome.PointerOnIndexLine;
    if (outcome.Action == THoverOutcome::TAction::Closed)
        activateWindow();
}

#include "mainwin/mainform.h"

#include "detail/formhint.h"
#include "mainwin/alertdesk.h"
#include "mainwin/hideclock.h"
#include "mainwin/menus.h"
#include "mainwin/moxhotkey.h"
#include "mainwin/placement.h"
#include "mainwin/quotegrid.h"
#include "mainwin/trayicon.h"
#include "platform/autostart.h"
#include "platform/hotkeys.h"
#include "platform/memorytrim.h"
#include "platform/platform.h"
#include "platform/singleinstance.h"
#include "portfolio/calcgain.h"
#include "portfolio/feeparams.h"
#include "portfolio/stockcatalogue.h"
#include "quote/recordlists.h"
#include "quote/refreshcycle.h"
#include "services/desktopnotifier.h"
#include "services/pushdesk.h"
#include "services/servicehub.h"
#include "store/firstrun.h"
#include "store/recordstore.h"
#include "store/sqliteinifile.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <exception>
#include <mutex>
#include <utility>

namespace {

const QString kInstanceLockName = QStringLiteral("Tickwell_Mutex");
constexpr qint64 kRefreshTrimMs = 60000;
// The refresh timer's longest sleep out of session: a clock that jumps
// (a machine waking up) is noticed within it.
constexpr qint64 kClosedTickMs = 60000;
// The latest the tray icon and the workers wait for the window's first frame.
constexpr int kFirstFrameLatestMs = 1000;
// The title of an alert's desktop notification and push.
const QString kAlertTitle = QStringLiteral("Tickwell");

}  // namespace

TMainForm::TMainForm(TMainFormOptions options, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      options_(std::move(options)) {
    timer_.setObjectName(QStringLiteral("Timer"));
    timerDP_.setObjectName(QStringLiteral("TimerDP"));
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

    // The calculator must exist before the watched list loads: holdings
    // without a cost price get theirs from it.
    {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kOptionTable));
        calculator_ = MakeCalcGain(ReadFeeParams(ini));
    }
    MakeParts();
    ReloadAll();

    // A window that was docked away when the program ended, or stood on a
    // larger screen, comes back onto this one and docks where it touches.
    placement_->PlaceAtStart(
        StartPosition(settings_.Other.RememberPosition ? settings_.Position : TPositionSettings(),
                      placement_->ScreenSize(), size()));

    if (options_.StartWork) {
        timerDP_.start();
        TimerDPTimer();
        workPending_ = true;
    }

    // Hidden at start only when it can be had back.
    const bool hideByClock = hideClock_->TakeDue();
    if ((settings_.Other.MiniStart || hideByClock) && CanHide())
        placement_->StartHidden();
    else
        show();
    // The tray icon and the workers come once the first frame is on the
    // screen (see eventFilter): drawing and docking the icon would hold the
    // frame up, and the workers' threads compete with it for the CPU. A
    // hidden window paints nothing, and a window system may never expose
    // it, so neither waits for long.
    QTimer::singleShot(placement_->Hidden() ? 0 : kFirstFrameLatestMs, this,
                       &TMainForm::AfterFirstFrame);
    TrimMemory();

    hint_ = std::make_unique<TFormHint>();
    hint_->ApplySettings(settings_);
}

void TMainForm::MakeParts() {
    lists_ = std::make_unique<TRecordLists>();
    catalogue_ = std::make_unique<TStockCatalogue>();
    hub_ = std::make_unique<TServiceHub>(*lists_, *catalogue_);
    hub_->Refresh().SetQuotesReadyHandler([this] { ApplyQuotes(); });
    memoryTrim_ = MakeMemoryTrim();

    // The tool-window flag given to the base class keeps the window off
    // the taskbar.
    grid_ = new TQuoteGrid(this);
    grid_->installEventFilter(this);
    connect(grid_, &TQuoteGrid::ColumnTooNarrow, this, [this] {
        if (!shutDown_)
            ApplyLayout();
    });
    rows_ = std::make_unique<TQuoteRows>(*grid_, *lists_);

    TPlacementHooks placing;
    placing.CanHide = [this] { return CanHide(); };
    placing.PointerEntered = [this] {
        if (hint_)
            hint_->ResetHoverRow();
    };
    placing.PointerLeft = [this] {
        if (hint_)
            hint_->CloseDetail();
        rows_->SetPointerOnIndexLine(false);
    };
    placing.PointerMoved = [this](const QPoint& local, const QPoint& global) {
        PointerMoved(local, global);
    };
    placing.BeforeHide = [this] {
        if (hint_)
            hint_->CloseDetail();
    };
    placing.Shown = [this] { TrimMemory(); };
    placement_ = new TWindowPlacement(*this, *grid_, options_.ScreenSize, std::move(placing));

    TAlertDeskHooks alerting;
    alerting.TrayFlashing = [this] { return tray_ && tray_->Flashing(); };
    alerting.SetTrayFlashing = [this](bool on) {
        if (on)
            MakeTray().SetFlashing(true);
        else if (tray_)
            tray_->SetFlashing(false);
    };
    alerting.SendSms = [this](const QString& text) {
        hub_->SendSmsAlert(settings_.Feition.PhoneNum, settings_.Feition.Password, text);
    };
    alerting.SendPush = [this](const QString& text) { pushDesk_->Send(kAlertTitle, text); };
    alerting.NotifyDesktop = [this](const QString& text) {
        if (options_.NotifyDesktop) {
            options_.NotifyDesktop(kAlertTitle, text);
            return;
        }
        // The session bus only once a notification is asked for: a desktop
        // without one may start a bus daemon for the first connection.
        if (!notifier_)
            notifier_ = std::make_unique<TDesktopNotifier>(
                QDBusConnection::sessionBus(), [this](const QString& title, const QString& body) {
                    MakeTray().ShowBalloon(title, body);
                });
        notifier_->Notify(kAlertTitle, text);
    };
    alerting.CanHold = [this] { return CanHide(); };
    alerting.HoldAll = [this] { return hideClock_->InActedSpan() && placement_->Hidden(); };
    alerting.SettingsPath = paths_.SettingsPath;
    alerting.SetupRequested = [this](const QString& code) { commands_->SetupSecurity(code, true); };
    alerts_ = std::make_unique<TAlertDesk>(std::move(alerting));
    pushDesk_ = std::make_unique<TPushDesk>([this](const QString& title, const QString& text,
                                                   QObject* context,
                                                   std::function<void(const TPushResult&)> done) {
        hub_->StartPush(settings_.Push, title, text, context, std::move(done));
    });
    connect(pushDesk_.get(), &TPushDesk::FailureChanged, this, [this] {
        if (tray_)
            tray_->SetHint(WithPushFailure(settings_.Interface.TrayIconHint));
    });
    hideClock_ = std::make_unique<THideByClock>([this] { HideWindow(); });

    connect(&timer_, &QTimer::timeout, this, &TMainForm::TimerTimer);
    connect(&timerDP_, &QTimer::timeout, this, &TMainForm::TimerDPTimer);

    // Only the copy that runs on owns the tray icon, the hot key and the
    // start-at-login entry.
    menus_ = std::make_unique<TMainMenus>(options_.AltClickHint
                                              ? *options_.AltClickHint
                                              : AltClickReachesWindows(WindowManagerName()));
    commands_ = std::make_unique<TMainCommands>(
        TCommandParts{*this, settings_, paths_.SettingsPath, *lists_, *catalogue_, *hub_, *rows_,
                      *grid_, *placement_, *alerts_, *menus_, timer_, timerDP_},
        CommandHooks());
    commands_->ConnectMenus();
    hotKeys_ = options_.HotKeys ? options_.HotKeys : MakeHotKeyService();
    hotKey_ = std::make_unique<TmoxHotKey>(*hotKeys_, QStringLiteral("Tickwell"));
    privacyKey_ = std::make_unique<TmoxHotKey>(*hotKeys_, QStringLiteral("TickwellPrivacy"));
    hotKeys_->SetHandler([this](uint32_t id) {
        if (hotKey_ && id != 0 && id == hotKey_->Atom())
            TrayIconClick();
        else if (privacyKey_ && id != 0 && id == privacyKey_->Atom())
            commands_->SetPrivacy(!settings_.Other.Privacy);
    });
    autoStart_ = MakeAutoStart(options_.AutostartFolder);
}

TCommandHooks TMainForm::CommandHooks() {
    TCommandHooks hooks;
    hooks.Hint = [this] { return hint_.get(); };
    hooks.HideWindow = [this] { HideWindow(); };
    hooks.ReloadAll = [this] { ReloadAll(); };
    hooks.LoadSettings = [this] { LoadSettings(); };
    hooks.ApplyLayout = [this] { ApplyLayout(); };
    hooks.PostRowsChanged = [this](int delta) { PostRowsChanged(delta); };
    hooks.ShowMessage = [this](const QString& text, const QString& caption,
                               QMessageBox::Icon icon) { ShowMessage(text, caption, icon); };
    hooks.Ask = [this](const QString& text, const QString& caption) { return Ask(text, caption); };
    hooks.Presenter = options_.ShowMessage;
    hooks.SendSms = options_.SendSms;
    return hooks;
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
    hub_->StartMinuteFix("ALL", "ALL");
    hub_->StartLookupCatalogue();
    // The installer is offered on the window's thread; the worker only
    // hands it over.
    hub_->StartUpdateCheck(
        settings_.Other.AutoCheckUpdate, settings_.Other.Ver, [this](const TUpdateOffer& offer) {
            QMetaObject::invokeMethod(
                this, [=, this] { OfferInstaller(offer); }, Qt::QueuedConnection);
        });
    hub_->StartIndexCatalogue();
}

void TMainForm::OfferInstaller(const TUpdateOffer& offer) {
    if (shutDown_)
        return;
    ShowMessage(QStringLiteral("新版本已经下载完成，点击确定按钮开始升级。"),
                QStringLiteral("自动升级"), QMessageBox::Information);
    if (StartInstaller(offer, UpdatePublicKey(settings_.Hosts.UpdateKey)))
        PostExitForUpdate();
}

void TMainForm::ReloadAll() {
    {
        // A refresh never sees the lists half rebuilt or without their
        // snapshot.
        std::lock_guard<std::recursive_mutex> lock(lists_->ListLock());
        const TLoadedLists loaded = LoadRecordLists(paths_.SettingsPath, *lists_, *calculator_);
        rows_->Reload(loaded.StockCount, loaded.Indexes.FixedIndexCount,
                      loaded.Indexes.ScrollIndexCount);
    }
    LoadSettings();
    ApplyLayout();
}

void TMainForm::LoadSettings() {
    settings_ = ::LoadSettings(paths_.SettingsPath, settings_);
    const TInterfaceSettings& ui = settings_.Interface;

    QGuiApplication::setApplicationDisplayName(ui.TrayIconHint);
    setWindowTitle(ui.TrayIconHint);
    grid_->SetAppearance(ui.FontName, settings_.ColorSet, ui.Transparent);
    if (hint_)
        hint_->ApplySettings(settings_);

    timer_.setInterval(settings_.TimerIntervalMs());
    timerDP_.setInterval(settings_.TimerDPIntervalMs());
    setWindowOpacity(ui.AlphaBlendValue / 255.0);
    placement_->SetClickThrough(ui.Transparent);
    alerts_->SetDelivery(settings_.Other.AlertType, ui.AlphaBlendValue, settings_.Push.Desktop);
    ApplyShellSettings();

    // The calculator keeps its address: others hold on to it.
    *calculator_ = *MakeCalcGain(settings_.ServiceFee);
    TServiceSetup setup = MakeServiceSetup(settings_, paths_);
    setup.PollAlways = setup.PollAlways || !options_.SessionPolling;
    hub_->SetSetup(std::move(setup));
    rows_->SetRefreshInterval(settings_.TimerIntervalMs());
}

void TMainForm::ApplyShellSettings() {
    const TSettings& s = settings_;
    if (tray_) {  // else made with these later
        tray_->SetHint(WithPushFailure(s.Interface.TrayIconHint));
        tray_->SetIconIndex(s.Interface.IconIndex);
    }
    if (autoStart_)
        autoStart_->SetAutoRun(s.Other.AutoRun, options_.ExecutablePath);
    for (auto [key, shortcut] : {std::pair{hotKey_.get(), s.Other.HotKey},
                                 std::pair{privacyKey_.get(), s.Other.PrivacyHotKey}}) {
        try {
            key->SetKey(shortcut);
        } catch (const std::exception& e) {
            // The window works on without a hot key.
            ShowMessage(QString::fromUtf8(e.what()), QStringLiteral("信息提示"),
                        QMessageBox::Critical);
        }
    }
    commands_->ApplyPrivacy();
    hideClock_->SetSpan(MakeHideSpan(s.Other.HideFrom, s.Other.HideTo, s.Other.HideDays));
}

TTrayIcon& TMainForm::MakeTray() {
    if (!tray_) {
        tray_ = std::make_unique<TTrayIcon>();
        connect(tray_.get(), &TTrayIcon::Clicked, this, &TMainForm::TrayIconClick);
        tray_->SetContextMenu(menus_->TrayMenu());
        tray_->SetHint(WithPushFailure(settings_.Interface.TrayIconHint));
        tray_->SetIconIndex(settings_.Interface.IconIndex);
    }
    return *tray_;
}

QString TMainForm::WithPushFailure(const QString& hint) const {
    const QString failure = pushDesk_ ? pushDesk_->Failure() : QString();
    if (failure.isEmpty())
        return hint;
    return hint.isEmpty() ? failure : hint + QLatin1Char('\n') + failure;
}

bool TMainForm::CanHide() const {
    if (options_.TrayAvailable ? options_.TrayAvailable() : TTrayIcon::Available())
        return true;
    return hotKey_ && hotKey_->Registered();
}

void TMainForm::ApplyLayout() {
    const QSize client = rows_->Layout(settings_.Interface, placement_->ScreenSize());
    setFixedSize(client);
    grid_->setGeometry(0, 0, client.width(), client.height());
}

void TMainForm::ApplyQuotes() {
    rows_->ApplyQuotes(*calculator_, [this](const TMainInfo& record, const TQuoteData& q) {
        alerts_->Test(record, q);
    });
    if (tray_) {
        tray_->SetHint(WithPushFailure(TrayHintWithSource(
            settings_.Interface.TrayIconHint, hub_->QuoteSourceName(), rows_->AllStale())));
        tray_->SetStale(rows_->AllStale());
    }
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
    hub_->Refresh().TimerTimer();
    if (tray_) {
        const QString state = hub_->MarketStateHint();
        const QString& hint = settings_.Interface.TrayIconHint;
        const QString text =
            WithPushFailure(state.isEmpty() ? hint : hint + QLatin1Char('\n') + state);
        if (tray_->Hint() != text)  // an unchanged tooltip is not sent again
            tray_->SetHint(text);
    }
    const QString calendarError = hub_->TakeCalendarError();
    if (!calendarError.isEmpty())
        ShowMessage(calendarError, QStringLiteral("提示信息"), QMessageBox::Information);

    // Out of session the timers that serve nothing sleep: the refresh
    // timer until something can be due (a minute at most), the rolling
    // line until the markets open.
    const int interval = settings_.TimerIntervalMs();
    const qint64 sleep = hub_->RefreshSleepMs(kClosedTickMs);
    const int next = sleep > interval ? static_cast<int>(sleep) : interval;
    if (timer_.isActive() && timer_.interval() != next)
        timer_.setInterval(next);
    if (!hub_->MarketsOpen())
        timerDP_.stop();
    else if (timer_.isActive() && !timerDP_.isActive())
        timerDP_.start();
}

void TMainForm::TimerDPTimer() {
    if (hub_->MarketsOpen())
        rows_->NextIndexLine();
}

void TMainForm::HideWindow() {
    placement_->Hide();
}

void TMainForm::TrayIconClick() {
    if (!alerts_->ReleaseHeld())
        placement_->Toggle();
}

void TMainForm::RowsChanged(int delta) {
    if (shutDown_)
        return;
    rows_->RowsChanged(delta);
    ApplyLayout();
    // A security of another market may be in session now.
    if (timer_.isActive())
        timer_.setInterval(settings_.TimerIntervalMs());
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

bool TMainForm::Ask(const QString& text, const QString& caption) {
    if (options_.AskQuestion)
        return options_.AskQuestion(text, caption);
    return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!shutDown_ && lists_) {
        placement_->SetClosing();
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
    placement_->StopTimers();
    if (hint_)
        hint_->CloseDetail();
    // Every worker is stopped and joined before the records it writes go.
    hub_->Shutdown();
    alerts_->CloseAll();
    std::optional<QPoint> position;
    if (settings_.Other.RememberPosition)
        position = pos();
    if (const auto failure = SaveState(paths_.SettingsPath, *lists_, true, position,
                                       settings_.Interface.TrayIconHint))
        ShowMessage(failure->Text, failure->Caption, QMessageBox::Critical);
    lists_->Clear();  // each series writes its file
}

// --- the grid's mouse and the window's events --------------------------------

void TMainForm::PointerMoved(const QPoint& local, const QPoint& global) {
    if (!hint_ || !settings_.Interface.ShowDetail)
        return;
    const THoverOutcome outcome =
        hint_->ShowDetailFor(grid_->RowAt(local.y()), rows_->HoverGrid(), global);
    if (outcome.PointerOnIndexLine)
        rows_->SetPointerOnIndexLine(*outcome.PointerOnIndexLine);
    if (outcome.Action == THoverOutcome::TAction::Closed)
        activateWindow();
}

void TMainForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placement_->Moved();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placement_->Resized();
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            HideWindow();
            return;
        case Qt::Key_Insert:
            commands_->ExecQuickAdd(QString());
            return;
        case Qt::Key_F4:
            // Where no window manager turns Alt+F4 into a close request.
            if (event->modifiers() == Qt::AltModifier) {
                close();
                return;
            }
            break;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Window managers raise the window they activate, which would bury the
    // detail popup under the row it describes.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        KeepDetailOnTop();
}

void TMainForm::KeepDetailOnTop() {
    if (hint_ && hint_->isVisible())
        hint_->raise();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != grid_)
        return QWidget::eventFilter(watched, event);
    const bool clickThrough = settings_.Interface.Transparent;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const bool handled = commands_->GridMousePress(*static_cast<QMouseEvent*>(event));
            // A click raises the window it lands on.
            KeepDetailOnTop();
            return handled;
        }
        case QEvent::MouseMove: {
            const auto* e = static_cast<QMouseEvent*>(event);
            const QPoint global = e->globalPosition().toPoint();
            if (placement_->DragTo(global, e->buttons() & Qt::LeftButton))
                return true;
            if (!clickThrough)
                PointerMoved(e->position().toPoint(), global);
            break;
        }
        case QEvent::MouseButtonRelease:
            if (placement_->EndDrag())
                return true;
            break;
        case QEvent::Enter:
            // In click-through mode the pointer is polled instead.
            if (!clickThrough)
                placement_->PointerEnteredGrid();
            break;
        case QEvent::Leave:
            if (!clickThrough)
                placement_->PointerLeftGrid();
            break;
        case QEvent::Paint:
            // The frame goes to the screen at the end of this pass.
            if (!firstFrameDone_)
                QTimer::singleShot(0, this, &TMainForm::AfterFirstFrame);
            placement_->GridPainted();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

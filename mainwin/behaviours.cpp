// The main window's behaviours: showing and hiding, docking at the screen
// edges, click-through, the grid's mouse and keys, the global hot key and
// the commands of both menus.
#include "detail/formhint.h"
#include "intraday/fixhqthread.h"
#include "intraday/realtimedata.h"
#include "mainwin/clickthrough.h"
#include "mainwin/gridcolumns.h"
#include "mainwin/mainform.h"
#include "mainwin/menus.h"
#include "mainwin/moxhotkey.h"
#include "mainwin/quotegrid.h"
#include "mainwin/trayicon.h"
#include "platform/autostart.h"
#include "platform/hotkeys.h"
#include "platform/platform.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "quote/refreshcycle.h"
#include "quote/serviceurl.h"
#include "store/recordstore.h"
#include "store/sqliteinifile.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QUrl>

#include <exception>
#include <mutex>

namespace {

// How long after showing the window again a window manager's own
// placement is undone.
constexpr int kRestoreWindowMs = 1000;

}  // namespace

// --- the shell: tray, menus, hot key, start at login -------------------------

void TMainForm::CreateShell() {
    menus_ = std::make_unique<TMainMenus>();
    ConnectMenus();

    hotKeys_->SetHandler([this](uint32_t id) {
        if (hotKey_ && id != 0 && id == hotKey_->Atom())
            TrayIconClick();
    });
    shellReady_ = true;
    ApplyShellSettings();
}

void TMainForm::ApplyShellSettings() {
    if (!shellReady_)
        return;
    const TSettings& s = settings_;
    if (tray_) {  // else made with these later
        tray_->SetHint(s.Interface.TrayIconHint);
        tray_->SetIconIndex(s.Interface.IconIndex);
    }
    SetAutoRun(s.Other.AutoRun);
    try {
        hotKey_->SetKey(s.Other.HotKey);
    } catch (const std::exception& e) {
        // The window works on without a hot key.
        ShowMessage(QString::fromUtf8(e.what()), QStringLiteral("信息提示"), QMessageBox::Critical);
    }
}

TTrayIcon& TMainForm::MakeTray() {
    if (!tray_) {
        tray_ = std::make_unique<TTrayIcon>();
        connect(tray_.get(), &TTrayIcon::Clicked, this, &TMainForm::TrayIconClick);
        tray_->SetContextMenu(menus_->TrayMenu());
        tray_->SetHint(settings_.Interface.TrayIconHint);
        tray_->SetIconIndex(settings_.Interface.IconIndex);
    }
    return *tray_;
}

void TMainForm::SetAutoRun(bool on) {
    if (autoStart_)
        autoStart_->SetAutoRun(on, options_.ExecutablePath);
}

bool TMainForm::CanHide() const {
    if (options_.TrayAvailable ? options_.TrayAvailable() : TTrayIcon::Available())
        return true;
    return hotKey_ && hotKey_->Registered();
}

// --- show and hide -----------------------------------------------------------

void TMainForm::HideWindow() {
    if (hint_)
        hint_->CloseDetail();
    if (!CanHide() && !closing_)
        return;
    activateWindow();
    HideForGood();
    windowHidden_ = true;
}

void TMainForm::TrayIconClick() {
    if (ReleaseHeldAlerts())
        return;
    if (windowHidden_) {
        ShowWindowAgain();
    } else {
        if (!CanHide())
            return;
        HideForGood();
    }
    windowHidden_ = !windowHidden_;
}

void TMainForm::HideForGood() {
    // A docked window slides nowhere while it is hidden.
    timerDock_.stop();
    dragging_ = false;
    hiddenAt_ = pos();
    lower();
    hide();
}

void TMainForm::ShowWindowAgain() {
    // A window hidden by hide() stands where it was; one docked away is
    // brought wholly onto the screen.
    const QPoint from = isVisible() ? pos() : hiddenAt_;
    const QPoint to = OnScreenPosition(from, size(), ScreenSize());
    PlaceWindow(to);
    SetDockedAway(false);
    if (!isVisible()) {
        // Some window managers place a window anew each time it is
        // mapped; for a moment their moves are taken back.
        restoreAt_ = to;
        restoreUntil_.setRemainingTime(kRestoreWindowMs);
        show();
    }
    raise();
    activateWindow();
    TrimMemory();
}

void TMainForm::PlaceWindow(const QPoint& pos) {
    placing_ = true;
    move(pos);
    placing_ = false;
    // The window system reports the move later; the grid must not paint
    // for the old place meanwhile.
    UpdateShownArea();
}

QSize TMainForm::ScreenSize() const {
    if (!options_.ScreenSize.isEmpty())
        return options_.ScreenSize;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(0, 0);
}

void TMainForm::ComputeDockEdges() {
    dockEdges_ = EdgesAt(pos(), size(), ScreenSize());
}

void TMainForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    UpdateShownArea();
    if (placing_)
        return;
    if (restoreAt_) {
        if (restoreUntil_.hasExpired()) {
            restoreAt_.reset();
        } else if (pos() != *restoreAt_) {
            const QPoint to = *restoreAt_;
            QMetaObject::invokeMethod(
                this, [this, to] { PlaceWindow(to); }, Qt::QueuedConnection);
            return;
        }
    }
    if (dockedAway_ && !stripDocking_ && pos() != awayAt_) {
        // The window manager keeps windows partly on the screen (openbox
        // leaves a tenth): from now on a docked window stays at its edges
        // and shrinks its shape to the strip instead.
        stripDocking_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                PlaceWindow(DockedOutPosition(pos(), size(), ScreenSize(), dockEdges_));
                UpdateShape();
            },
            Qt::QueuedConnection);
        return;
    }
    // A move by the window manager or the keyboard docks like a drag.
    if (!dragging_ && !dockedAway_ && isVisible())
        ComputeDockEdges();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateShownArea();
    // Only a new layout; showing the window delivers its size once more.
    if (size() == laidOutSize_)
        return;
    laidOutSize_ = size();
    timerDock_.stop();
    const QPoint inside = OnScreenPosition(pos(), size(), ScreenSize());
    if (inside != pos()) {
        PlaceWindow(inside);
        timerDock_.start();
    }
}

// --- docking -----------------------------------------------------------------

void TMainForm::GridMouseEnter() {
    if (hint_)
        hint_->ResetHoverRow();
    const QPoint out = DockedOutPosition(pos(), size(), ScreenSize(), dockEdges_);
    if (out != pos())
        PlaceWindow(out);
    SetDockedAway(false);
    windowHidden_ = false;
}

void TMainForm::SetDockedAway(bool away) {
    if (dockedAway_ == away)
        return;
    dockedAway_ = away;
    if (stripDocking_)
        UpdateShape();
    UpdateShownArea();
}

void TMainForm::UpdateShownArea() {
    // A window docked away, or held at its edge with only its strip
    // showing, need not repaint what cannot be seen; those rows are painted
    // when they come back.
    const QSize screen = ScreenSize();
    if (!grid_ || screen.isEmpty())
        return;
    QRect shown = QRect(-pos(), screen).intersected(rect());
    if (stripDocking_ && dockedAway_)
        shown &= DockStrip().boundingRect();
    grid_->SetShownArea(shown);
}

void TMainForm::GridMouseLeave() {
    if (hint_)
        hint_->CloseDetail();
    activateWindow();
    // Hiding the window under the pointer also ends up here: a hidden
    // window must not slide away once it is shown again.
    if (dockEdges_.Any() && isVisible())
        timerDock_.start();
    pointerOnIndexLine_ = false;
}

void TMainForm::TimerDockTimer() {
    // Not while the pointer is over the window or one of its menus is open.
    if (QRect(pos(), size()).contains(QCursor::pos()) || QApplication::activePopupWidget())
        return;
    if (stripDocking_) {
        // The window stays against its edges and shows only the strip.
        PlaceWindow(DockedOutPosition(pos(), size(), ScreenSize(), dockEdges_));
    } else {
        awayAt_ = DockedAwayPosition(pos(), size(), ScreenSize(), dockEdges_);
        PlaceWindow(awayAt_);
    }
    SetDockedAway(true);
    windowHidden_ = true;
    timerDock_.stop();
}

// The window's pixels along its docked edges: what stays on the screen of
// a window that slid away.
QRegion TMainForm::DockStrip() const {
    const int w = width();
    const int h = height();
    const int x = dockEdges_.Right ? w - kDockStrip : 0;
    const int y = dockEdges_.Bottom ? h - kDockStrip : 0;
    const bool side = dockEdges_.Left || dockEdges_.Right;
    const bool topOrBottom = dockEdges_.Top || dockEdges_.Bottom;
    if (side && topOrBottom)  // a corner keeps only its corner
        return QRegion(x, y, kDockStrip, kDockStrip);
    if (side)
        return QRegion(x, 0, kDockStrip, h);
    if (topOrBottom)
        return QRegion(0, y, w, kDockStrip);
    return {};
}

void TMainForm::TimerMouseTimer() {
    if (windowHidden_ && !isVisible()) {
        pointerInside_ = false;
        return;
    }
    const QPoint pointer = QCursor::pos();
    // A docked window that slid away answers only on its strip.
    const bool inside = stripDocking_ && dockedAway_ ? DockStrip().contains(pointer - pos())
                                                     : QRect(pos(), size()).contains(pointer);
    if (inside) {
        if (!pointerInside_) {
            GridMouseEnter();
            pointerInside_ = true;
        } else if (hint_ && settings_.Interface.ShowDetail) {
            PointerMoved(grid_->mapFromGlobal(pointer), pointer);
        }
    } else if (pointerInside_) {
        GridMouseLeave();
        pointerInside_ = false;
    }
}

// --- click-through -----------------------------------------------------------

void TMainForm::ApplyClickThrough() {
    if (!settings_.Interface.Transparent) {
        timerMouse_.stop();
        pointerInside_ = false;
    } else if (!timerMouse_.isActive()) {
        timerMouse_.start();
    }
    UpdateShape();
}

void TMainForm::UpdateShape() {
    maskPending_ = false;
    QRegion shape;
    if (stripDocking_ && dockedAway_) {
        shape = DockStrip();
    } else if (settings_.Interface.Transparent) {
        // Only what is not white shows and takes clicks.
        masking_ = true;
        shape = OpaqueRegion(grid_->grab().toImage(), grid_->size());
        masking_ = false;
        if (shape.isEmpty())
            shape = QRegion(0, 0, 1, 1);
    }
    if (shape.isEmpty())
        clearMask();
    else
        setMask(shape);
}

// --- mouse and keys ----------------------------------------------------------

void TMainForm::SelectRow(int row) {
    if (row <= 0 || row >= grid_->RowCount())
        return;
    selectedName_ = QString::fromStdString(grid_->CellText(row, kNameColumn));
    selectedCode_ = QString::fromStdString(grid_->CellText(row, kCodeColumn));
    selectedFullCode_.clear();
    const auto& stocks = lists_->StockRecords();
    const auto& indexes = lists_->IndexRecords();
    const TMainInfo* record = nullptr;
    if (row <= stockCount_) {
        if (row - 1 < static_cast<int>(stocks.size()))
            record = stocks[static_cast<size_t>(row - 1)].get();
        if (record)
            selectedFullCode_ =
                QString::fromStdString(record->Read([](const TQuoteData& q) { return q.CodeEx; }));
        return;
    }
    const int index = row == grid_->IndexLineRow() ? indexLinePos_ : row - stockCount_ - 1;
    if (index >= 0 && index < static_cast<int>(indexes.size()))
        selectedFullCode_ = QString::fromStdString(indexes[static_cast<size_t>(index)]->Code);
}

void TMainForm::PrepareGridMenu(int row) {
    // The menu's commands open modal windows; the popup would stay behind them.
    if (hint_)
        hint_->CloseDetail();
    SelectRow(row);
    const bool watchedRow =
        row >= 1 && row <= stockCount_ && row <= static_cast<int>(lists_->StockRecords().size());
    menus_->SetRow(selectedName_, watchedRow);
    UpdateMenuStates();
}

void TMainForm::UpdateMenuStates() {
    const TInterfaceSettings& ui = settings_.Interface;
    const TOtherSettings& other = settings_.Other;
    auto enable = [this](const char* item, bool on) { menus_->Item(item)->setEnabled(on); };
    menus_->Item("ItemShowRealTimeChart")->setChecked(ui.ShowRealTimeChart);
    menus_->Item("ItemShowBuySaleArea")->setChecked(ui.ShowBuySaleArea);
    menus_->Item("ItemShowEvenbreakArea")->setChecked(ui.ShowEvenbreakArea);
    menus_->Item("ItemShowDetail")->setChecked(ui.ShowDetail);
    enable("ItemAuthor", !other.AuthorMail.isEmpty());
    enable("ItemHomePage", !ServiceUrl(other.HomePage, QStringLiteral("/")).isEmpty());
    const bool pages = !ServiceUrl(other.HelpHost, QStringLiteral("/")).isEmpty();
    enable("ItemDocument", pages);
    enable("ItemQuestion", pages);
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
        if (row > 0)
            SetupSecurity(selectedCode_);
    } else {
        // The window follows the pointer, kept on the screen; moved by the
        // program rather than the window manager so that it can be held there.
        // The pointer's place in the window, taken from the event itself:
        // pos() may not yet know where the window manager last put us.
        dragging_ = true;
        dragOffset_ = grid_->mapTo(this, event.position().toPoint());
        activateWindow();
    }
    return true;
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            HideWindow();
            return;
        case Qt::Key_Insert:
            ExecQuickAdd(QString());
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

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != grid_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            return GridMousePress(*static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove: {
            const auto* e = static_cast<QMouseEvent*>(event);
            const QPoint global = e->globalPosition().toPoint();
            if (dragging_ && !(e->buttons() & Qt::LeftButton))
                dragging_ = false;  // the release went elsewhere
            if (dragging_) {
                TDockEdges edges;
                const QRect r =
                    ClampDragRect(QRect(global - dragOffset_, size()), ScreenSize(), edges);
                dockEdges_ = edges;
                PlaceWindow(r.topLeft());
                return true;
            }
            if (!settings_.Interface.Transparent && settings_.Interface.ShowDetail)
                PointerMoved(e->position().toPoint(), global);
            break;
        }
        case QEvent::MouseButtonRelease:
            if (dragging_) {
                dragging_ = false;
                return true;
            }
            break;
        case QEvent::Enter:
            // In click-through mode the pointer is polled instead.
            if (!settings_.Interface.Transparent)
                GridMouseEnter();
            break;
        case QEvent::Leave:
            if (!settings_.Interface.Transparent)
                GridMouseLeave();
            break;
        case QEvent::Paint:
            // The frame goes to the screen at the end of this pass.
            if (!firstFrameDone_)
                QTimer::singleShot(0, this, &TMainForm::AfterFirstFrame);
            // What shows through follows what the grid draws.
            if (settings_.Interface.Transparent && !masking_ && !maskPending_) {
                maskPending_ = true;
                QMetaObject::invokeMethod(
                    this, [this] { UpdateShape(); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// --- commands ----------------------------------------------------------------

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
    on("ItemMarket", [this] { ExecMarketDialog(); });
    on("ItemExchange", [this] { ItemExchangeClick(); });
    on("ItemFixHQ", [this] { ItemFixHQClick(); });
    on("ItemRefreshHQ", [this] { ItemFixHQClick(); });
    on("ItemLTGB", [this] { StartFloatShareUpdate(); });
    on("ItemExport", [this] { ItemExportClick(); });
    on("ItemAuthor",
       [this] { OpenMakerPage(QStringLiteral("mailto:") + settings_.Other.AuthorMail); });
    on("ItemHomePage",
       [this] { OpenMakerPage(ServiceUrl(settings_.Other.HomePage, QStringLiteral("/"))); });
    on("ItemDocument", [this] {
        OpenMakerPage(ServiceUrl(settings_.Other.HelpHost, QStringLiteral("/help.php")));
    });
    on("ItemQuestion",
       [this] { OpenMakerPage(ServiceUrl(settings_.Other.HelpHost, QStringLiteral("/qa.php"))); });
    on("ItemAbout", [this] { ExecAboutBox(); });
    on("ItemExit", [this] { close(); });
    on("H1", [this] { HideWindow(); });
    on("ItemShowDetail",
       [this] { settings_.Interface.ShowDetail = !settings_.Interface.ShowDetail; });
    on("ItemKLine", [this] { ItemKLineClick(); });
    on("ItemSetup", [this] { SetupSecurity(selectedCode_); });
    on("ItemQuickAdd", [this] { ExecQuickAdd(QString()); });
    on("ItemDelete", [this] { DeleteStock(selectedCode_, selectedName_); });
    on("ItemQuit", [this] { close(); });
    connect(menus_->TrayMenu(), &QMenu::aboutToShow, this, [this] { UpdateMenuStates(); });
}

void TMainForm::ItemStopClick() {
    if (timer_.isActive()) {
        timer_.stop();
        timerDP_.stop();
        menus_->SetStopped(true);
    } else {
        refresh_->ResetIdle();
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
        if (const auto failure =
                SaveState(paths_.SettingsPath, *lists_, false, std::nullopt, title_))
            ShowMessage(failure->Text, failure->Caption, QMessageBox::Critical);
        ReloadAll();
        if (!outcome.AddedCodes.isEmpty() || !outcome.AddedIndexCodes.isEmpty())
            StartMinuteFix(AddedStockFixCodes(outcome.AddedCodes),
                           AddedIndexFixCodes(outcome.AddedIndexCodes));
        StartFloatShareUpdate();
        indexLinePos_ = fixedIndexCount_ - 1;
    } else {
        LoadSettings();
        ApplyLayout();
    }
}

void TMainForm::SetupSecurity(const QString& code) {
    const TOptionsOutcome outcome = ExecOptionsDialog(code);
    if (!outcome.Accepted)
        return;
    if (outcome.StocksChanged)
        ReloadAll();
    else
        LoadSettings();
}

void TMainForm::ItemKLineClick() {
    if (selectedFullCode_.startsWith(QStringLiteral("hk"))) {
        ShowMessage(QStringLiteral("抱歉，港股暂不支持此功能！"), QStringLiteral("提示信息"),
                    QMessageBox::Information);
        return;
    }
    if (!selectedFullCode_.isEmpty())
        ExecPictureDialog(selectedFullCode_);
}

void TMainForm::ItemFixHQClick() {
    StartMinuteFix("ALL", "ALL");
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

bool TMainForm::Ask(const QString& text, const QString& caption) {
    if (options_.AskQuestion)
        return options_.AskQuestion(text, caption);
    return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void TMainForm::DeleteStock(const QString& code, const QString& name) {
    if (!Ask(DeleteQuestion(code, name), QStringLiteral("确认删除")))
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(lists_->ListLock());
        const int pos = lists_->FindStockByCode(code.toStdString());
        if (pos < 0)
            return;
        lists_->TakeStock(pos).reset();  // writes its series
    }
    PostRowsChanged(-1);
}

// The window's behaviours and commands on the offscreen platform: docking,
// showing and hiding, the hot key, start at login, export, delete and the
// two menus.

#include "../quote/processuntil.h"
#include "intraday/realtimedata.h"
#include "mainwin/clickthrough.h"
#include "mainwin/docking.h"
#include "mainwin/mainform.h"
#include "mainwin/menus.h"
#include "mainwin/moxhotkey.h"
#include "mainwin/placement.h"
#include "mainwin/quotegrid.h"
#include "mainwin/quoterows.h"
#include "mainwin/trayimages.h"
#include "platform/hotkeys.h"
#include "platform/platform.h"
#include "platform/xdgautostart.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "store/firstrun.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Hot keys that record what they were asked; a combination in `taken`
// belongs to another program.
class TFakeHotKeys final : public THotKeyService {
public:
    uint32_t FindOrAddAtom(const QString& name) override {
        if (noAtoms)
            return 0;
        lastAtomName = name;
        // One atom per name, the show/hide key's first.
        if (name == QStringLiteral("Tickwell"))
            return 0xC001;
        return 0xC100 + static_cast<uint32_t>(qHash(name) % 0x100);
    }
    void DeleteAtom(uint32_t atom) override { deleted.push_back(atom); }
    bool RegisterHotKey(uint32_t id, uint32_t modifiers, uint32_t key) override {
        if (taken)
            return false;
        registered[id] = {modifiers, key};
        return true;
    }
    void UnregisterHotKey(uint32_t id) override { registered.erase(id); }
    void SetHandler(std::function<void(uint32_t)> pressed) override {
        handler = std::move(pressed);
    }

    bool noAtoms = false;
    bool taken = false;
    QString lastAtomName;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> registered;  // id -> modifiers, key
    std::vector<uint32_t> deleted;
    std::function<void(uint32_t)> handler;
};

struct Shown {
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon;
};

// A program folder of its own with a settings store; the screen is
// 1600 x 900 whatever the platform says.
class BehaviourTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        paths_ = ResolveSettingsPaths(Exe(), tmp_.filePath(QStringLiteral("user")));
        PrepareFolders(paths_);
        PrepareSettingsStore(paths_);
        Write("Hosts", "Quote", "http://127.0.0.1:1");
    }

    QString Exe() const { return tmp_.filePath(QStringLiteral("tickwell")); }
    QString AutostartFolder() const { return tmp_.filePath(QStringLiteral("autostart")); }

    void Write(const char* section, const char* key, const QString& value,
               const char* table = "Option") {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(table));
        ini.WriteString(QString::fromUtf8(section), QString::fromUtf8(key), value);
    }
    void Write(const char* section, const char* key, const char* value,
               const char* table = "Option") {
        Write(section, key, QString::fromUtf8(value), table);
    }

    TMainForm& Open() {
        TMainFormOptions options;
        options.ExecutablePath = Exe();
        options.UserDataFolder = tmp_.filePath(QStringLiteral("user"));
        options.LockFolder = tmp_.path();
        options.StartWork = false;
        options.ShowMessage = [this](const QString& text, const QString& caption,
                                     QMessageBox::Icon icon) {
            shown_.push_back({text, caption, icon});
        };
        options.AskQuestion = [this](const QString& text, const QString& caption) {
            asked_.push_back({text, caption, QMessageBox::Question});
            return answer_;
        };
        options.TrayAvailable = [this] { return trayAvailable_; };
        options.HotKeys = hotKeys_;
        options.AutostartFolder = AutostartFolder();
        options.ScreenSize = kScreen;
        form_ = std::make_unique<TMainForm>(std::move(options));
        return *form_;
    }

    static constexpr QSize kScreen{1600, 900};
    QTemporaryDir tmp_;
    TSettingsPaths paths_;
    std::vector<Shown> shown_;
    std::vector<Shown> asked_;
    bool answer_ = true;
    bool trayAvailable_ = true;
    std::shared_ptr<TFakeHotKeys> hotKeys_ = std::make_shared<TFakeHotKeys>();
    std::unique_ptr<TMainForm> form_;
};

}  // namespace

// --- docking geometry --------------------------------------------------------

TEST(Docking, DragIsKeptOnTheScreenAndDocksAtEveryEdgeItTouches) {
    const QSize screen(1000, 700);
    const QSize w(300, 100);
    struct Case {
        QPoint Proposed;
        QPoint Kept;
        TDockEdges Edges;
        QPoint Away;  // after the pointer left
    };
    const Case cases[] = {
        {{200, 300}, {200, 300}, {}, {200, 300}},
        {{-50, 300}, {0, 300}, {true, false, false, false}, {3 - 300, 300}},
        {{200, -1}, {200, 0}, {false, true, false, false}, {200, 3 - 100}},
        {{750, 300}, {700, 300}, {false, false, true, false}, {997, 300}},
        {{200, 600}, {200, 600}, {false, false, false, true}, {200, 697}},
        {{0, 0}, {0, 0}, {true, true, false, false}, {-297, -97}},
        {{900, 650}, {700, 600}, {false, false, true, true}, {997, 697}},
        // Exactly flush docks; a pixel short does not.
        {{700, 300}, {700, 300}, {false, false, true, false}, {997, 300}},
        {{699, 599}, {699, 599}, {}, {699, 599}},
        {{1, 1}, {1, 1}, {}, {1, 1}},
        {{200, 600}, {200, 600}, {false, false, false, true}, {200, 697}},
    };
    for (const Case& c : cases) {
        TDockEdges edges;
        const QRect kept = ClampDragRect(QRect(c.Proposed, w), screen, edges);
        EXPECT_EQ(kept, QRect(c.Kept, w)) << c.Proposed.x() << "," << c.Proposed.y();
        EXPECT_EQ(edges, c.Edges) << c.Proposed.x() << "," << c.Proposed.y();
        EXPECT_EQ(EdgesAt(kept.topLeft(), w, screen), c.Edges);
        const QPoint away = DockedAwayPosition(kept.topLeft(), w, screen, edges);
        EXPECT_EQ(away, c.Away);
        // Three pixels stay on the screen, and the window comes back whole.
        const QRect visible = QRect(away, w).intersected(QRect(QPoint(), screen));
        if (edges.Left || edges.Right) {
            EXPECT_EQ(visible.width(), 3);
        }
        if (edges.Top || edges.Bottom) {
            EXPECT_EQ(visible.height(), 3);
        }
        EXPECT_EQ(DockedOutPosition(away, w, screen, edges), kept.topLeft());
    }
    EXPECT_EQ(OnScreenPosition({-297, 697}, w, screen), QPoint(0, 600));

    // A window as high as the screen stays at the top and docks there, or
    // at a side; never at the bottom, which would pull it off the top.
    const QSize tall(300, 700);
    TDockEdges edges;
    EXPECT_EQ(ClampDragRect(QRect({200, 50}, tall), screen, edges), QRect({200, 0}, tall));
    EXPECT_EQ(edges, (TDockEdges{false, true, false, false}));
    EXPECT_EQ(DockedAwayPosition({200, 0}, tall, screen, edges), QPoint(200, 3 - 700));
    EXPECT_EQ(ClampDragRect(QRect({900, 50}, tall), screen, edges), QRect({700, 0}, tall));
    EXPECT_EQ(edges, (TDockEdges{false, true, true, false}));
    EXPECT_EQ(EdgesAt({700, 0}, tall, screen), edges);
    // The same across: as wide as the screen, it docks left, and top or bottom.
    const QSize wide(1000, 100);
    EXPECT_EQ(ClampDragRect(QRect({-5, 650}, wide), screen, edges), QRect({0, 600}, wide));
    EXPECT_EQ(edges, (TDockEdges{true, false, false, true}));
    EXPECT_EQ(EdgesAt({0, 600}, wide, screen), edges);
    // Dropped anywhere, a full-width window goes against the left edge.
    EXPECT_EQ(ClampDragRect(QRect({50, 300}, wide), screen, edges), QRect({0, 300}, wide));
    EXPECT_EQ(edges, (TDockEdges{true, false, false, false}));
}

TEST(Docking, AStartDocksOnlyWhereTheWindowWasDocked) {
    const QSize screen(1000, 700);
    const QSize w(300, 100);
    struct Case {
        QPoint Stored;
        QPoint Start;
        bool Docked;
    };
    const Case cases[] = {
        {{400, 250}, {400, 250}, false},   // where it stood
        {{0, 600}, {0, 600}, true},        // flush: docked left and bottom
        {{700, 0}, {700, 0}, true},        // flush: docked right and top
        {{997, 697}, {700, 600}, true},    // slid away right and bottom
        {{-297, -97}, {0, 0}, true},       // slid away left and top
        {{1500, 300}, {699, 300}, false},  // from a wider screen: clear of the right edge
        {{400, 911}, {400, 599}, false},   // flush with a taller screen's bottom
        {{-40, -10}, {1, 1}, false},       // beyond the corner, not slid away
    };
    for (const Case& c : cases) {
        const QPoint start = StartPlace(c.Stored, w, screen);
        EXPECT_EQ(start, c.Start) << c.Stored.x() << "," << c.Stored.y();
        EXPECT_EQ(EdgesAt(start, w, screen).Any(), c.Docked) << c.Stored.x() << "," << c.Stored.y();
    }
    // A window as large as the screen starts at its top-left corner.
    EXPECT_EQ(StartPlace({50, 80}, QSize(1000, 700), screen), QPoint(0, 0));
}

TEST_F(BehaviourTest, DockedWindowSlidesAwayAndComesBackThroughThePointer) {
    Write("Position", "Left", "1597");  // slid away beyond the right edge
    Write("Position", "Top", "0");
    TMainForm& form = Open();
    // Back on the screen, docked right and top.
    const QPoint docked(kScreen.width() - form.width(), 0);
    EXPECT_EQ(form.pos(), docked);
    EXPECT_TRUE(form.Placement().DockEdges().Right && form.Placement().DockEdges().Top);
    EXPECT_TRUE(form.Placement().TimerDock().isActive());

    QCursor::setPos(10, 650);
    form.Placement().TimerDockTimer();
    EXPECT_EQ(form.pos(), QPoint(kScreen.width() - 3, 3 - form.height()));
    EXPECT_TRUE(form.Placement().Hidden());
    EXPECT_FALSE(form.Placement().TimerDock().isActive());

    form.Placement().PointerEnteredGrid();
    EXPECT_EQ(form.pos(), docked);
    EXPECT_FALSE(form.Placement().Hidden());
    form.Placement().PointerLeftGrid();
    EXPECT_TRUE(form.Placement().TimerDock().isActive());
    // The pointer over the window holds it.
    QCursor::setPos(form.geometry().center());
    form.Placement().TimerDockTimer();
    EXPECT_EQ(form.pos(), docked);
}

TEST_F(BehaviourTest, ListLongerThanTheScreenStopsAtItsEdgeAndPaintsOnlyWhatShows) {
    // 80 watched rows: 84 rows of 16 pixels would be 1345 high.
    {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.EraseSection(QStringLiteral("Stocks"));
        for (int i = 0; i < 80; ++i)
            ini.WriteString(QStringLiteral("Stocks"),
                            QStringLiteral("6%1%2")
                                .arg(i, 5, 10, QLatin1Char('0'))
                                .arg(i, 3, 10, QLatin1Char('0')),
                            QString());
    }
    Write("Position", "Left", "1597");  // slid away right
    Write("Position", "Top", "0");
    TMainForm& form = Open();
    TQuoteGrid& grid = form.Grid();
    ASSERT_EQ(grid.StockCount(), 80);
    EXPECT_GT(grid.ContentSize().height(), kScreen.height());
    EXPECT_EQ(form.height(), kScreen.height());
    EXPECT_EQ(grid.size(), form.size());
    const QPoint docked(kScreen.width() - form.width(), 0);
    EXPECT_EQ(form.pos(), docked);
    EXPECT_EQ(form.Placement().DockEdges(), (TDockEdges{false, true, true, false}));

    // Slid away up and right: the grid paints its bottom-left corner only
    // (what it does with that is the grid's own test), and all again when
    // the window comes back.
    EXPECT_EQ(grid.ShownArea(), grid.rect());
    QCursor::setPos(10, 650);
    form.Placement().TimerDockTimer();
    EXPECT_EQ(form.pos(), QPoint(kScreen.width() - 3, 3 - kScreen.height()));
    EXPECT_EQ(grid.ShownArea(), QRect(0, kScreen.height() - 3, 3, 3));
    form.Placement().PointerEnteredGrid();
    EXPECT_EQ(form.pos(), docked);
    EXPECT_EQ(grid.ShownArea(), grid.rect());
}

// --- show and hide -----------------------------------------------------------

TEST_F(BehaviourTest, HiddenWindowComesBackWhereItStood) {
    Write("Position", "Left", "400");
    Write("Position", "Top", "200");
    TMainForm& form = Open();
    form.HideWindow();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Placement().Hidden());
    form.TrayIconClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Placement().Hidden());
    EXPECT_EQ(form.pos(), QPoint(400, 200));
    form.TrayIconClick();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(BehaviourTest, WithoutTrayOrHotKeyTheWindowIsNeverHidden) {
    trayAvailable_ = false;
    Write("Other", "MiniStart", "1");
    TMainForm& form = Open();
    EXPECT_NE(form.Tray(), nullptr);  // made anyway, shown when a tray appears
    EXPECT_TRUE(form.isVisible());    // MiniStart would lose it
    form.HideWindow();
    form.TrayIconClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Placement().Hidden());

    // With a hot key registered there is a way back.
    Write("Other", "HotKey", QString::number(16384 + 32768 + 'Q'));
    form.LoadSettings();
    ASSERT_TRUE(form.HotKey().Registered());
    form.HideWindow();
    EXPECT_FALSE(form.isVisible());
    hotKeys_->handler(form.HotKey().Atom());
    EXPECT_TRUE(form.isVisible());
    hotKeys_->handler(0x1234);  // another program's key
    EXPECT_TRUE(form.isVisible());
}

// --- hot key -----------------------------------------------------------------

TEST_F(BehaviourTest, ThePrivacyKeyHasAnAtomOfItsOwnAndSwitchesPrivacy) {
    Write("Other", "HotKey", QString::number(16384 + 32768 + 'Q'));
    Write("Other", "PrivacyHotKey", QString::number(16384 + 32768 + 'P'));
    TMainForm& form = Open();
    ASSERT_TRUE(form.HotKey().Registered());
    ASSERT_TRUE(form.PrivacyHotKey().Registered());
    EXPECT_NE(form.PrivacyHotKey().Atom(), form.HotKey().Atom());
    EXPECT_EQ(hotKeys_->registered.size(), 2u);
    EXPECT_EQ(hotKeys_->registered[form.PrivacyHotKey().Atom()].second, uint32_t{'P'});

    const bool shown = form.isVisible();
    hotKeys_->handler(form.PrivacyHotKey().Atom());
    EXPECT_TRUE(form.Rows().Privacy());
    EXPECT_EQ(form.isVisible(), shown) << "the privacy key neither shows nor hides";
    hotKeys_->handler(form.PrivacyHotKey().Atom());
    EXPECT_FALSE(form.Rows().Privacy());
}

TEST(HotKey, ShortcutValueSplitsIntoKeyAndModifiers) {
    struct Case {
        int Shortcut;
        uint32_t Key;
        uint32_t Modifiers;
    };
    const Case cases[] = {
        {0x51 + 16384 + 32768, 0x51, THotKeyService::kAlt | THotKeyService::kCtrl},  // Ctrl+Alt+Q
        {0x70 + 8192, 0x70, THotKeyService::kShift},                                 // Shift+F1
        {0x41, 0x41, 0},
        {0x2D + 8192 + 16384 + 32768, 0x2D, 7},
    };
    for (const Case& c : cases) {
        TFakeHotKeys keys;
        TmoxHotKey hotKey(keys, QStringLiteral("Tickwell"));
        EXPECT_TRUE(keys.registered.empty());  // construction registers nothing
        hotKey.SetKey(c.Shortcut);
        EXPECT_EQ(SplitShortcut(c.Shortcut).VirtualKey, c.Key);
        ASSERT_EQ(keys.registered.size(), 1u) << c.Shortcut;
        EXPECT_EQ(keys.lastAtomName, QStringLiteral("Tickwell"));
        EXPECT_EQ(keys.registered.begin()->first, hotKey.Atom());
        EXPECT_EQ(keys.registered.begin()->second, std::make_pair(c.Modifiers, c.Key));
    }
    TFakeHotKeys keys;
    {
        TmoxHotKey hotKey(keys, QStringLiteral("Tickwell"));
        hotKey.SetKey(0x51 + 16384);
        hotKey.SetKey(0);  // none: the old one goes
        EXPECT_TRUE(keys.registered.empty());
        EXPECT_EQ(hotKey.Atom(), 0u);
        hotKey.SetKey(0x51 + 16384);
    }
    EXPECT_TRUE(keys.registered.empty());  // destruction unregisters
    EXPECT_EQ(keys.deleted.size(), 2u);
}

TEST(HotKey, FailuresRaiseTheTwoTexts) {
    TFakeHotKeys keys;
    TmoxHotKey hotKey(keys, QStringLiteral("Tickwell"));
    auto message = [&](int shortcut) {
        try {
            hotKey.SetKey(shortcut);
        } catch (const std::runtime_error& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    keys.taken = true;
    EXPECT_EQ(message(0x51 + 16384), QStringLiteral("注册热键失败，系统可能已经使用了此热键！"));
    EXPECT_FALSE(hotKey.Registered());
    keys.noAtoms = true;
    EXPECT_EQ(message(0x51 + 16384), QStringLiteral("GlobalAddAtom(Tickwell)调用失败！"));
}

TEST_F(BehaviourTest, TakenHotKeyIsReportedOnceAndTheWindowWorksOn) {
    hotKeys_->taken = true;
    Write("Other", "HotKey", "16465");
    TMainForm& form = Open();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].Text, QStringLiteral("注册热键失败，系统可能已经使用了此热键！"));
    EXPECT_EQ(shown_[0].Caption, QStringLiteral("信息提示"));
    EXPECT_EQ(shown_[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(form.isVisible());
    form.HideWindow();  // the tray still brings it back
    EXPECT_FALSE(form.isVisible());
}

// --- start at login ----------------------------------------------------------

TEST(AutoStart, EntryIsWrittenAndRemovedAndQuotesItsPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TXdgAutoStart autoStart(dir.filePath(QStringLiteral("autostart")));
    const QString exe = QStringLiteral("/opt/my apps/tick\"well$1");
    autoStart.SetAutoRun(true, exe);
    QFile entry(autoStart.EntryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    entry.close();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/my apps/tick\\\\\"well\\\\$1\"\n")))
        << text.toStdString();

    // Another copy of the program leaves this one's entry alone.
    autoStart.SetAutoRun(false, QStringLiteral("/tmp/other/tickwell"));
    EXPECT_TRUE(QFile::exists(autoStart.EntryPath()));
    autoStart.SetAutoRun(false, exe);
    EXPECT_FALSE(QFile::exists(autoStart.EntryPath()));
}

TEST_F(BehaviourTest, EverySettingsLoadWritesOrRemovesTheEntry) {
    Write("Other", "AutoRun", "1");
    TMainForm& form = Open();
    const QString entry = QDir(AutostartFolder()).filePath(QStringLiteral("tickwell.desktop"));
    EXPECT_TRUE(QFile::exists(entry));
    Write("Other", "AutoRun", "0");
    form.LoadSettings();
    EXPECT_FALSE(QFile::exists(entry));
}

// --- commands ----------------------------------------------------------------

TEST_F(BehaviourTest, ExportWritesEverySeriesAndSaysWhere) {
    TMainForm& form = Open();
    std::vector<QString> files;
    for (const auto* list : {&form.Records().StockRecords(), &form.Records().IndexRecords()}) {
        for (const auto& record : *list) {
            record->Series->AddPoint(10000, 100, 600, QDate::currentDate());
            files.push_back(record->Series->FilePath());
            QFile::remove(files.back());
        }
    }
    ASSERT_GE(files.size(), 6u);
    form.Commands().ItemExportClick();
    for (const QString& file : files)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].Text, QStringLiteral("分时数据导出成功，文件保存在") +
                                  QDir::toNativeSeparators(tmp_.path()) + QDir::separator() +
                                  QStringLiteral("Data目录中。"));
    EXPECT_EQ(shown_[0].Caption, QStringLiteral("提示信息"));
}

TEST_F(BehaviourTest, DeleteAsksThenRemovesTheRecordAndOneRow) {
    TMainForm& form = Open();
    const int rows = form.Grid().RowCount();
    answer_ = false;
    form.Commands().DeleteStock(QStringLiteral("000002"), QStringLiteral("万  科Ａ"));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].Text, QStringLiteral("确定要删除“万  科Ａ”吗？"));
    EXPECT_EQ(asked_[0].Caption, QStringLiteral("确认删除"));
    EXPECT_GE(form.Records().FindStockByCode("000002"), 0);

    answer_ = true;
    form.Commands().DeleteStock(QStringLiteral("999999"), QStringLiteral("无"));  // not watched
    form.Commands().DeleteStock(QStringLiteral("000002"), QStringLiteral("万  科Ａ"));
    EXPECT_EQ(form.Records().FindStockByCode("000002"), -1);
    ASSERT_TRUE(ProcessUntil([&] { return form.Grid().RowCount() == rows - 1; }));
    EXPECT_EQ(form.Rows().StockCount(), 3);
    EXPECT_EQ(form.Grid().CellText(1, 0), "000001");
    EXPECT_EQ(form.Grid().CellText(2, 0), "600000");
}

// Separators share their code: the one deleted is the row the menu was
// opened on, not the first of them.
TEST_F(BehaviourTest, DeletingASeparatorRemovesTheRowItWasAskedFor) {
    {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.EraseSection(QStringLiteral("Stocks"));
        const char* codes[] = {"000001", "------", "000002", "------", "600000"};
        for (int i = 0; i < 5; ++i)
            ini.WriteString(QStringLiteral("Stocks"),
                            QString::fromLatin1(codes[i]) +
                                QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')),
                            QString());
    }
    TMainForm& form = Open();
    answer_ = true;
    const TRowSelection second = form.Rows().Select(4);
    ASSERT_EQ(second.Code, QStringLiteral("------"));
    form.Commands().DeleteStock(second.Code, second.Name, second.Record);
    ASSERT_TRUE(ProcessUntil([&] { return form.Rows().StockCount() == 4; }));
    std::vector<std::string> codes;
    for (int row = 1; row <= 4; ++row)
        codes.push_back(form.Grid().CellText(row, kCodeColumn));
    EXPECT_EQ(codes, (std::vector<std::string>{"000001", "------", "000002", "600000"}));
}

// A separator row, or a stock whose name has not come yet, is not asked
// about as "“”".
TEST_F(BehaviourTest, DeleteNamesARowWithoutAName) {
    TMainForm& form = Open();
    answer_ = false;
    form.Commands().DeleteStock(QStringLiteral("------"), QString());
    form.Commands().DeleteStock(QStringLiteral("600036"), QStringLiteral(" "));
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[0].Text, QStringLiteral("确定要删除这个分隔栏吗？"));
    EXPECT_EQ(asked_[1].Text, QStringLiteral("确定要删除“600036”吗？"));
}

TEST_F(BehaviourTest, StopSwitchesBothTimersAndTheCaption) {
    TMainForm& form = Open();
    form.Timer().start();
    form.TimerDP().start();
    QAction* stop = form.Menus().Item("ItemStop");
    EXPECT_EQ(stop->text(), QStringLiteral("停止(&S)"));
    form.Commands().ItemStopClick();
    EXPECT_FALSE(form.Timer().isActive());
    EXPECT_FALSE(form.TimerDP().isActive());
    EXPECT_EQ(stop->text(), QStringLiteral("开始(&S)"));
    form.Commands().ItemStopClick();
    EXPECT_TRUE(form.Timer().isActive());
    EXPECT_TRUE(form.TimerDP().isActive());
    EXPECT_EQ(stop->text(), QStringLiteral("停止(&S)"));
}

TEST_F(BehaviourTest, KLineOfAHongKongRowIsRefused) {
    Write("Stocks", "00700004", "", "Stocks");
    TMainForm& form = Open();
    const int pos = form.Records().FindStockByCode("00700");
    ASSERT_GE(pos, 0);
    form.Records().Stock(pos)->Update([](TQuoteData& q) { q.CodeEx = "hk00700"; });
    form.Commands().SelectRow(pos + 1);
    EXPECT_EQ(form.Commands().Selection().FullCode, QStringLiteral("hk00700"));
    form.Commands().ItemKLineClick();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].Text, QStringLiteral("抱歉，港股暂不支持此功能！"));
    EXPECT_EQ(shown_[0].Caption, QStringLiteral("提示信息"));
    EXPECT_EQ(shown_[0].Icon, QMessageBox::Information);
}

// --- menus -------------------------------------------------------------------

TEST_F(BehaviourTest, MenuCaptionsAndStatesOnAStockRowAndAnIndexRow) {
    Write("Other", "HelpHost", "help.example.org");
    TMainForm& form = Open();
    const TMainMenus& menus = form.Menus();
    const std::pair<const char*, const char*> captions[] = {
        {"ItemStop", "停止(&S)"},
        {"ItemShowRealTimeChart", "显示分时图(&R)"},
        {"ItemShowBuySaleArea", "显示买五卖五区(&B)"},
        {"ItemShowEvenbreakArea", "显示收益区(&E)"},
        {"ItemOption", "系统管理(&M)"},
        {"ItemMarket", "市场总览(&S)"},
        {"ItemExchange", "交易软件(&J)"},
        {"ItemFixHQ", "刷新分时图(&F)"},
        {"ItemLTGB", "刷新换手率(&L)"},
        {"ItemExport", "导出分时数据(&P)"},
        {"ItemPrivacy", "隐私模式"},
        {"ItemAlertList", "警戒列表"},
        {"ItemQuickAlert", "设置警戒..."},
        {"ItemHelp", "帮助(&H)"},
        {"ItemAuthor", "联系作者(&E)"},
        {"ItemHomePage", "访问网站(&W)"},
        {"ItemDocument", "帮助文档(&H)"},
        {"ItemQuestion", "常见问题(&Q)"},
        {"ItemAbout", "关于(&A)..."},
        {"ItemExit", "退出(&X)"},
        {"H1", "隐藏(&H)\u3000\u3000\u3000\u3000\u3000\u3000中键"},
        {"ItemShowDetail", "显示分时图(&S)\u3000\u3000\u3000Shift+左键"},
        {"ItemKLine", "查看K线图(&D)\u3000\u3000\u3000 Ctrl+左键"},
        {"ItemQuickAdd", "快速添加股票(&F)\u3000\u3000\u3000Insert"},
        {"ItemRefreshHQ", "刷新分时图(&R)"},
        {"ItemQuickOption", "系统管理(&O)"},
        {"ItemQuit", "退出(&X)\u3000\u3000\u3000\u3000\u3000\u3000\u3000Alt+F4"},
    };
    for (const auto& [name, caption] : captions) {
        const QAction* item = menus.Item(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->text(), QString::fromUtf8(caption)) << name;
    }

    form.Commands().PrepareGridMenu(3);  // 600000
    EXPECT_EQ(form.Commands().Selection().Code, QStringLiteral("600000"));
    // No window manager here says it leaves Alt+click to the window.
    EXPECT_EQ(menus.Item("ItemSetup")->text(), QStringLiteral("设置浦发银行(&M)"));
    EXPECT_EQ(menus.Item("ItemDelete")->text(), QStringLiteral("删除浦发银行(&E)"));
    EXPECT_TRUE(menus.Item("ItemSetup")->isEnabled());
    EXPECT_TRUE(menus.Item("ItemDelete")->isEnabled());
    EXPECT_TRUE(menus.Item("ItemQuickAlert")->isEnabled());
    EXPECT_TRUE(menus.Item("ItemShowDetail")->isChecked());
    // The maker's pages follow their settings.
    EXPECT_TRUE(menus.Item("ItemKLine")->isEnabled());
    EXPECT_TRUE(menus.Item("ItemQuickAdd")->isEnabled());
    EXPECT_TRUE(menus.Item("ItemRefreshHQ")->isEnabled());
    EXPECT_TRUE(menus.Item("H1")->isEnabled());
    EXPECT_FALSE(menus.Item("ItemAuthor")->isEnabled());
    EXPECT_FALSE(menus.Item("ItemHomePage")->isEnabled());
    EXPECT_TRUE(menus.Item("ItemDocument")->isEnabled());
    EXPECT_TRUE(menus.Item("ItemQuestion")->isEnabled());

    const int indexRow = form.Rows().StockCount() + 1;  // 上证指数
    form.Commands().PrepareGridMenu(indexRow);
    EXPECT_EQ(form.Commands().Selection().FullCode, QStringLiteral("sh000001"));
    EXPECT_EQ(menus.Item("ItemSetup")->text(), QStringLiteral("设置上证指数(&M)"));
    EXPECT_FALSE(menus.Item("ItemSetup")->isEnabled());
    EXPECT_FALSE(menus.Item("ItemDelete")->isEnabled());
    EXPECT_FALSE(menus.Item("ItemQuickAlert")->isEnabled()) << "indices carry no alerts";
}

// Openbox and most X11 window managers move windows by Alt+drag: there the
// menu does not send the user to Alt+click.
TEST(Menus, TheSetUpEntryNamesAltClickOnlyWhereItReachesTheWindow) {
    const std::pair<const char*, bool> managers[] = {
        {"Openbox", false}, {"Xfwm4", false},      {"KWin", false},
        {"", false},        {"GNOME Shell", true}, {"Mutter (Muffin)", true},
    };
    for (const auto& [name, reaches] : managers)
        EXPECT_EQ(AltClickReachesWindows(QString::fromUtf8(name)), reaches) << name;

    TMainMenus with(true);
    with.SetRow(QStringLiteral("浦发银行"), true);
    EXPECT_EQ(with.Item("ItemSetup")->text(),
              QStringLiteral("设置浦发银行(&M)\u3000\u3000Alt+左键"));
    TMainMenus without(false);
    EXPECT_EQ(without.Item("ItemSetup")->text(), QStringLiteral("设置该股信息(&M)"));
}

// Alt+left opens the set-up of the row's watched security; an index row
// has none, and its code cell (000001 for sh000001) must not pick the
// watched 000001 instead.
TEST_F(BehaviourTest, AltClickSetsUpWatchedRowsOnly) {
    TMainForm& form = Open();
    std::vector<QString> opened;
    QTimer watcher;  // answers each set-up dialog as it opens
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened.push_back(form.Commands().Selection().Code);
            dialog->reject();
        }
    });
    watcher.start(10);
    auto altClick = [&](int row) {
        const QPoint at(5, form.Grid().CellRect(row, 0).center().y());
        QMouseEvent press(QEvent::MouseButtonPress, at, form.Grid().mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::AltModifier);
        QCoreApplication::sendEvent(&form.Grid(), &press);
    };
    ASSERT_EQ(form.Grid().CellText(1, 0), "000001");
    const int indexRow = form.Rows().StockCount() + 1;  // 上证指数, code cell 000001
    ASSERT_EQ(form.Grid().CellText(indexRow, 0), "000001");
    altClick(indexRow);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.empty());
    altClick(1);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("000001")});
}

TEST_F(BehaviourTest, AreaSwitchesOfTheTrayMenuAreSaved) {
    TMainForm& form = Open();
    QAction* chart = form.Menus().Item("ItemShowRealTimeChart");
    emit form.Menus().TrayMenu()->aboutToShow();
    EXPECT_TRUE(chart->isChecked());
    chart->trigger();
    EXPECT_FALSE(form.Settings().Interface.ShowRealTimeChart);
    TSQLiteIniFile ini(paths_.SettingsPath);
    ini.SetOptionName(QStringLiteral("Option"));
    EXPECT_FALSE(
        ini.ReadBool(QStringLiteral("Interface"), QStringLiteral("ShowRealTimeChart"), true));
}

// --- tray icon and click-through ---------------------------------------------

TEST(TrayImages, ThirteenChoicesTheLastEmpty) {
    EXPECT_EQ(TrayIconChoiceName(0), QStringLiteral("Tickwell"));
    EXPECT_EQ(TrayIconChoiceName(2), QStringLiteral("Windows正在更新……"));
    EXPECT_EQ(TrayIconChoiceName(12), QStringLiteral("不显示图标"));
    EXPECT_TRUE(TrayIconChoiceName(13).isEmpty());
    auto opaquePixels = [](const QIcon& icon) {
        const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(image.pixel(x, y)) > 0;
        return n;
    };
    for (int i = 0; i < kTrayIconNone; ++i)
        EXPECT_GT(opaquePixels(DrawnTrayIcon(i)), 20) << i;
    EXPECT_EQ(opaquePixels(TrayIconChoice(kTrayIconNone)), 0);
}

TEST(ClickThrough, OnlyWhatIsNotWhiteRemains) {
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(QRect(2, 3, 4, 2), Qt::black);
    p.fillRect(QRect(15, 0, 1, 10), QColor(0x80, 0x80, 0x80));
    p.end();
    const QRegion drawn = QRegion(2, 3, 4, 2) + QRegion(15, 0, 1, 10);
    EXPECT_TRUE((OpaqueRegion(image, image.size()) ^ drawn).isEmpty());
    // An image of twice the pixels describes the same window.
    EXPECT_TRUE((OpaqueRegion(image.scaled(40, 20), image.size()) ^ drawn).isEmpty());
}

TEST_F(BehaviourTest, TransparentModeShapesTheWindowAndPollsThePointer) {
    Write("Interface", "Transparent", "1");
    TMainForm& form = Open();
    EXPECT_TRUE(form.Placement().TimerMouse().isActive());
    const QRegion shape = form.mask();
    EXPECT_FALSE(shape.isEmpty());
    EXPECT_FALSE((QRegion(QRect(QPoint(), form.size())) - shape).isEmpty());
    // The pointer over the window brings it out like the grid's enter event.
    QCursor::setPos(form.geometry().center());
    form.Placement().TimerMouseTimer();
    EXPECT_FALSE(form.Placement().Hidden());

    Write("Interface", "Transparent", "0");
    form.LoadSettings();
    EXPECT_FALSE(form.Placement().TimerMouse().isActive());
    EXPECT_TRUE(form.mask().isEmpty());
}

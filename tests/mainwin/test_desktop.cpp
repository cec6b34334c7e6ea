// The real program on an X desktop with a window manager (openbox) and a
// notification area (trayer), driven as a user would with xdotool: dock
// the window at the right edge, let it slide away and come back, hide it
// and show it again through the tray icon, where it stood.

#include "store/firstrun.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"
#include "tests/support/childprocess.h"
#include "tests/support/xvfb.h"

#include <QFile>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kScreenWidth = 1280;

class TDesktop {
public:
    TDesktop(const QTemporaryDir& dir, std::string display)
        : dir_(dir),
          display_(std::move(display)),
          log_(dir.filePath(QStringLiteral("children.log")).toStdString()) {}

    std::vector<std::string> Env() const { return {"DISPLAY=" + display_}; }
    const std::string& Log() const { return log_; }

    // A tool's output; empty when it failed.
    QString Run(const std::string& tool, const std::vector<std::string>& args) {
        const QString out = dir_.filePath(QStringLiteral("tool.out"));
        QFile::remove(out);
        TChildProcess child("/usr/bin/" + tool, args, Env(), out.toStdString());
        if (child.Wait(10000) != 0)
            return {};
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool Do(const std::vector<std::string>& xdotoolArgs) {
        TChildProcess child("/usr/bin/xdotool", xdotoolArgs, Env(), log_);
        return child.Wait(10000) == 0;
    }

    // Visible windows named exactly `name`.
    QStringList Windows(const char* name) {
        return Run("xdotool", {"search", "--onlyvisible", "--name", name})
            .split(u'\n', Qt::SkipEmptyParts);
    }
    QRect Geometry(const QString& window) {
        const QString text = Run("xdotool", {"getwindowgeometry", "--shell", window.toStdString()});
        auto value = [&](const char* key) {
            const auto m =
                QRegularExpression(QString::fromLatin1(key) + QStringLiteral("=(-?\\d+)"))
                    .match(text);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
    }
    // Managed windows from the bottom of the stack to the top, as decimal
    // ids like xdotool's.
    QStringList Stacking() {
        const QString text = Run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        QStringList ids;
        static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
        for (auto m = hex.globalMatch(text); m.hasNext();)
            ids << QString::number(m.next().captured(0).toULongLong(nullptr, 16));
        return ids;
    }
    // The width of the window's shape; -1 when it has none (all of it shows).
    int ShapeWidth(const QString& window) {
        const QString text = Run("xwininfo", {"-shape", "-id", window.toStdString()});
        const auto m =
            QRegularExpression(QStringLiteral("Window shape extents:\\s+(\\d+)x")).match(text);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

private:
    const QTemporaryDir& dir_;
    std::string display_;
    std::string log_;
};

std::string Str(int v) {
    return std::to_string(v);
}

std::string RectText(const QRect& r) {
    return Str(r.x()) + "," + Str(r.y()) + " " + Str(r.width()) + "x" + Str(r.height());
}

// Tickwell on a 1280-wide openbox desktop with trayer, its window placed at
// (100, 300) and Ctrl+Alt+Q as its hot key; quotes from `quoteHost`.
class TickwellDesktop : public ::testing::Test {
protected:
    void Start(const QString& quoteHost) {
        for (const char* tool :
             {"/usr/bin/openbox", "/usr/bin/trayer", "/usr/bin/xdotool", "/usr/bin/xwininfo"})
            if (!QFile::exists(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(dir_.isValid());
        program_ = dir_.filePath(QStringLiteral("tickwell"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TICKWELL_PROGRAM_EXE), program_));
        {
            const TSettingsPaths paths =
                ResolveSettingsPaths(program_, dir_.filePath(QStringLiteral("u")));
            PrepareFolders(paths);
            PrepareSettingsStore(paths);
            TSQLiteIniFile store(paths.SettingsPath);
            store.SetOptionName(QStringLiteral("Option"));
            store.WriteString(QStringLiteral("Hosts"), QStringLiteral("Quote"), quoteHost);
            store.WriteInteger(QStringLiteral("Position"), QStringLiteral("Left"), 100);
            store.WriteInteger(QStringLiteral("Position"), QStringLiteral("Top"), 300);
            store.WriteInteger(QStringLiteral("Other"), QStringLiteral("HotKey"),
                               16384 + 32768 + 'Q');  // Ctrl+Alt+Q
        }

        x_.emplace(dir_.filePath(QStringLiteral("x.log")).toStdString());
        ASSERT_FALSE(x_->Display().empty()) << "Xvfb did not start";
        desk_.emplace(dir_, x_->Display());
        TDesktop& desk = *desk_;
        wm_.emplace("/usr/bin/openbox", std::vector<std::string>{"--sm-disable"}, desk.Env(),
                    desk.Log());
        // A panel mapped while the window manager takes the screen over can
        // stay unmapped: the tray starts once the manager is up.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return desk.Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})
                    .contains(QStringLiteral("window id"));
            },
            30000))
            << "no window manager: " << ChildrenLog();
        tray_.emplace("/usr/bin/trayer",
                      std::vector<std::string>{"--edge", "bottom", "--align", "right",
                                               "--widthtype", "request", "--height", "24",
                                               "--SetDockType", "true", "--transparent", "false"},
                      desk.Env(), desk.Log());
        ASSERT_TRUE(WaitUntil([&] { return !desk.Windows("^panel$").isEmpty(); }, 30000))
            << "no tray: " << ChildrenLog();

        const std::string runtime = dir_.filePath(QStringLiteral("runtime")).toStdString();
        ::mkdir(runtime.c_str(), 0700);
        env_ = desk.Env();
        env_.push_back("QT_QPA_PLATFORM=xcb");
        env_.push_back("XDG_RUNTIME_DIR=" + runtime);
        tickwell_.emplace(program_.toStdString(), std::vector<std::string>{}, env_, desk.Log());

        // Ours is the only icon in the tray.
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const QString& w : desk.Windows("^Tickwell$"))
                    if (desk.Geometry(w).width() > 100)
                        window_ = w;
                const QStringList panels = desk.Windows("^panel$");
                panel_ = panels.isEmpty() ? QString() : panels.front();
                return !window_.isEmpty() && !panel_.isEmpty() && desk.Geometry(panel_).width() > 1;
            },
            30000))
            << "window or tray icon missing";
    }
    void TearDown() override {
        if (tickwell_) {
            EXPECT_EQ(tickwell_->Stop(SIGTERM, 15000), 0);
        }
        if (tray_)
            tray_->Stop(SIGTERM, 5000);
        if (wm_)
            wm_->Stop(SIGTERM, 5000);
    }

    std::string ChildrenLog() const {
        QFile file(QString::fromStdString(desk_->Log()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    QTemporaryDir dir_;
    QString program_;
    std::optional<TXvfb> x_;
    std::optional<TDesktop> desk_;
    std::optional<TChildProcess> wm_;
    std::optional<TChildProcess> tray_;
    std::optional<TChildProcess> tickwell_;
    std::vector<std::string> env_;
    QString window_;
    QString panel_;
};

}  // namespace

TEST_F(TickwellDesktop, DocksHidesAndComesBackThroughTheTray) {
    // No quotes needed: a closed loopback port.
    Start(QStringLiteral("http://127.0.0.1:1"));
    if (HasFatalFailure() || IsSkipped())
        return;
    TDesktop& desk = *desk_;
    const QString window = window_;
    const QString panel = panel_;
    QRect start = desk.Geometry(window);
    EXPECT_EQ(start.topLeft(), QPoint(100, 300));

    // Dragged far past the right edge, it stops against it.
    const QPoint grip = start.topLeft() + QPoint(40, 30);
    ASSERT_TRUE(desk.Do({"mousemove", Str(grip.x()), Str(grip.y()), "mousedown", "1"}));
    ASSERT_TRUE(desk.Do({"mousemove", Str(grip.x() + 200), Str(grip.y()), "mousemove",
                         Str(grip.x() + 1200), Str(grip.y() - 100)}));
    ASSERT_TRUE(desk.Do({"mouseup", "1"}));
    ASSERT_TRUE(WaitUntil([&] {
        const QRect g = desk.Geometry(window);
        return g.right() + 1 == kScreenWidth && g.top() == 200;
    })) << "not docked: "
        << RectText(desk.Geometry(window));
    const QRect docked = desk.Geometry(window);

    // The pointer leaves: the window slides away and leaves a 3-pixel strip,
    // pushed off the edge or (where the window manager keeps windows on the
    // screen) shaped down to it.
    ASSERT_TRUE(desk.Do({"mousemove", "300", "900"}));
    EXPECT_TRUE(WaitUntil([&] {
        const QRect g = desk.Geometry(window);
        return g.left() == kScreenWidth - 3 ||
               (g.right() + 1 == kScreenWidth && desk.ShapeWidth(window) == 3);
    })) << "did not slide away";

    // Over the strip it comes back whole.
    ASSERT_TRUE(desk.Do({"mousemove", Str(kScreenWidth - 2), Str(docked.top() + 20)}));
    EXPECT_TRUE(WaitUntil([&] {
        return desk.Geometry(window) == docked && desk.ShapeWidth(window) == -1;
    })) << "did not come back";

    // The middle button hides it; the tray icon shows it where it stood.
    ASSERT_TRUE(
        desk.Do({"mousemove", Str(docked.left() + 300), Str(docked.top() + 30), "click", "2"}));
    EXPECT_TRUE(WaitUntil([&] { return desk.Windows("^Tickwell$").size() < 2; })) << "not hidden";
    const QRect i = desk.Geometry(panel);
    ASSERT_TRUE(desk.Do({"mousemove", Str(i.center().x()), Str(i.center().y()), "click", "1"}));
    EXPECT_TRUE(WaitUntil([&] { return desk.Windows("^Tickwell$").contains(window); }))
        << "not shown again";
    EXPECT_TRUE(WaitUntil([&] { return desk.Geometry(window).topLeft() == docked.topLeft(); }))
        << "shown elsewhere";
    // And it stays out until the pointer has been on it and left.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(desk.Geometry(window), docked);
    EXPECT_EQ(desk.ShapeWidth(window), -1);

    // The hot key hides and shows it from anywhere.
    ASSERT_TRUE(desk.Do({"mousemove", "300", "900", "key", "ctrl+alt+q"}));
    EXPECT_TRUE(WaitUntil([&] { return !desk.Windows("^Tickwell$").contains(window); }))
        << "the hot key did not hide it";
    ASSERT_TRUE(desk.Do({"key", "ctrl+alt+q"}));
    EXPECT_TRUE(WaitUntil([&] { return desk.Windows("^Tickwell$").contains(window); }))
        << "the hot key did not show it";

    // A second copy finds the key taken and says so.
    TChildProcess second(program_.toStdString(), {}, env_, desk.Log());
    EXPECT_TRUE(WaitUntil([&] { return !desk.Windows("^信息提示$").isEmpty(); }))
        << "no message about the taken key";
    second.Stop(SIGKILL, 5000);
}

// Hovering a row shows its detail popup; a plain click on the row activates
// the window, and the window manager raises it: the popup must stay above.
TEST_F(TickwellDesktop, TheDetailPopupStaysAboveTheGridAfterAClickOnItsRow) {
    Start(QStringLiteral("http://127.0.0.1:1"));
    if (HasFatalFailure() || IsSkipped())
        return;
    TDesktop& desk = *desk_;
    const QRect g = desk.Geometry(window_);
    // The first watched row, below the title row.
    const QPoint row = g.topLeft() + QPoint(60, 1 + 15 + 1 + 7);
    ASSERT_TRUE(desk.Do(
        {"mousemove", Str(row.x() - 5), Str(row.y()), "mousemove", Str(row.x()), Str(row.y())}));
    QString popup;
    ASSERT_TRUE(WaitUntil([&] {
        const QStringList popups = desk.Windows("^详细信息$");
        popup = popups.isEmpty() ? QString() : popups.front();
        return !popup.isEmpty();
    })) << "no popup";

    ASSERT_TRUE(desk.Do({"click", "1"}));
    // Above now, and still a moment later, once the window manager is done.
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const QStringList order = desk.Stacking();
        const qsizetype below = order.indexOf(window_);
        const qsizetype above = order.indexOf(popup);
        ASSERT_GE(below, 0);
        ASSERT_GE(above, 0) << "the popup closed";
        EXPECT_GT(above, below) << "the popup went under the grid";
    }
}

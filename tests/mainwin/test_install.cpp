// The installed program, as a user gets it from `cmake --install` or the
// package: its files where desktops look for them, valid launcher and
// metadata, and a run from a prefix it cannot write to that keeps
// everything in the user's data folder.

#include "quote/defines.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"
#include "tests/support/childprocess.h"
#include "tests/support/marketprocess.h"
#include "tests/support/xvfb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uid_t kNobody = 65534;

QString ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs a tool to its end; its output goes to the log.
int RunTool(const std::string& program, const std::vector<std::string>& args,
            const std::string& log, int timeoutMs = 60000) {
    TChildProcess child(program, args, {}, log);
    return child.Started() ? child.Wait(timeoutMs) : -1;
}

void SetWritable(const QString& root, bool writable) {
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList paths{root};
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths) {
        QFile::Permissions p = QFileInfo(path).permissions();
        const QFile::Permissions write =
            QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
        QFile::setPermissions(path,
                              writable ? p | QFile::WriteOwner | QFile::WriteUser : p & ~write);
    }
}

// The program's windows as (title, WM_CLASS class) pairs, from xwininfo.
std::vector<std::pair<QString, QString>> WindowClasses(const std::string& display,
                                                       const QString& scratch) {
    const std::string out = scratch.toStdString();
    QFile::remove(scratch);
    RunTool("/usr/bin/xwininfo", {"-display", display, "-root", "-tree"}, out, 10000);
    // 0x200006 "Tickwell": ("tickwell" "Tickwell")  1042x113+119+343  +119+343
    static const QRegularExpression line(
        QStringLiteral("\"([^\"]*)\": \\(\"([^\"]*)\" \"([^\"]*)\"\\)"));
    std::vector<std::pair<QString, QString>> windows;
    for (auto m = line.globalMatch(ReadFile(scratch)); m.hasNext();) {
        const auto match = m.next();
        windows.emplace_back(match.captured(1), match.captured(3));
    }
    return windows;
}

// The sanitizer build names its leak suppressions by a path in the
// checkout, which the user the program runs as may not be able to enter
// (a clone in root's home, or any folder of mode 0700). A copy beside the
// test's files, which that user can read, takes its place.
std::vector<std::string> ReadableSanitizerOptions(const QString& folder) {
    std::vector<std::string> env;
    static const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
    for (const char* name : {"LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        QString options = qEnvironmentVariable(name);
        const QRegularExpressionMatch m = suppressions.match(options);
        if (!m.hasMatch())
            continue;
        const QString copy = folder + u'/' + QString::fromLatin1(name).toLower() + u".supp";
        QFile::remove(copy);
        if (!QFile::copy(m.captured(1), copy))
            continue;
        QFile::setPermissions(
            copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        options.replace(m.capturedStart(1), m.capturedLength(1), copy);
        env.push_back(std::string(name) + '=' + options.toStdString());
    }
    return env;
}

class InstalledTickwell : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Others (the user the program runs as, below) must reach the files.
        ::chmod(dir_.path().toLocal8Bit().constData(), 0755);
        prefix_ = dir_.filePath(QStringLiteral("prefix"));
        log_ = dir_.filePath(QStringLiteral("children.log")).toStdString();
        ASSERT_EQ(
            RunTool(TICKWELL_CMAKE,
                    {"--install", TICKWELL_BINARY_DIR, "--prefix", prefix_.toStdString()}, log_),
            0)
            << ReadFile(QString::fromStdString(log_)).toStdString();
    }
    void TearDown() override { SetWritable(prefix_, true); }

    QString Installed(const QString& relative) const { return prefix_ + u'/' + relative; }
    QString Launcher() const {
        return Installed(QStringLiteral("share/applications/") +
                         QString::fromLatin1(kDesktopFileId) + QStringLiteral(".desktop"));
    }
    QString Metainfo() const {
        return Installed(QStringLiteral("share/metainfo/") + QString::fromLatin1(kDesktopFileId) +
                         QStringLiteral(".metainfo.xml"));
    }
    // The program and the tools it needs run as an ordinary user: root
    // writes to read-only folders.
    std::pair<std::string, std::vector<std::string>> AsUser(
        const std::string& program, const std::vector<std::string>& args) const {
        if (::geteuid() != 0)
            return {program, args};
        const std::string nobody = std::to_string(kNobody);
        std::vector<std::string> wrapped{"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups",
                                         program};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return {"/usr/bin/setpriv", wrapped};
    }

    QTemporaryDir dir_;
    QString prefix_;
    std::string log_;
};

TEST_F(InstalledTickwell, PutsEveryFileWhereDesktopsLookAndTheyValidate) {
    std::vector<QString> files{QStringLiteral("bin/tickwell"),
                               QStringLiteral("share/icons/hicolor/scalable/apps/tickwell.svg")};
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        files.push_back(QStringLiteral("share/icons/hicolor/%1x%1/apps/tickwell.png").arg(size));
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo(Installed(file)).isFile()) << file.toStdString();
    EXPECT_TRUE(QFileInfo(Installed(QStringLiteral("bin/tickwell"))).isExecutable());

    const QString launcher = ReadFile(Launcher());
    ASSERT_FALSE(launcher.isEmpty());
    for (const char* entry : {"Name=Tickwell\n", "Exec=tickwell\n", "Icon=tickwell\n",
                              "Categories=Office;Finance;\n", "Name[zh_CN]="})
        EXPECT_TRUE(launcher.contains(QString::fromUtf8(entry))) << entry;
    EXPECT_EQ(RunTool("/usr/bin/desktop-file-validate", {Launcher().toStdString()}, log_), 0)
        << ReadFile(QString::fromStdString(log_)).toStdString();
    EXPECT_EQ(
        RunTool("/usr/bin/appstreamcli", {"validate", "--no-net", Metainfo().toStdString()}, log_),
        0)
        << ReadFile(QString::fromStdString(log_)).toStdString();

    // The start-with-system entry finds the launcher of an installed
    // program only.
    EXPECT_EQ(InstalledLauncherPath(Installed(QStringLiteral("bin/tickwell"))), Launcher());
    EXPECT_EQ(InstalledLauncherPath(QStringLiteral(TICKWELL_BINARY_DIR "/mainwin/tickwell")),
              QString());
    // An installed program keeps its files in the user's folder even where
    // it could write beside itself (this prefix is writable).
    const QString user = dir_.filePath(QStringLiteral("user"));
    const TSettingsPaths paths =
        ResolveSettingsPaths(Installed(QStringLiteral("bin/tickwell")), user);
    EXPECT_FALSE(paths.BesideExecutable);
    EXPECT_EQ(paths.SettingsPath, user + QStringLiteral("/tickwell.db"));
}

TEST_F(InstalledTickwell, RunsFromAReadOnlyPrefixAndKeepsItsFilesInTheDataFolder) {
    const QString home = dir_.filePath(QStringLiteral("home"));
    const QString runtime = dir_.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    if (::geteuid() == 0) {
        for (const QString& d : {home, runtime})
            ASSERT_EQ(::chown(d.toLocal8Bit().constData(), kNobody, kNobody), 0);
    }
    SetWritable(prefix_, false);
    const std::string program = Installed(QStringLiteral("bin/tickwell")).toStdString();
    const QString dataFolder = home + QStringLiteral("/.local/share/Tickwell/");
    // An empty XDG_DATA_HOME means its default, ~/.local/share.
    std::vector<std::string> env{"HOME=" + home.toStdString(), "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                                 "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR=" + runtime.toStdString()};
    for (std::string& option : ReadableSanitizerOptions(dir_.path()))
        env.push_back(std::move(option));

    const QString requests = dir_.filePath(QStringLiteral("requests.log"));
    TMarketProcess market(TICKWELL_MARKET_EXE, {"--port", "0", "--start", "10:00", "--speed", "30",
                                                "--log", requests.toStdString()});
    ASSERT_TRUE(market.Started()) << market.Stderr();
    {
        const auto [tool, args] = AsUser(
            TICKWELL_HOSTS_EXE, {program, "http://127.0.0.1:" + std::to_string(market.Port())});
        TChildProcess hosts(tool, args, env, log_);
        ASSERT_EQ(hosts.Wait(10000), 0) << ReadFile(QString::fromStdString(log_)).toStdString();
    }

    TXvfb x(log_);
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    std::vector<std::string> programEnv = env;
    programEnv.push_back("DISPLAY=" + x.Display());
    programEnv.push_back("QT_QPA_PLATFORM=xcb");
    const auto [tool, args] = AsUser(program, {});
    TChildProcess tickwell(tool, args, programEnv, log_);
    ASSERT_TRUE(tickwell.Started());

    // Two refreshes of three quote lists each, with the window up.
    const QString scratch = dir_.filePath(QStringLiteral("xwininfo.txt"));
    std::vector<std::pair<QString, QString>> windows;
    EXPECT_TRUE(WaitUntil(
        [&] {
            if (!tickwell.Running())
                return true;
            windows = WindowClasses(x.Display(), scratch);
            return ReadFile(requests).count(QStringLiteral(" /list=")) >= 6 &&
                   std::any_of(windows.begin(), windows.end(),
                               [](const auto& w) { return w.first == u"Tickwell"; });
        },
        30000));
    ASSERT_TRUE(tickwell.Running()) << ReadFile(QString::fromStdString(log_)).toStdString();

    // Desktops group the window under its launcher by this class.
    static const QRegularExpression wmClass(QStringLiteral("^StartupWMClass=(.*)$"),
                                            QRegularExpression::MultilineOption);
    const QString startupClass = wmClass.match(ReadFile(Launcher())).captured(1);
    ASSERT_FALSE(startupClass.isEmpty());
    EXPECT_TRUE(std::any_of(
        windows.begin(), windows.end(),
        [&](const auto& w) { return w.first == u"Tickwell" && w.second == startupClass; }))
        << "no main window of class " << startupClass.toStdString();

    EXPECT_EQ(tickwell.Stop(SIGTERM, 15000), 0);
    EXPECT_EQ(market.Stop(SIGTERM), 0);

    // Nothing beside the program; the store, the series and Temp/ in the
    // user's data folder.
    EXPECT_EQ(QDir(Installed(QStringLiteral("bin")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("tickwell")});
    EXPECT_TRUE(QFileInfo(dataFolder + QStringLiteral("Temp")).isDir());
    for (const char* series : {"gg600000", "sh000001"}) {
        EXPECT_TRUE(QFileInfo(dataFolder + QStringLiteral("Data/") + QString::fromLatin1(series) +
                              QStringLiteral(".dat"))
                        .size() > 0)
            << series;
    }
    ASSERT_TRUE(QFileInfo::exists(dataFolder + QStringLiteral("tickwell.db")));
    TSQLiteIniFile store(dataFolder + QStringLiteral("tickwell.db"));
    store.SetOptionName(QStringLiteral("Stocks"));
    // Learnt from the market during the run, saved on the way out.
    EXPECT_EQ(store.ReadString(QStringLiteral("600000"), QStringLiteral("CodeEX"), QString()),
              QStringLiteral("sh600000"));
}

}  // namespace

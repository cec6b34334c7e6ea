// bench_desktop [--display :N] [--seconds S] [--counts 30,300,1000]
//
// The real tickwell program as a user runs it, under X, against the
// simulated market: a copy of the program in a folder of its own, its
// store watching N securities that the market all lists, every service
// host pointed at the market, a refresh every second. The market's prices
// walk a simulated minute per second, so every quote changes on every
// request (checked and printed); its clock holds still until the start-up
// downloads are over, so the CPU window always falls in trading time and
// holds nothing but refreshes (the other requests in it are printed). For
// each N:
//
//   cpu per refresh  CPU of the whole process (its CPU-time clock, in
//                    nanoseconds, ended threads included) over S seconds
//                    (default 20), divided by the stock-list requests the
//                    market logged in that time; the system part of it is
//                    sampled from /proc/PID/stat's 10 ms ticks
//   first paint      from spawning the process to its "tickwell: first
//                    paint" line, beside bench_bare_table (a plain Qt table
//                    window with the same rows, columns and size) started
//                    the same way; the median of five starts each, taken
//                    in turns
//   VmRSS            resident memory once the first refreshes are in,
//                    beside the same bare window after the same wait
//
// --idle measures the program's cost while it waits: 30 watched securities,
// "PollAlways" off, its local time (through TZ) at 20:00 on a weekday and,
// for comparison, at 10:30 inside a session; once the start-up downloads
// are over, over S seconds (default 60): the requests the market logged,
// the process's CPU seconds per hour and its threads' context switches
// per second (each one a wake-up).
//
// Without --display it starts its own Xvfb (1280x800) on a free display.
// --callgrind FILE runs the program under valgrind's callgrind and keeps
// the counts of the CPU window alone in FILE.N (N watched); the CPU figure
// is then meaningless, the instructions per refresh are not.
// Build it Release (build-rel); the figures are noisy on a loaded machine,
// the CPU figure least.

#include "mainwin/gridcolumns.h"
#include "quote/defines.h"
#include "quote/moxhttp.h"
#include "quote/recordlists.h"
#include "store/firstrun.h"
#include "store/recordstore.h"
#include "store/settings.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"
#include "tests/support/childprocess.h"
#include "tests/support/marketprocess.h"
#include "tests/support/xvfb.h"
#include "tools/market/catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

constexpr int kStopGraceMs = 10000;

// A program as the figures take it: its stderr piped to us (the
// first-paint line comes there), its stdout ours. One still running at
// the end gets SIGTERM and ten seconds to save before SIGKILL.
TChildSpec Program(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    TChildSpec spec;
    spec.Argv = argv;
    spec.Env = env;
    spec.Stderr = TChildOutput::Pipe();
    spec.StopGraceMs = kStopGraceMs;
    return spec;
}

// Reads the child's stderr up to a line holding `text`; false when none
// came within timeoutMs or the stream ended first.
bool WaitForLine(TChildProcess& child, const std::string& text, int timeoutMs) {
    const auto start = TClock::now();
    for (;;) {
        const int left = timeoutMs - static_cast<int>(MsSince(start));
        const auto line = left > 0 ? child.ReadLine(TChildStream::Stderr, left) : std::nullopt;
        if (!line)
            return false;
        if (line->find(text) != std::string::npos)
            return true;
    }
}

// Keeps the children's pipes drained while time passes.
void Pause(int ms, std::initializer_list<TChildProcess*> children) {
    const auto start = TClock::now();
    while (MsSince(start) < ms) {
        for (TChildProcess* c : children)
            c->Drain(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// CPU of a whole process, its ended threads included, in ms: the kernel's
// per-process clock, exact to the nanosecond; -1 when it cannot be read.
double ProcessClockMs(pid_t pid) {
    clockid_t clock;
    timespec now{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0)
        return -1;
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// User + system CPU of a whole process from /proc, in ms. The kernel samples
// these in clock ticks (10 ms), so over a short window only the split
// between user and system is worth having.
double ProcessCpuMs(pid_t pid, double* systemMs = nullptr) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3, utime 14, stime 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    const double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    if (systemMs)
        *systemMs = stime * tick;
    return (utime + stime) * tick;
}

double RssMB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

// Requests for the stock list the market has logged so far, one per
// refresh, and all requests but the quote lists (start-up downloads).
int CountRefreshes(const std::string& logPath, const std::string& firstCode,
                   int* others = nullptr) {
    std::ifstream in(logPath);
    std::string line;
    int count = 0;
    if (others)
        *others = 0;
    while (std::getline(in, line)) {
        if (line.rfind('#', 0) != 0)
            continue;
        const bool list = line.find(" /list=") != std::string::npos;
        if (list && line.find(firstCode) != std::string::npos)
            ++count;
        if (!list && others)
            ++*others;
    }
    return count;
}

// The stock-list reply's lines, keyed by their code.
std::map<std::string, std::string> FetchQuotes(uint16_t port, const std::string& codes) {
    std::string text;
    QString error;
    HttpGetText(
        QStringLiteral("http://127.0.0.1:%1/list=%2").arg(port).arg(QString::fromStdString(codes)),
        text, 0, error, TmoxProxy());
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line, ';')) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && line.size() > eq + 3)
            lines[line.substr(0, eq)] = line.substr(eq);
    }
    return lines;
}

// Requests for paths that begin with `path`.
int CountRequests(const std::string& logPath, const char* path) {
    std::ifstream in(logPath);
    std::string line;
    const std::string needle = std::string(" ") + path;
    int count = 0;
    while (std::getline(in, line))
        count += line.rfind('#', 0) == 0 && line.find(needle) != std::string::npos ? 1 : 0;
    return count;
}

// Changes the market's clock or faults at run time.
void Control(uint16_t port, const char* query) {
    std::string reply;
    QString error;
    HttpGetText(
        QStringLiteral("http://127.0.0.1:%1/_control?%2").arg(port).arg(QLatin1String(query)),
        reply, 0, error, TmoxProxy());
    if (!error.isEmpty())
        std::fprintf(stderr, "bench_desktop: /_control?%s: %s\n", query, qPrintable(error));
}

struct TCase {
    int Watched = 0;
    double CpuPerRefreshMs = -1;
    int Refreshes = 0;
    double SystemPerRefreshMs = -1;  // the kernel's part of it
    int OtherRequests = 0;           // not quote lists, during the CPU window
    int Changing = 0, Listed = 0;
    double FirstPaintMs = -1, BareFirstPaintMs = -1;
    double RssMB = -1, BareRssMB = -1;
    // The bare table holding figures only: no Chinese font to load.
    double FiguresFirstPaintMs = -1, FiguresRssMB = -1;
    QSize Window;
    int Rows = 0;  // visible rows of the grid
};

std::string Display;
int Seconds = 20;
std::string Callgrind;  // runs the program under callgrind, counting the CPU window only

// Runs a helper program to its end.
void RunQuietly(const std::vector<std::string>& argv) {
    TChildProcess child(Program(argv, {}));
    child.Wait(60000);
}

// The store of a program copy at exe: every host at the market, a refresh
// a second, the watched codes. Returns the window's full content size.
QSize PrepareStore(const QString& exe, uint16_t port, const std::vector<std::string>& codes,
                   int& visibleRows) {
    const TSettingsPaths paths = ResolveSettingsPaths(exe);
    PrepareFolders(paths);
    PrepareSettingsStore(paths);
    {
        TSQLiteIniFile ini(paths.SettingsPath);
        TStoreTransaction transaction(ini);
        ini.SetOptionName(QString::fromLatin1(kOptionTable));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        for (const char* key : {"Quote", "Chart", "Minute", "Lookup", "Update", "SMS"})
            ini.WriteString(QStringLiteral("Hosts"), QString::fromLatin1(key), base);
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("Interval"), QStringLiteral("1"));
        // The simulated market keeps its own clock: refresh at any hour.
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("PollAlways"), QStringLiteral("1"));
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.EraseSection(QStringLiteral("Stocks"));
        int place = 0;
        for (const std::string& code : codes)
            ini.WriteString(QStringLiteral("Stocks"),
                            QString::fromStdString(code) +
                                QStringLiteral("%1").arg(place++, 3, 10, QLatin1Char('0')),
                            QString());
        transaction.Commit();
    }
    // The grid's size as the program lays it out with these settings.
    const TSettings settings = LoadSettings(paths.SettingsPath);
    TRecordLists lists;
    const TIndexListCounts counts = LoadIndexLists(paths.SettingsPath, lists);
    int width = 1, columns = 0;
    for (int c = 0; c < kGridColumnCount; ++c) {
        if (settings.Interface.Fields.contains(u',' + QString::number(c) + u',')) {
            width += kGridColumns[c].Width + 1;
            ++columns;
        }
    }
    visibleRows = static_cast<int>(codes.size()) + counts.FixedIndexCount +
                  (settings.Interface.ShowTitle ? 1 : 0) +
                  (settings.Interface.ShowDP && counts.ScrollIndexCount > 0 ? 1 : 0);
    return QSize(width, visibleRows * (kGridRowHeight + 1) + 1);
}

// Starts a program and times it to its first-paint line; ends it again.
double TimeToFirstPaint(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    const auto spawned = TClock::now();
    TChildProcess child(Program(argv, env));
    if (!WaitForLine(child, "tickwell: first paint", 120000)) {
        std::fprintf(stderr, "bench_desktop: %s did not paint:\n%s\n", argv[0].c_str(),
                     child.Output(TChildStream::Stderr).c_str());
        return -1;
    }
    return MsSince(spawned);
}

double Median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<std::string> XEnv(const QString& folder) {
    const std::string dir = folder.toStdString();
    return {"DISPLAY=" + Display, "QT_QPA_PLATFORM=xcb", "TICKWELL_REPORT_FIRST_PAINT=1",
            // The single-instance lock, autostart and data folders stay ours.
            "XDG_RUNTIME_DIR=" + dir + "/run", "XDG_CONFIG_HOME=" + dir + "/config",
            "XDG_DATA_HOME=" + dir + "/data"};
}

std::vector<std::string> BareArgs(const TCase& c, bool figuresOnly = false) {
    std::vector<std::string> args = {BARE_TABLE_EXE, std::to_string(c.Rows),
                                     std::to_string(c.Window.width()),
                                     std::to_string(c.Window.height())};
    if (figuresOnly)
        args.push_back("figures");
    return args;
}

// Starts of Tickwell and of the bare table, taken in turns; the medians.
constexpr int kStarts = 5;

void RunTickwell(TCase& c) {
    const TMarketCatalogue base;
    int baseStocks = 0;
    for (const TSecurity& s : base.All())
        baseStocks += s.IsIndex() ? 0 : 1;
    const int extra = std::max(0, c.Watched - baseStocks);
    const TMarketCatalogue catalogue(extra);
    std::vector<std::string> codes;
    std::string firstSix, fullList;
    for (const TSecurity& s : catalogue.All()) {
        if (s.IsIndex() || static_cast<int>(codes.size()) >= c.Watched)
            continue;
        codes.push_back(s.ShortCode());
        fullList += s.code + ",";
        if (firstSix.empty() && s.ShortCode().front() == '6')
            firstSix = s.ShortCode();
    }

    QTemporaryDir dir;
    for (const char* sub : {"run", "config", "data"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    std::filesystem::permissions(dir.filePath(QStringLiteral("run")).toStdString(),
                                 std::filesystem::perms::owner_all);
    const std::string log = dir.filePath(QStringLiteral("market.log")).toStdString();
    TMarketProcess market(TICKWELL_MARKET_EXE,
                          {"--port", "0", "--start", "09:31", "--speed", "60", "--extra-stocks",
                           std::to_string(extra), "--log", log});
    if (!market.Started()) {
        std::fprintf(stderr, "bench_desktop: the market did not start\n");
        std::exit(1);
    }
    // Every watched quote must change from one request to the next.
    const auto before = FetchQuotes(market.Port(), fullList);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto after = FetchQuotes(market.Port(), fullList);
    c.Listed = static_cast<int>(after.size());
    for (const auto& [code, line] : after) {
        const auto it = before.find(code);
        c.Changing += it == before.end() || it->second != line ? 1 : 0;
    }

    // The clock holds still while the program starts and walks again when
    // the CPU window opens, however long the start took.
    Control(market.Port(), "pin=09:31:00");

    const QString exe = dir.filePath(QStringLiteral("tickwell"));
    std::filesystem::copy_file(TICKWELL_EXE, exe.toStdString());
    c.Window = PrepareStore(exe, market.Port(), codes, c.Rows);

    const auto spawned = TClock::now();
    std::vector<std::string> command = {exe.toStdString()};
    if (!Callgrind.empty())
        command.insert(command.begin(),
                       {"/usr/bin/valgrind", "--tool=callgrind", "--instr-atstart=no",
                        "--callgrind-out-file=" + Callgrind + "." + std::to_string(c.Watched)});
    TChildProcess program(Program(command, XEnv(dir.path())));
    if (!WaitForLine(program, "tickwell: first paint", 120000)) {
        std::fprintf(stderr, "bench_desktop: no first paint at %d:\n%s\n", c.Watched,
                     program.Output(TChildStream::Stderr).c_str());
        return;
    }
    c.FirstPaintMs = MsSince(spawned);
    // The start-up downloads end first: the minute history of every
    // watched security, float shares, catalogues. They come in bursts, so
    // it takes every minute request in and three seconds without any.
    const auto waitStart = TClock::now();
    int others0 = 0, others1 = 0, quiet = 0;
    while (MsSince(waitStart) < 300000) {
        Pause(1000, {&program});
        const int refreshes = CountRefreshes(log, firstSix, &others1);
        quiet = others1 == others0 ? quiet + 1 : 0;
        others0 = others1;
        if (refreshes >= 3 && quiet >= 3 &&
            CountRequests(log, kMinuteDataPath) >= static_cast<int>(codes.size()))
            break;
    }
    c.RssMB = RssMB(program.Pid());
    Control(market.Port(), "run=09:31:00&speed=60");
    Pause(1000, {&program});
    const int refreshes0 = CountRefreshes(log, firstSix, &others0);
    if (!Callgrind.empty())
        RunQuietly({"/usr/bin/callgrind_control", "-i", "on", std::to_string(program.Pid())});
    double system0 = 0, system1 = 0;
    const double ticks0 = ProcessCpuMs(program.Pid(), &system0);
    const double cpu0 = ProcessClockMs(program.Pid());
    Pause(Seconds * 1000, {&program});
    const double cpu1 = ProcessClockMs(program.Pid());
    const double ticks1 = ProcessCpuMs(program.Pid(), &system1);
    if (!Callgrind.empty()) {
        RunQuietly({"/usr/bin/callgrind_control", "-i", "off", std::to_string(program.Pid())});
        std::printf("%8d  callgrind: the CPU window's counts in %s.%d\n", c.Watched,
                    Callgrind.c_str(), c.Watched);
    }
    c.Refreshes = CountRefreshes(log, firstSix, &others1) - refreshes0;
    c.OtherRequests = others1 - others0;
    if (c.Refreshes > 0 && cpu0 >= 0 && cpu1 >= 0) {
        c.CpuPerRefreshMs = (cpu1 - cpu0) / c.Refreshes;
        // The sampled split applied to the exact total.
        if (ticks1 > ticks0)
            c.SystemPerRefreshMs = c.CpuPerRefreshMs * (system1 - system0) / (ticks1 - ticks0);
    }
    program.Stop(SIGTERM, kStopGraceMs);

    // Starts timed again with the store as the first run left it, in turns
    // with the bare table so both see the same load.
    std::vector<double> starts = {c.FirstPaintMs}, bareStarts, figuresStarts;
    for (int i = 0; i < kStarts; ++i) {
        if (i > 0)
            starts.push_back(TimeToFirstPaint({exe.toStdString()}, XEnv(dir.path())));
        bareStarts.push_back(TimeToFirstPaint(BareArgs(c), XEnv(dir.path())));
        figuresStarts.push_back(TimeToFirstPaint(BareArgs(c, true), XEnv(dir.path())));
    }
    c.FirstPaintMs = Median(starts);
    c.BareFirstPaintMs = Median(bareStarts);
    c.FiguresFirstPaintMs = Median(figuresStarts);
    market.Stop(SIGTERM);
}

// The bare table's memory, after as long as it takes Tickwell to start.
void RunBare(TCase& c) {
    QTemporaryDir dir;
    for (const char* sub : {"run", "config", "data"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    std::filesystem::permissions(dir.filePath(QStringLiteral("run")).toStdString(),
                                 std::filesystem::perms::owner_all);
    for (const bool figuresOnly : {false, true}) {
        TChildProcess bare(Program(BareArgs(c, figuresOnly), XEnv(dir.path())));
        if (!WaitForLine(bare, "tickwell: first paint", 120000))
            return;
        Pause(3000, {&bare});
        (figuresOnly ? c.FiguresRssMB : c.BareRssMB) = RssMB(bare.Pid());
    }
}

// Context switches of every thread of a process so far.
long long ContextSwitches(pid_t pid) {
    long long total = 0;
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

// A POSIX TZ whose local time now is hour:minute of today (UTC's day, so
// the weekday may differ by one).
std::string ZoneWithLocalTime(int hour, int minute) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    int offset = hour * 60 + minute - (utc.tm_hour * 60 + utc.tm_min);  // minutes east of UTC
    if (offset > 24 * 60 - 1)
        offset -= 24 * 60;
    if (offset < -(24 * 60 - 1))
        offset += 24 * 60;
    const int west = -offset;  // POSIX counts westwards
    char text[32];
    std::snprintf(text, sizeof text, "TWX%c%02d:%02d", west < 0 ? '-' : '+', std::abs(west) / 60,
                  std::abs(west) % 60);
    return text;
}

struct TIdleCase {
    const char* Label;
    int Hour, Minute;
    int Requests = -1;  // during the window
    double CpuSecondsPerHour = -1;
    double WakeupsPerSecond = -1;
};

void RunIdle(TIdleCase& c) {
    const TMarketCatalogue catalogue;
    std::vector<std::string> codes;
    for (const TSecurity& s : catalogue.All()) {
        if (!s.IsIndex() && !s.IsHongKong() && codes.size() < 30)
            codes.push_back(s.ShortCode());
    }
    QTemporaryDir dir;
    for (const char* sub : {"run", "config", "data"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    std::filesystem::permissions(dir.filePath(QStringLiteral("run")).toStdString(),
                                 std::filesystem::perms::owner_all);
    const std::string log = dir.filePath(QStringLiteral("market.log")).toStdString();
    TMarketProcess market(TICKWELL_MARKET_EXE, {"--port", "0", "--log", log});
    if (!market.Started()) {
        std::fprintf(stderr, "bench_desktop: the market did not start\n");
        std::exit(1);
    }
    const QString exe = dir.filePath(QStringLiteral("tickwell"));
    std::filesystem::copy_file(TICKWELL_EXE, exe.toStdString());
    int rows = 0;
    PrepareStore(exe, market.Port(), codes, rows);
    {
        TSQLiteIniFile ini(ResolveSettingsPaths(exe).SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kOptionTable));
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("PollAlways"), QStringLiteral("0"));
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("Interval"), QStringLiteral("3"));
    }
    auto env = XEnv(dir.path());
    env.push_back("TZ=" + ZoneWithLocalTime(c.Hour, c.Minute));
    TChildProcess program(Program({exe.toStdString()}, env));
    if (!WaitForLine(program, "tickwell: first paint", 120000)) {
        std::fprintf(stderr, "bench_desktop: no first paint:\n%s\n",
                     program.Output(TChildStream::Stderr).c_str());
        return;
    }
    // The start-up downloads first: three seconds without a request.
    int seen = CountRequests(log, "/"), quiet = 0;
    const auto waitStart = TClock::now();
    while (quiet < 3 && MsSince(waitStart) < 120000) {
        Pause(1000, {&program});
        const int now = CountRequests(log, "/");
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
    const int requests0 = CountRequests(log, "/");
    const double cpu0 = ProcessClockMs(program.Pid());
    const long long switches0 = ContextSwitches(program.Pid());
    Pause(Seconds * 1000, {&program});
    const double cpu1 = ProcessClockMs(program.Pid());
    const long long switches1 = ContextSwitches(program.Pid());
    c.Requests = CountRequests(log, "/") - requests0;
    if (cpu0 >= 0 && cpu1 >= 0)
        c.CpuSecondsPerHour = (cpu1 - cpu0) / 1000.0 * 3600.0 / Seconds;
    c.WakeupsPerSecond = static_cast<double>(switches1 - switches0) / Seconds;
    program.Stop(SIGTERM, kStopGraceMs);
    market.Stop(SIGTERM);
}

double Ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> counts = {30, 300, 1000};
    bool idle = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--idle") {
            idle = true;
            Seconds = 60;
        } else if (arg == "--display" && i + 1 < argc) {
            Display = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            Seconds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--callgrind" && i + 1 < argc) {
            Callgrind = argv[++i];
        } else if (arg == "--counts" && i + 1 < argc) {
            counts.clear();
            std::istringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ','))
                counts.push_back(std::atoi(item.c_str()));
        } else {
            std::fprintf(stderr,
                         "usage: bench_desktop [--display :N] [--seconds S] [--counts 30,300,1000] "
                         "[--callgrind FILE] [--idle]\n");
            return 2;
        }
    }
    std::unique_ptr<TXvfb> xvfb;
    if (Display.empty()) {
        // Reset whenever its last client leaves, between the programs.
        xvfb = std::make_unique<TXvfb>(std::string(), "1280x800x24", true);
        if (xvfb->Display().empty()) {
            std::fprintf(stderr, "bench_desktop: Xvfb did not start\n");
            return 1;
        }
        Display = xvfb->Display();
    }
    if (idle) {
        std::printf("display %s, %d s per figure, 30 watched, a refresh every 3 s\n",
                    Display.c_str(), Seconds);
        TIdleCase cases[] = {{"20:00, weekday", 20, 0}, {"10:30, in session", 10, 30}};
        for (TIdleCase& c : cases) {
            RunIdle(c);
            std::printf(
                "%-18s  requests %d (goal 0 outside a session), "
                "CPU %.2f s/h (goal <= 0.5), wake-ups %.2f/s (goal <= 2)\n",
                c.Label, c.Requests, c.CpuSecondsPerHour, c.WakeupsPerSecond);
            std::fflush(stdout);
        }
        return 0;
    }
    std::printf("display %s, %d s per CPU figure\n", Display.c_str(), Seconds);
    std::printf("%8s  %-26s %10s  %s\n", "watched", "figure", "tickwell", "floor");
    for (int watched : counts) {
        TCase c;
        c.Watched = watched;
        RunTickwell(c);
        RunBare(c);
        std::printf(
            "%8d  %-26s %10.2f  goal <= %s ms (%.2f of it system, sampled); %d refreshes seen, %d "
            "of %d "
            "quotes change between requests, %d other requests meanwhile\n",
            watched, "cpu per refresh (ms)", c.CpuPerRefreshMs, watched <= 30 ? "2" : "5",
            c.SystemPerRefreshMs, c.Refreshes, c.Changing, c.Listed, c.OtherRequests);
        std::printf(
            "%8d  %-26s %10.1f  bare table %.1f ms: %.2fx (goal <= 1.5x); figures only %.1f ms: "
            "%.2fx\n",
            watched, "start to first paint (ms)", c.FirstPaintMs, c.BareFirstPaintMs,
            Ratio(c.FirstPaintMs, c.BareFirstPaintMs), c.FiguresFirstPaintMs,
            Ratio(c.FirstPaintMs, c.FiguresFirstPaintMs));
        std::printf(
            "%8d  %-26s %10.1f  bare table %.1f MB: %.2fx (goal <= 1.3x); figures only %.1f MB: "
            "%.2fx\n",
            watched, "VmRSS after start (MB)", c.RssMB, c.BareRssMB, Ratio(c.RssMB, c.BareRssMB),
            c.FiguresRssMB, Ratio(c.RssMB, c.FiguresRssMB));
        std::printf("%8s  window content %dx%d\n", "", c.Window.width(), c.Window.height());
        std::fflush(stdout);
    }
    return 0;
}

// The main window with 1000 watched securities against the simulated
// market, beside a bare Qt window of the same size:
//   rss_MB         resident memory after the refreshes
//   first_paint_ms from creating the window to its first painted frame
//   cpu_ms         process CPU (all threads) per refresh, repaint included
//   gui_ms         the GUI thread's part of it (cells, gains, painting)
//
// Each case runs in a child process of its own (this program again, with
// --child CASE), so the figures do not share a heap. The platform is
// QT_QPA_PLATFORM's, offscreen when unset.
//
// The simulated market lists 269 stocks; the other 731 watched codes are
// codes it does not know, answered empty, so their rows stay "-". The
// "full repaint" case repaints every row after each refresh as if all had
// changed.

#include "mainwin/application.h"
#include "mainwin/mainform.h"
#include "mainwin/quotegrid.h"
#include "quote/refreshcycle.h"
#include "store/firstrun.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"
#include "tests/support/marketprocess.h"
#include "tools/market/catalogue.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <ctime>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr int kWatched = 1000;
constexpr int kRefreshes = 10;

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// CPU of the calling thread alone: the GUI thread's share (cells, gains,
// painting) without the refresh worker's requests and parsing.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double RssMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Counts the paints a widget receives.
class TPaintCounter final : public QObject {
public:
    explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count_;
        return false;
    }

private:
    int count_ = 0;
};

// Runs the event loop, sleeping while nothing happens, until `done` or
// the time is up; a busy wait would count as the program's CPU.
bool Spin(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(2);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    // Whatever the last event left to paint.
    QCoreApplication::processEvents();
    return done();
}

struct TFigures {
    double RssMB = 0;
    double FirstPaintMs = 0;
    double CpuMsPerRefresh = 0;
    double GuiMsPerRefresh = 0;
};

// A program folder whose store watches kWatched securities and whose
// quote host is the market.
void PrepareStore(const QString& exe, uint16_t port) {
    const TSettingsPaths paths = ResolveSettingsPaths(exe);
    PrepareFolders(paths);
    PrepareSettingsStore(paths);
    TSQLiteIniFile ini(paths.SettingsPath);
    TStoreTransaction transaction(ini);
    ini.SetOptionName(QStringLiteral("Option"));
    ini.WriteString(QStringLiteral("Hosts"), QStringLiteral("Quote"),
                    QStringLiteral("http://127.0.0.1:%1").arg(port));
    ini.SetOptionName(QStringLiteral("Stocks"));
    ini.EraseSection(QStringLiteral("Stocks"));
    int place = 0;
    auto watch = [&](const std::string& code) {
        ini.WriteString(QStringLiteral("Stocks"),
                        QString::fromStdString(code) +
                            QStringLiteral("%1").arg(place++, 3, 10, QLatin1Char('0')),
                        QString());
    };
    const TMarketCatalogue catalogue;
    for (const TSecurity& s : catalogue.All()) {
        if (!s.IsIndex())
            watch(s.ShortCode());
    }
    for (int code = 880000; place < kWatched; ++code)
        watch(std::to_string(code));
    transaction.Commit();
}

TFigures RunTickwell(bool fullRepaint) {
    TMarketProcess market(TICKWELL_MARKET_EXE,
                          {"--port", "0", "--start", "10:00", "--speed", "60"});
    if (!market.Started()) {
        std::fprintf(stderr, "market did not start\n");
        std::exit(1);
    }
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("tickwell"));
    PrepareStore(exe, market.Port());

    TFigures f;
    QElapsedTimer clock;
    clock.start();
    TMainFormOptions options;
    options.ExecutablePath = exe;
    options.UserDataFolder = dir.filePath(QStringLiteral("user"));
    options.LockFolder = dir.path();
    options.StartWork = false;  // the refreshes below run back to back
    TMainForm form(std::move(options));
    TPaintCounter paints(&form.Grid());
    if (!Spin([&] { return paints.Count() > 0; }, 10000))
        std::fprintf(stderr, "no first paint\n");
    f.FirstPaintMs = clock.nsecsElapsed() / 1e6;
    if (form.Rows().StockCount() != kWatched)
        std::fprintf(stderr, "watching %d\n", form.Rows().StockCount());

    int applied = 0;
    QObject::connect(&form, &TMainForm::QuotesApplied, [&] { ++applied; });
    auto refresh = [&] {
        const int before = applied;
        form.TimerTimer();
        if (!Spin([&] { return applied > before; }, 20000))
            std::fprintf(stderr, "refresh timed out\n");
        if (fullRepaint)
            form.Grid().repaint();
    };
    refresh();  // the first one also stores every name and full code it learns
    const double cpu0 = CpuMs();
    const double gui0 = ThreadCpuMs();
    for (int i = 0; i < kRefreshes; ++i)
        refresh();
    f.CpuMsPerRefresh = (CpuMs() - cpu0) / kRefreshes;
    f.GuiMsPerRefresh = (ThreadCpuMs() - gui0) / kRefreshes;
    f.RssMB = RssMB();
    form.close();
    market.Stop(SIGTERM);
    return f;
}

// The smallest window Qt can show at the same size: one fill per paint.
class TBareWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

TFigures RunBareWindow() {
    // The size the grid takes for 1000 rows (all columns, title, two
    // fixed indices): 1042 x (1003 rows of 16 + 1).
    const QSize size(1042, 1003 * 16 + 1);
    TFigures f;
    QElapsedTimer clock;
    clock.start();
    TBareWindow window;
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setFixedSize(size);
    TPaintCounter paints(&window);
    window.show();
    Spin([&] { return paints.Count() > 0; }, 10000);
    f.FirstPaintMs = clock.nsecsElapsed() / 1e6;
    const double cpu0 = CpuMs();
    const double gui0 = ThreadCpuMs();
    for (int i = 0; i < kRefreshes; ++i)
        window.repaint();
    f.CpuMsPerRefresh = (CpuMs() - cpu0) / kRefreshes;
    f.GuiMsPerRefresh = (ThreadCpuMs() - gui0) / kRefreshes;
    f.RssMB = RssMB();
    return f;
}

int Child(int argc, char** argv, const std::string& which) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TTickwellApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tickwell"));
    app.setQuitOnLastWindowClosed(false);
    TFigures f;
    if (which == "tickwell")
        f = RunTickwell(false);
    else if (which == "tickwell-full")
        f = RunTickwell(true);
    else
        f = RunBareWindow();
    std::printf("%f %f %f %f\n", f.RssMB, f.FirstPaintMs, f.CpuMsPerRefresh, f.GuiMsPerRefresh);
    return 0;
}

std::string g_self;

TFigures RunChild(const char* which) {
    TFigures f;
    const std::string command = g_self + " --child " + which;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return f;
    if (std::fscanf(p, "%lf %lf %lf %lf", &f.RssMB, &f.FirstPaintMs, &f.CpuMsPerRefresh,
                    &f.GuiMsPerRefresh) != 4)
        f = TFigures();
    pclose(p);
    return f;
}

void Report(benchmark::State& state, const char* which) {
    TFigures f;
    for (auto _ : state) {
        f = RunChild(which);
        state.SetIterationTime(f.CpuMsPerRefresh / 1e3);
    }
    state.counters["rss_MB"] = f.RssMB;
    state.counters["first_paint_ms"] = f.FirstPaintMs;
    state.counters["cpu_ms"] = f.CpuMsPerRefresh;
    state.counters["gui_ms"] = f.GuiMsPerRefresh;
}

void BM_Tickwell1000(benchmark::State& state) {
    Report(state, "tickwell");
}
void BM_Tickwell1000FullRepaint(benchmark::State& state) {
    Report(state, "tickwell-full");
}
void BM_BareWindowSameSize(benchmark::State& state) {
    Report(state, "bare");
}

BENCHMARK(BM_Tickwell1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tickwell1000FullRepaint)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowSameSize)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return Child(argc, argv, argv[2]);
    g_self = argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

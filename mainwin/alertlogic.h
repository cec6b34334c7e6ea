#pragma once

// What decides an alert and moves its window, without any widget: the
// price test with its text, the window's places and its slide.

#include <QDate>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Thousandths in the shortest decimal form: 10500 -> "10.5", 8000 -> "8".
QString AlertPriceText(int64_t milli);

// A price level that fired stays quiet until the price has moved clearly
// away from it (beyond half a percent of the level): a price wobbling
// around the level would otherwise fire on every refresh.
bool ClearlyAway(int64_t priceMilli, int64_t levelMilli);

// The alert test of every refresh. A refresh that brought no new line for
// a security leaves its last and current price as they were; the same
// pair tested twice in a row is that, not a second crossing. A level
// fires once, and again after the price moved clearly away from it and
// came back, or on another day; a level changed by the user starts
// afresh. The name (UTF-8) becomes text only for an alert.
class TAlertTester {
public:
    // `fired`, when given, says which of the two levels fired.
    QString Test(const std::string& code, std::string_view name, int64_t lastMilli,
                 int64_t priceMilli, int64_t alert1Milli, int64_t alert2Milli, QDate today,
                 std::array<bool, 2>* fired = nullptr);

private:
    struct TLatch {
        int64_t Level = 0;
        bool Fired = false;
    };
    struct TState {
        std::pair<int64_t, int64_t> Tested;
        QDate Day;
        std::array<TLatch, 2> Latches;
    };
    std::map<std::string, TState> states_;
};

// Changes in percent are held in hundredths of a percent (5.02% = 502).
// The day's change of a price against the previous close, none without
// either.
std::optional<int64_t> ChangeHundredths(int64_t priceMilli, int64_t prevCloseMilli);
// "涨幅已达 5.02%" / "跌幅已达 5.02%" after the name.
QString ChangeAlertText(const QString& name, bool up, int64_t changeHundredths);

// The change alerts: an upper and a lower level of the day's change (0
// none), each firing once per day when the change first reaches it.
// What fired today before a restart is handed back through Remember().
class TChangeAlertTester {
public:
    struct TFired {
        bool Up = true;
        int64_t Level = 0;  // hundredths of a percent
        QString Text;
    };

    void Remember(const std::string& code, bool up, int64_t level, QDate day);
    std::optional<TFired> Test(const std::string& code, std::string_view name, int64_t priceMilli,
                               int64_t prevCloseMilli, int64_t upLevel, int64_t downLevel,
                               QDate today);

private:
    struct TState {
        QDate Day;
        std::vector<int64_t> UpFired;  // levels that fired on Day
        std::vector<int64_t> DownFired;
    };
    std::map<std::string, TState> states_;
};

// Height of what the desktop reserves at the screen's bottom (the panel),
// 0 when nothing is reserved there.
int TaskbarHeight(const QRect& screen, const QRect& available);

// Where an alert window of `size` in `slot` starts and ends its slide:
// slot 0 from just below the panel's top to 5 pixels above it at the
// right edge, each further slot one window and 5 pixels higher.
struct TAlertPlace {
    int Left = 0;
    int StartTop = 0;
    int TargetTop = 0;
    int OutTop = 0;  // below the screen: the slide out ends here
};
TAlertPlace AlertPlace(const QRect& screen, int taskbarHeight, int width, int height, int slot);

// The slide of one alert window, in steps of 10 ms: 2 pixels up per step
// to the target, 500 steps of waiting, 2 pixels down per step until it
// is off the screen.
class TAlertMotion {
public:
    enum class TPhase { Held, SlidingIn, Waiting, SlidingOut, Done };
    static constexpr int kStepMs = 10;
    static constexpr int kStepPixels = 2;
    static constexpr int kWaitSteps = 500;

    TAlertMotion() = default;
    explicit TAlertMotion(const TAlertPlace& place) : place_(place), top_(place.StartTop) {}

    void Start();  // held -> sliding in
    void Leave();  // leave at once, from wherever it is
    // Steps for the milliseconds since the previous call; a coarse timer
    // makes several steps at once, an early one none, so the slide takes
    // the same time everywhere.
    void Elapse(uint32_t ms);
    void Step();
    // The window was dragged elsewhere: go on from there.
    void SetTop(int top) { top_ = top; }

    TPhase Phase() const { return phase_; }
    int Top() const { return top_; }
    int WaitedSteps() const { return waited_; }
    const TAlertPlace& Place() const { return place_; }

private:
    TAlertPlace place_;
    TPhase phase_ = TPhase::Held;
    int top_ = 0;
    int waited_ = 0;
    uint32_t pendingMs_ = 0;
};

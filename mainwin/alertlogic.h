#pragma once

// What decides an alert and moves its window, without any widget: the
// price test with its text, the window's places and its slide.

#include <QRect>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

// Thousandths in the shortest decimal form: 10500 -> "10.5", 8000 -> "8".
QString AlertPriceText(int64_t milli);

// The text of the alert one refresh raises for a security, empty when
// none: the price moved onto an alert price or across it. An alert price
// of 0 is none; with both firing, the second one's text wins.
QString AlertText(const QString& name, int64_t lastMilli, int64_t priceMilli, int64_t alert1Milli,
                  int64_t alert2Milli);

// The alert test of every refresh. A refresh that brought no new line for
// a security leaves its last and current price as they were; the same
// pair tested twice in a row is that, not a second crossing. The name
// (UTF-8) becomes text only for an alert.
class TAlertTester {
public:
    QString Test(const std::string& code, std::string_view name, int64_t lastMilli,
                 int64_t priceMilli, int64_t alert1Milli, int64_t alert2Milli);

private:
    std::map<std::string, std::pair<int64_t, int64_t>> tested_;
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

#pragma once

#include "quote/hidespan.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

// Hides the window by the clock: once when a span of "HideFrom" to
// "HideTo" on one of "HideDays" begins, or at start inside one. A window
// the user shows again stays until the next span. The time comes from
// Clock::Now().
class THideByClock final : public QObject {
public:
    explicit THideByClock(std::function<void()> hide, QObject* parent = nullptr);

    // The span from the settings; none switches hiding off.
    void SetSpan(std::optional<THideSpan> span);
    // True once per span, from the moment it begins: the window is to be
    // hidden now. At start the caller hides it itself when this says so.
    bool TakeDue();
    // Runs every few seconds: hides when TakeDue() says so.
    void Check();
    // Inside the span the window was last hidden for.
    bool InActedSpan() const;

    static constexpr int kCheckMs = 10000;

private:
    std::function<void()> hide_;
    std::optional<THideSpan> span_;
    std::optional<QDateTime> actedFor_;  // the start of the span acted on
    QTimer timer_;
};

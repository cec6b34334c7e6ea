#include "mainwin/hideclock.h"

#include "quote/clock.h"

#include <utility>

THideByClock::THideByClock(std::function<void()> hide, QObject* parent)
    : QObject(parent), hide_(std::move(hide)) {
    timer_.setInterval(kCheckMs);
    connect(&timer_, &QTimer::timeout, this, &THideByClock::Check);
}

void THideByClock::SetSpan(std::optional<THideSpan> span) {
    span_ = std::move(span);
    if (span_)
        timer_.start();
    else
        timer_.stop();
}

bool THideByClock::TakeDue() {
    if (!span_)
        return false;
    const std::optional<QDateTime> start = HideSpanStart(*span_, Clock::Now());
    if (!start || start == actedFor_)
        return false;
    actedFor_ = start;
    return true;
}

void THideByClock::Check() {
    if (TakeDue() && hide_)
        hide_();
}

bool THideByClock::InActedSpan() const {
    if (!span_ || !actedFor_)
        return false;
    return HideSpanStart(*span_, Clock::Now()) == actedFor_;
}

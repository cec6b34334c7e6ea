#include "quote/sourcepolicy.h"

#include <chrono>
#include <utility>

TQuoteSourcePolicy::TQuoteSourcePolicy(TNow now) : now_(std::move(now)) {}

int64_t TQuoteSourcePolicy::Now() const {
    if (now_)
        return now_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TQuoteSourcePolicy::SetMode(TMode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (mode == mode_)
        return;
    mode_ = mode;
    current_ = mode == TMode::TencentOnly ? TQuoteSource::Tencent : TQuoteSource::First;
    inUse_ = current_;
    failures_ = 0;
}

TQuoteSourcePolicy::TMode TQuoteSourcePolicy::Mode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}

TQuoteSource TQuoteSourcePolicy::Choose() {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (mode_) {
        case TMode::FirstOnly:
            return TQuoteSource::First;
        case TMode::TencentOnly:
            return TQuoteSource::Tencent;
        case TMode::Automatic:
            break;
    }
    if (current_ != TQuoteSource::First && Now() - lastPreferredTry_ >= kRetryPreferredMs) {
        lastPreferredTry_ = Now();
        return TQuoteSource::First;
    }
    return current_;
}

bool TQuoteSourcePolicy::HongKongToTencent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_ == TMode::Automatic;
}

bool TQuoteSourcePolicy::Report(TQuoteSource source, bool answered) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (answered)
        inUse_ = source;
    if (mode_ != TMode::Automatic)
        return false;
    if (source != current_) {
        // The preferred service tried again while resting.
        if (!answered)
            return true;
        current_ = source;
        failures_ = 0;
        return false;
    }
    if (answered) {
        failures_ = 0;
        return false;
    }
    if (++failures_ >= kFailuresToSwitch) {
        if (current_ == TQuoteSource::First)
            lastPreferredTry_ = Now();
        current_ = Other(current_);
        failures_ = 0;
    }
    return false;
}

TQuoteSource TQuoteSourcePolicy::InUse() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inUse_;
}

#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

// The quote services a refresh may ask.
enum class TQuoteSource { First = 0, Tencent = 1 };

// Which quote service a refresh asks. It counts failed refreshes per
// service and knows nothing of requests or replies: the readers tell it
// whether their service answered. Used from the refresh workers and the
// GUI thread at once, so every call takes its lock.
//
// Automatic mode prefers the first service. After kFailuresToSwitch failed
// refreshes in a row the next ones go to the other service; while they do,
// the preferred one is tried again once every kRetryPreferredMs. Hong Kong
// codes go to the second service's real-time form.
class TQuoteSourcePolicy final {
public:
    // The setting "QuoteSource".
    enum class TMode { Automatic = 0, FirstOnly = 1, TencentOnly = 2 };
    static constexpr int kFailuresToSwitch = 2;
    static constexpr int64_t kRetryPreferredMs = 5 * 60 * 1000;
    // Milliseconds of a steady clock.
    using TNow = std::function<int64_t()>;

    explicit TQuoteSourcePolicy(TNow now = {});

    void SetMode(TMode mode);
    TMode Mode() const;

    // The service to ask for this refresh.
    TQuoteSource Choose();
    // Whether Hong Kong codes go to the second service whatever Choose()
    // says.
    bool HongKongToTencent() const;
    // What came of asking `source`. True when the refresh should ask the
    // other service at once: the preferred one, tried again, still fails.
    bool Report(TQuoteSource source, bool answered);
    // The service whose quotes are on screen: the last one that answered
    // (or the one chosen, before any did).
    TQuoteSource InUse() const;

    static TQuoteSource Other(TQuoteSource source) {
        return source == TQuoteSource::First ? TQuoteSource::Tencent : TQuoteSource::First;
    }

private:
    int64_t Now() const;

    TNow now_;
    mutable std::mutex mutex_;
    TMode mode_ = TMode::Automatic;
    TQuoteSource current_ = TQuoteSource::First;
    TQuoteSource inUse_ = TQuoteSource::First;
    int failures_ = 0;              // failed refreshes in a row from current_
    int64_t lastPreferredTry_ = 0;  // when the preferred one was last asked
};

#pragma once

#include "quote/figure.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TRealTimeData;

// One price level of the order book: price as sent, volume in shares as sent.
struct TLevel {
    TFigure Price;
    TFigure Vol;
};

// What the refresh worker writes into a record. Texts are UTF-8, figures
// are preformatted for display; "-" marks a value that does not apply.
struct TQuoteData {
    std::string CodeEx;  // code with market prefix (sh600000, hk00700)
    std::string Name;
    TFigure Price;
    TFigure Change;
    TFigure ChangePct;
    TFigure BidPrice;  // index: number of rising securities
    TFigure BidVol;    // index: number unchanged
    TFigure AskPrice;  // index: number falling
    TFigure AskVol;
    TFigure VolumeText;
    TFigure AmountText;
    TFigure Open;
    TFigure PrevClose;
    TFigure High;
    TFigure Low;
    TFigure OrderRatio;
    TFigure TurnoverRate;
    std::array<TLevel, 5> Bids;  // best first
    std::array<TLevel, 5> Asks;
    TFigure QuoteTime;
    // The trading day the quote is of, as yyyymmdd; 0 when none was sent.
    int32_t QuoteDay = 0;
    int64_t PriceMilli = 0;
    int64_t LastPriceMilli = 0;
    int64_t VolumeShares = 0;
    int64_t FloatShares = 0;  // units of 10,000 shares
    // When a reader last applied a good line to the record (milliseconds
    // since the epoch, the program's clock); 0: not in this run.
    int64_t ReceivedMs = 0;
};

// The quote and holding record of one watched security or index.
//
// The quote part is written by the refresh worker while the GUI thread
// reads it, so it sits behind the record's own lock and is only reached
// through Quote() (a consistent copy) and Update(). The remaining fields
// belong to the GUI thread (loader, gains, display texts).
class TMainInfo final {
public:
    TMainInfo();
    ~TMainInfo();
    TMainInfo(const TMainInfo&) = delete;
    TMainInfo& operator=(const TMainInfo&) = delete;

    int32_t Index = 0;  // position in its list; -1 for the companion indices
    std::string Code;   // stock: "600000" / "00700"; index: "sh000001"

    std::string TodayGainText;
    std::string GainText;
    std::string GainPctText;
    std::string BuyText;
    std::string CostPriceText;
    std::string BreakevenText;
    std::string CountText;
    std::string CostAmountText;
    std::string LimitUpText;
    std::string LimitDownText;
    std::string Remark;
    int64_t BuyMilli = 0;
    int64_t CostMilli = 0;
    int64_t BreakevenMilli = 0;
    int64_t Count = 0;
    int64_t Alert1Milli = 0;
    int64_t Alert2Milli = 0;
    // Change alerts in hundredths of a percent ("AlertUpPct", "AlertDownPct"), 0 none.
    int64_t AlertUpPct = 0;
    int64_t AlertDownPct = 0;
    int64_t GainMilli = 0;
    int64_t GainPctMilli = 0;

    std::unique_ptr<TRealTimeData> Series;

    TQuoteData Quote() const;

    // Runs f(TQuoteData&) under the record's lock. Keep f short: never call
    // out to the store, the network or another record from inside it.
    template <class F>
    decltype(auto) Update(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(quote_);
    }
    // A hint that the quote part is about to be written.
    void PrefetchQuote() const {
#if defined(__GNUC__)
        const char* p = reinterpret_cast<const char*>(&quote_);
        for (size_t at = 0; at < sizeof quote_; at += 64)
            __builtin_prefetch(p + at, 1);
        __builtin_prefetch(&mutex_, 1);
#endif
    }

    template <class F>
    decltype(auto) Read(F&& f) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(static_cast<const TQuoteData&>(quote_));
    }

private:
    mutable std::mutex mutex_;
    TQuoteData quote_;
};

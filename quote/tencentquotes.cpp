#include "quote/tencentquotes.h"

#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/maininfo.h"
#include "quote/quotefigures.h"
#include "quote/recordlists.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Lots or shares of outside text times the unit: a wild count stops at the
// end of the range instead of overflowing.
int64_t SaturatingMul(int64_t a, int64_t b) {
    int64_t r;
    if (!__builtin_mul_overflow(a, b, &r))
        return r;
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min()
                              : std::numeric_limits<int64_t>::max();
}

// Fields of a line, from 0 (the market).
enum : size_t {
    kName = 1,
    kCode = 2,
    kPrice = 3,
    kPrevClose = 4,
    kOpen = 5,
    kVolume = 6,
    kFirstBid = 9,  // price, volume; five pairs
    kFirstAsk = 19,
    kTime = 30,
    kHigh = 33,
    kLow = 34,
    kPriceVolumeAmount = 35,
    kAmountTenThousands = 37,
    kFloatShares = 72,  // shares; stocks only
};
// Every line read carries the fields up to the amount in 10,000.
constexpr size_t kLeastFields = kAmountTenThousands + 1;

constexpr std::string_view kStatementHead = "v_";
constexpr std::string_view kRealTime = "r_";

// The '~' of a text one after another, looked for sixteen bytes at a time.
class TTildeScan {
public:
    explicit TTildeScan(std::string_view text)
        : p_(text.data()), end_(text.data() + text.size()), base_(p_) {}

    // The next '~'; null when there is none.
    const char* Next() {
        while (!mask_) {
            if (!Load())
                return nullptr;
        }
        const char* at = base_ + std::countr_zero(mask_);
        mask_ &= mask_ - 1;
        return at;
    }
    // Passes `count` (at least one) '~' and returns the last of them,
    // counting whole chunks at a time; null when fewer are left, with
    // `passed` those there were.
    const char* Skip(size_t count, size_t& passed) {
        passed = 0;
        for (;;) {
            const size_t here = Count(mask_);
            if (count - passed <= here) {
                for (; count - passed > 1; ++passed)
                    mask_ &= mask_ - 1;
                ++passed;
                return Next();
            }
            passed += here;
            mask_ = 0;
            if (!Load())
                return nullptr;
        }
    }

private:
    // Bits set in a sixteen-bit mask, without the library call a processor
    // of the baseline (no popcnt instruction) would need.
    static size_t Count(unsigned v) {
        v = v - ((v >> 1) & 0x5555u);
        v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
        v = (v + (v >> 4)) & 0x0F0Fu;
        return (v + (v >> 8)) & 0x1Fu;
    }

    // The next sixteen bytes (or what is left) into mask_; false at the end.
    bool Load() {
        if (p_ >= end_)
            return false;
        base_ = p_;
#if defined(__SSE2__)
        if (end_ - p_ >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
            mask_ =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('~'))));
            p_ += 16;
            return true;
        }
#endif
        mask_ = 0;
        for (unsigned bit = 0; bit < 16 && p_ < end_; ++bit, ++p_)
            mask_ |= static_cast<unsigned>(*p_ == '~') << bit;
        return true;
    }

    const char* p_;
    const char* const end_;
    const char* base_;  // where the bytes of mask_ begin
    unsigned mask_ = 0;
};

// STAR market volumes come in shares, the rest of the mainland's in lots.
int64_t VolumeUnit(std::string_view code) {
    return code.substr(0, 5) == "sh688" || code.substr(0, 5) == "sh689" ? 1 : 100;
}

// The exact amount from "price/volume/amount", else the amount in 10,000.
double AmountOf(const TFields& f) {
    const std::string_view pva = f[kPriceVolumeAmount];
    const size_t slash = pva.rfind('/');
    double amount = 0;
    if (slash != std::string_view::npos && ParseDouble(pva.substr(slash + 1), amount))
        return amount;
    return ToDouble(f[kAmountTenThousands]) * 10000.0;
}

// Whether a count's text is written exactly as IntegerText writes the
// count: read (count > 0), so nothing but digits; no sign or leading zero;
// short enough that a hundred times it still fits.
bool PlainCount(std::string_view sent, int64_t count) {
    return count > 0 && sent.size() <= 16 && sent[0] >= '1' && sent[0] <= '9';
}

// Up to sixteen characters as two overlapping fixed-size moves: a library
// call for each of a line's dozen volumes would cost more than the copy.
void CopyDigits(char* dst, std::string_view text) {
    const size_t n = text.size();
    const char* src = text.data();
    if (n >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            dst[i] = src[i];
    }
}

// count x unit (1 or 100) shares as IntegerText writes them. The text as
// sent, with "00" for lots, spares the conversion of the dozen volumes of
// every line.
TFigure SharesText(std::string_view sent, int64_t count, int64_t unit) {
    if (count == 0)
        return TFigure("0");
    if (PlainCount(sent, count)) {
        if (unit == 1)
            return TFigure(sent);
        if (unit == 100) {
            char text[18];
            CopyDigits(text, sent);
            text[sent.size()] = text[sent.size() + 1] = '0';
            return TFigure(std::string_view(text, sent.size() + 2));
        }
    }
    return TFigure(IntegerText(SaturatingMul(count, unit)));
}

// A count sent in lots (unit 100) or shares (unit 1) as whole lots.
TFigure LotsText(std::string_view sent, int64_t unit) {
    const int64_t count = ToInt64(sent);
    if (unit == 100 && PlainCount(sent, count))
        return TFigure(sent);
    return TFigure(IntegerText(SaturatingMul(count, unit) / 100));
}

// Not traded today (before the first trade, or suspended): the service
// then sends no open and no volume, and a price that is only indicative.
bool Traded(const TFields& f) {
    return PriceToMilli(f[kOpen]) != 0 || ToInt64(f[kVolume]) != 0;
}

// Change of a Hong Kong quote as the first service sends it: three
// decimals, the percentage too.
void SetHongKongChange(TQuoteData& q) {
    const int64_t prev = PriceToMilli(q.PrevClose);
    int64_t diff = 0;
    if (__builtin_sub_overflow(q.PriceMilli, prev, &diff)) {
        q.Change = q.ChangePct = "-";
        return;
    }
    q.Change = MilliText(diff);
    if (prev == 0) {
        q.ChangePct = "-";
        return;
    }
    TNumberText pct = FixedText(static_cast<double>(diff) * 100.0 / static_cast<double>(prev), 3);
    pct.Append('%');
    q.ChangePct = pct;
}

}  // namespace

TTencentQuotes::TTencentQuotes(TRecordLists& lists, TQuoteServices services)
    : TQuoteReader(lists, std::move(services)) {}

std::string TTencentQuotes::RequestCodes(std::string_view codes) {
    std::string out;
    out.reserve(codes.size() + codes.size() / 4);
    size_t start = 0;
    while (start < codes.size()) {
        size_t end = codes.find(',', start);
        if (end == std::string_view::npos)
            end = codes.size();
        const std::string_view code = codes.substr(start, end - start);
        if (code.substr(0, 2) == "hk")
            out += kRealTime;
        out += code;
        if (end < codes.size())
            out += ',';
        start = end + 1;
    }
    return out;
}

bool TTencentQuotes::HoldsQuotes(std::string_view reply) {
    return reply.find(kStatementHead) != std::string_view::npos &&
           reply.find("=\"") != std::string_view::npos &&
           reply.find("Kinsoku jikou desu!") == std::string_view::npos;
}

bool TTencentQuotes::GetData(const std::string& stockCodes, const std::string& indexCodes) {
    bool answered = true;
    answeredStocks_.clear();
    answeredIndices_.clear();
    auto pass = [&](const std::string& codes, void (TTencentQuotes::*apply)(const std::string&)) {
        if (codes.empty() || !StillWanted())
            return;
        std::string reply;
        QString error;
        services_.Get(services_.TencentListUrl + RequestCodes(codes), reply, error);
        if (!error.isEmpty() || !HoldsQuotes(reply)) {
            answered = false;
            if (!error.isEmpty())
                return;
        }
        (this->*apply)(DecodeGbk(reply));
    };
    pass(stockCodes, &TTencentQuotes::ApplyStockReply);
    pass(indexCodes, &TTencentQuotes::ApplyIndexReply);
    return answered;
}

bool TTencentQuotes::SplitStatement(std::string_view statement, std::string_view& code,
                                    std::string_view& values) {
    while (!statement.empty() && (statement.front() == ' ' || statement.front() == '\t'))
        statement.remove_prefix(1);
    if (statement.substr(0, kStatementHead.size()) != kStatementHead)
        return false;
    const size_t eq = statement.find('=');
    if (eq == std::string_view::npos || eq + 1 >= statement.size() || statement[eq + 1] != '"')
        return false;
    const size_t close = statement.rfind('"');
    if (close <= eq + 1)
        return false;  // no closing quote: cut off on the way
    code = statement.substr(kStatementHead.size(), eq - kStatementHead.size());
    if (code.substr(0, kRealTime.size()) == kRealTime)
        code.remove_prefix(kRealTime.size());
    values = statement.substr(eq + 2, close - eq - 2);
    return true;
}

void TTencentQuotes::SplitFields(std::string_view values, TFields& fields) {
    constexpr size_t kKept = kFloatShares + 1;
    if (fields.views_.size() < kKept)
        fields.views_.resize(kKept);
    std::string_view* const out = fields.views_.data();
    TTildeScan tildes(values);
    const char* start = values.data();
    const char* const end = start + values.size();
    size_t n = 0;
    for (; n < kLeastFields; ++n) {
        const char* at = tildes.Next();
        if (!at) {
            out[n] = std::string_view(start, static_cast<size_t>(end - start));
            fields.size_ = n + 1;
            return;
        }
        out[n] = std::string_view(start, static_cast<size_t>(at - start));
        start = at + 1;
    }
    // The fields between the amount and the float are read for nothing:
    // they are only counted, and their places keep the empty views they
    // were made with.
    size_t passed = 0;
    const char* at = tildes.Skip(kFloatShares - n, passed);
    if (!at) {
        fields.size_ = n + passed + 1;
        return;
    }
    start = at + 1;
    const char* next = tildes.Next();
    out[kFloatShares] = std::string_view(start, static_cast<size_t>((next ? next : end) - start));
    fields.size_ = kKept;
}

std::string TTencentQuotes::QuoteTimeOf(std::string_view stamp) {
    auto digits = [](std::string_view text) {
        for (char c : text)
            if (c < '0' || c > '9')
                return false;
        return true;
    };
    std::string time;
    if (stamp.size() == 14 && digits(stamp)) {
        time.reserve(8);
        time.append(stamp.substr(8, 2)).append(1, ':');
        time.append(stamp.substr(10, 2)).append(1, ':');
        time.append(stamp.substr(12, 2));
    } else if (const size_t blank = stamp.find(' '); blank != std::string_view::npos) {
        time = std::string(stamp.substr(blank + 1));
    }
    if (ParseQuoteMinute(time) < 0)
        time.clear();
    return time;
}

template <class Apply>
void TTencentQuotes::ForEachLine(const std::string& reply, Apply&& apply) {
    std::lock_guard<std::recursive_mutex> lock(lists_.ListLock());
    if (!StillWanted())
        return;
    today_ = Clock::Today();
    receivedMs_ = Clock::Now().toMSecsSinceEpoch();
    const std::string_view text(reply);
    // Statements end at ';', line breaks, or both: find each kind with
    // memchr and remember the next of each, so the scan stays linear.
    auto next = [&text](char c, size_t from) {
        const void* at = std::memchr(text.data() + from, c, text.size() - from);
        return at ? static_cast<size_t>(static_cast<const char*>(at) - text.data()) : text.size();
    };
    size_t nextSemi = next(';', 0), nextLf = next('\n', 0), nextCr = next('\r', 0);
    size_t start = 0;
    while (start < text.size()) {
        if (nextSemi < start)
            nextSemi = next(';', start);
        if (nextLf < start)
            nextLf = next('\n', start);
        if (nextCr < start)
            nextCr = next('\r', start);
        const size_t end = std::min({nextSemi, nextLf, nextCr});
        std::string_view code, values;
        if (SplitStatement(text.substr(start, end - start), code, values)) {
            SplitFields(values, fields_);
            // The code field must agree with the statement's code: a line
            // run into another is no quote.
            const std::string_view number = code.size() > 2 ? code.substr(2) : std::string_view();
            if (fields_.size() >= kLeastFields && fields_[kCode] == number) {
                const std::string time = QuoteTimeOf(fields_[kTime]);
                if (!time.empty()) {
                    try {
                        apply(code, time);
                    } catch (...) {
                        // One bad line (a failed store write) costs that line only.
                    }
                }
            }
        }
        start = end + 1;
    }
}

void TTencentQuotes::ApplyStockReply(const std::string& reply) {
    answeredStocks_.clear();
    size_t next = 0;  // replies come in the order asked: where the next record probably is
    ForEachLine(reply, [this, &next](std::string_view code, const std::string& time) {
        if (code.size() != 7 && code.size() != 8)
            return;
        const int pos = lists_.FindStockByCode(code.substr(2), next);
        if (pos < 0)
            return;
        const TLinePrices prices{PriceToMilli(fields_[kPrice]), PriceToMilli(fields_[kPrevClose])};
        if (prices.Price == 0 && prices.PrevClose == 0)
            return;  // no quote: a code the service lists but does not quote
        next = static_cast<size_t>(pos) + 1;
        ApplyStockLine(*lists_.Stock(pos), code, time, prices);
        answeredStocks_.emplace_back(code.substr(2));
    });
}

void TTencentQuotes::ApplyIndexReply(const std::string& reply) {
    answeredIndices_.clear();
    ForEachLine(reply, [this](std::string_view code, const std::string& time) {
        const int pos = lists_.FindIndexByCode(code);
        if (pos < 0 || AllZero(fields_[kPrice], fields_[kPrevClose]))
            return;
        ApplyIndexLine(*lists_.IndexRecord(pos), code, time);
        answeredIndices_.emplace_back(code);
    });
}

void TTencentQuotes::ApplyStockLine(TMainInfo& record, std::string_view code,
                                    const std::string& time, const TLinePrices& prices) {
    const bool hongKong = code.substr(0, 2) == "hk";
    const TFields& f = fields_;
    TSeriesQuote seen;
    auto apply = [&](TQuoteData& q) {
        if (hongKong)
            ApplyHongKongFields(q, f, time);
        else
            ApplyMainlandFields(q, f, VolumeUnit(code), time, prices);
        seen = {q.PriceMilli, q.VolumeShares};
        q.ReceivedMs = receivedMs_;
    };
    // Once the name and the full code are known (every refresh but the
    // first) the whole line is written under one hold of the lock.
    const bool applied = record.Update([&](TQuoteData& q) {
        if (q.CodeEx != code || q.Name.empty() || q.Name != f[kName])
            return false;
        apply(q);
        return true;
    });
    if (!applied) {
        LearnCodeExAndName(record, code.substr(2), code, f[kName]);
        record.Update(apply);
    }
    FeedSeries(record, seen, time, hongKong, true);
}

void TTencentQuotes::ApplyMainlandFields(TQuoteData& q, const TFields& f, int64_t unit,
                                         const std::string& time, const TLinePrices& prices) {
    q.PrevClose = f[kPrevClose];
    const bool traded = Traded(f);
    q.Price = traded ? f[kPrice] : f[kPrevClose];
    const int64_t priceMilli = traded ? prices.Price : prices.PrevClose;
    if (traded)
        SetChange(q.Change, q.ChangePct, priceMilli, prices.PrevClose);
    else
        q.Change = q.ChangePct = "-";
    q.LastPriceMilli = q.PriceMilli;
    q.PriceMilli = priceMilli;
    int64_t bids = 0, asks = 0;
    for (size_t i = 0; i < 5; ++i) {
        const std::string_view bidSent = f[kFirstBid + 2 * i + 1];
        const std::string_view askSent = f[kFirstAsk + 2 * i + 1];
        const int64_t bid = ToInt64(bidSent);
        const int64_t ask = ToInt64(askSent);
        q.Bids[i].Price = f[kFirstBid + 2 * i];
        q.Bids[i].Vol = SharesText(bidSent, bid, unit);
        q.Asks[i].Price = f[kFirstAsk + 2 * i];
        q.Asks[i].Vol = SharesText(askSent, ask, unit);
        bids = SaturatingAdd(bids, SaturatingMul(bid, unit));
        asks = SaturatingAdd(asks, SaturatingMul(ask, unit));
    }
    q.BidPrice = f[kFirstBid];
    q.AskPrice = f[kFirstAsk];
    // The best levels in lots: what the service sent, for lots.
    q.BidVol = LotsText(f[kFirstBid + 1], unit);
    q.AskVol = LotsText(f[kFirstAsk + 1], unit);
    q.VolumeShares = SaturatingMul(ToInt64(f[kVolume]), unit);
    SetLots(q.VolumeText, "0", q.VolumeShares);  // the text counts only when there are none
    q.AmountText = ThousandsText(AmountOf(f) * 0.0001);
    q.Open = f[kOpen];
    q.High = f[kHigh];
    q.Low = f[kLow];
    SetPercent(q.OrderRatio, OrderRatio(bids, asks));
    // The float comes with the quote (units of 10,000 shares as kept); the
    // snapshot saves it as "LTGB".
    if (const int64_t floatShares = ToInt64(f[kFloatShares]); floatShares >= 10000)
        q.FloatShares = floatShares / 10000;
    SetPercent(q.TurnoverRate, TurnoverRate(q.VolumeShares, q.FloatShares));
    q.QuoteTime = time;
    q.QuoteDay = QuoteDayOf(f[kTime]);
}

void TTencentQuotes::ApplyHongKongFields(TQuoteData& q, const TFields& f, const std::string& time) {
    q.PrevClose = f[kPrevClose];
    const bool traded = Traded(f);
    q.Price = traded ? f[kPrice] : f[kPrevClose];
    q.LastPriceMilli = q.PriceMilli;
    q.PriceMilli = PriceToMilli(q.Price);
    if (traded) {
        SetHongKongChange(q);
    } else {
        q.Change = q.ChangePct = "-";
    }
    q.BidPrice = f[kFirstBid];
    q.BidVol = "-";
    q.AskPrice = f[kFirstAsk];
    q.AskVol = "-";
    q.VolumeShares = ToInt64(f[kVolume]);  // shares
    SetLots(q.VolumeText, f[kVolume], q.VolumeShares);
    q.AmountText = ThousandsText(AmountOf(f) * 0.0001);
    q.Open = f[kOpen];
    q.High = f[kHigh];
    q.Low = f[kLow];
    for (size_t i = 0; i < 5; ++i)
        q.Bids[i] = q.Asks[i] = TLevel{};
    q.OrderRatio = "-";
    q.TurnoverRate = "-";
    q.QuoteTime = time;
    q.QuoteDay = QuoteDayOf(f[kTime]);
}

void TTencentQuotes::ApplyIndexLine(TMainInfo& record, std::string_view code,
                                    const std::string& time) {
    const TFields& f = fields_;
    const bool hongKong = code.substr(0, 2) == "hk";
    // The Shenzhen component index shows the amount of the CSI 300, as
    // with the first service.
    const bool isSzComponent = code == "sz399001";
    TFigure amount;
    TSeriesQuote seen;
    record.Update([&](TQuoteData& q) {
        q.Price = f[kPrice];
        q.PrevClose = f[kPrevClose];
        q.LastPriceMilli = q.PriceMilli;
        q.PriceMilli = PriceToMilli(q.Price);
        // No up/down counts come from this service: none from another
        // stays beside its figures.
        q.BidPrice = q.BidVol = q.AskPrice = q.AskVol = "-";
        if (hongKong) {
            SetHongKongChange(q);
            q.VolumeText = "-";
            q.VolumeShares = 0;
            q.AmountText = ThousandsText(AmountOf(f));
        } else {
            SetChange(q.Change, q.ChangePct, q.PriceMilli, PriceToMilli(q.PrevClose));
            q.VolumeShares = SaturatingMul(ToInt64(f[kVolume]), 100);
            SetLots(q.VolumeText, IntegerText(q.VolumeShares), q.VolumeShares);
            if (!isSzComponent) {
                q.AmountText = ThousandsText(AmountOf(f) * 0.0001);
                amount = q.AmountText;
            }
        }
        q.Open = f[kOpen];
        q.High = f[kHigh];
        q.Low = f[kLow];
        q.OrderRatio = "-";
        q.TurnoverRate = "-";
        q.QuoteTime = time;
        q.QuoteDay = QuoteDayOf(f[kTime]);
        seen = {q.PriceMilli, q.VolumeShares};
        q.ReceivedMs = receivedMs_;
    });
    if (code == "sh000300") {
        const int sz = lists_.FindIndexByCode("sz399001");
        if (sz >= 0)
            lists_.IndexRecord(sz)->Update([&](TQuoteData& q) { q.AmountText = amount; });
    }
    // Hong Kong indices keep the mainland hours and have no pre-open reset,
    // as with the first service.
    FeedSeries(record, seen, time, false, !hongKong);
}

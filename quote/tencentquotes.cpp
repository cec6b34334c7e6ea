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

// STAR market volumes come in shares, the rest of the mainland's in lots.
int64_t VolumeUnit(std::string_view code) {
    return code.substr(0, 5) == "sh688" || code.substr(0, 5) == "sh689" ? 1 : 100;
}

// The exact amount from "price/volume/amount", else the amount in 10,000.
double AmountOf(const std::vector<std::string_view>& f) {
    const std::string_view pva = f[kPriceVolumeAmount];
    const size_t slash = pva.rfind('/');
    double amount = 0;
    if (slash != std::string_view::npos && ParseDouble(pva.substr(slash + 1), amount))
        return amount;
    return ToDouble(f[kAmountTenThousands]) * 10000.0;
}

// Not traded today (before the first trade, or suspended): the service
// then sends no open and no volume, and a price that is only indicative.
bool Traded(const std::vector<std::string_view>& f) {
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

void TTencentQuotes::SplitFields(std::string_view values, std::vector<std::string_view>& fields) {
    fields.clear();
    const char* start = values.data();
    const char* p = start;
    const char* const end = start + values.size();
#if defined(__SSE2__)
    // A line is some seventy short fields: look at sixteen bytes at a time
    // and visit only the separators among them.
    const __m128i tildes = _mm_set1_epi8('~');
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tildes)));
        while (found) {
            const char* at = p + std::countr_zero(found);
            fields.emplace_back(start, static_cast<size_t>(at - start));
            start = at + 1;
            found &= found - 1;
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == '~') {
            fields.emplace_back(start, static_cast<size_t>(p - start));
            start = p + 1;
        }
    }
    fields.emplace_back(start, static_cast<size_t>(end - start));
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
    ForEachLine(reply, [this](std::string_view code, const std::string& time) {
        if (code.size() != 7 && code.size() != 8)
            return;
        const int pos = lists_.FindStockByCode(code.substr(2));
        if (pos < 0 || AllZero(fields_[kPrice], fields_[kPrevClose]))
            return;
        ApplyStockLine(*lists_.Stock(pos), code, time);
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
                                    const std::string& time) {
    const bool hongKong = code.substr(0, 2) == "hk";
    const std::vector<std::string_view>& f = fields_;
    TSeriesQuote seen;
    auto apply = [&](TQuoteData& q) {
        if (hongKong)
            ApplyHongKongFields(q, f, time);
        else
            ApplyMainlandFields(q, f, VolumeUnit(code), time);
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

void TTencentQuotes::ApplyMainlandFields(TQuoteData& q, const std::vector<std::string_view>& f,
                                         int64_t unit, const std::string& time) {
    q.PrevClose = f[kPrevClose];
    if (Traded(f)) {
        q.Price = f[kPrice];
        SetChange(q.Change, q.ChangePct, PriceToMilli(q.Price), PriceToMilli(q.PrevClose));
    } else {
        q.Price = q.PrevClose;
        q.Change = q.ChangePct = "-";
    }
    q.LastPriceMilli = q.PriceMilli;
    q.PriceMilli = PriceToMilli(q.Price);
    int64_t bids = 0, asks = 0;
    for (size_t i = 0; i < 5; ++i) {
        const int64_t bid = SaturatingMul(ToInt64(f[kFirstBid + 2 * i + 1]), unit);
        const int64_t ask = SaturatingMul(ToInt64(f[kFirstAsk + 2 * i + 1]), unit);
        q.Bids[i].Price = f[kFirstBid + 2 * i];
        q.Bids[i].Vol = IntegerText(bid);
        q.Asks[i].Price = f[kFirstAsk + 2 * i];
        q.Asks[i].Vol = IntegerText(ask);
        bids = SaturatingAdd(bids, bid);
        asks = SaturatingAdd(asks, ask);
    }
    q.BidPrice = f[kFirstBid];
    q.BidVol = IntegerText(SaturatingMul(ToInt64(f[kFirstBid + 1]), unit) / 100);
    q.AskPrice = f[kFirstAsk];
    q.AskVol = IntegerText(SaturatingMul(ToInt64(f[kFirstAsk + 1]), unit) / 100);
    q.VolumeShares = SaturatingMul(ToInt64(f[kVolume]), unit);
    SetLots(q.VolumeText, IntegerText(q.VolumeShares), q.VolumeShares);
    q.AmountText = ThousandsText(AmountOf(f) * 0.0001);
    q.Open = f[kOpen];
    q.High = f[kHigh];
    q.Low = f[kLow];
    SetPercent(q.OrderRatio, OrderRatio(bids, asks));
    // The float comes with the quote (units of 10,000 shares as kept); the
    // snapshot saves it as "LTGB".
    if (const int64_t floatShares = ToInt64(f.size() > kFloatShares ? f[kFloatShares] : "");
        floatShares >= 10000)
        q.FloatShares = floatShares / 10000;
    SetPercent(q.TurnoverRate, TurnoverRate(q.VolumeShares, q.FloatShares));
    q.QuoteTime = time;
    q.QuoteDay = QuoteDayOf(f[kTime]);
}

void TTencentQuotes::ApplyHongKongFields(TQuoteData& q, const std::vector<std::string_view>& f,
                                         const std::string& time) {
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
    const std::vector<std::string_view>& f = fields_;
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

#include "quote/getwebdata.h"

#include "intraday/realtimedata.h"
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/quotefigures.h"
#include "quote/recordlists.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Eight bytes of text as a word whose lowest byte is the first character.
inline uint64_t LoadWord(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

constexpr std::string_view kStatementHead = "var hq_str_";

}  // namespace

TGetWebData::TGetWebData(TRecordLists& lists, TQuoteServices services)
    : TQuoteReader(lists, std::move(services)) {
    askEmptyLists_ = true;
}

bool TGetWebData::GetData(const std::string& stockCodes, const std::string& indexCodes) {
    bool answered = true;
    answeredStocks_.clear();
    answeredIndices_.clear();
    // counts: whether the pass's answer says anything of the service.
    auto pass = [&](const std::string& codes, void (TGetWebData::*apply)(std::string),
                    bool counts) {
        if (!StillWanted() || (codes.empty() && !askEmptyLists_))
            return;
        std::string reply;
        QString error;
        services_.Get(services_.QuoteListUrl + codes, reply, error);
        const bool asked = counts && !codes.empty();
        if (!error.isEmpty() || !HoldsQuotes(reply)) {
            if (asked)
                answered = false;
            if (!error.isEmpty())
                return;  // a failed request skips its pass only
        }
        (this->*apply)(DecodeGbk(reply));
    };
    pass(stockCodes, &TGetWebData::ApplyStockReply, true);
    pass(indexCodes, &TGetWebData::ApplyIndexReply, true);
    std::string countCodes;
    countCodes.reserve(indexCodes.size() * 2);
    for (char c : indexCodes) {
        if (c == ',')
            countCodes += "_zdp";
        countCodes += c;
    }
    pass(countCodes, &TGetWebData::ApplyCountsReply, false);
    return answered;
}

bool TGetWebData::HoldsQuotes(std::string_view reply) {
    return reply.find(kStatementHead) != std::string_view::npos &&
           reply.find("Kinsoku jikou desu!") == std::string_view::npos;
}

void TGetWebData::SplitReply(std::string& reply, std::vector<std::string_view>& lines,
                             bool joinShortCodes) {
    lines.clear();
    char* const text = reply.data();
    const size_t size = reply.size();
    // Statements end at ';', line breaks, or both: find each kind with
    // memchr and remember the next of each, so the scan stays linear.
    auto next = [&](char c, size_t from) {
        const void* at = std::memchr(text + from, c, size - from);
        return at ? static_cast<size_t>(static_cast<const char*>(at) - text) : size;
    };
    size_t nextSemi = next(';', 0), nextLf = next('\n', 0), nextCr = next('\r', 0);
    size_t start = 0;
    while (start < size) {
        if (nextSemi < start)
            nextSemi = next(';', start);
        if (nextLf < start)
            nextLf = next('\n', start);
        if (nextCr < start)
            nextCr = next('\r', start);
        const size_t end = std::min({nextSemi, nextLf, nextCr});
        char* const piece = text + start;
        const size_t len = end - start;
        start = end + 1;
        if (len == 0)
            continue;
        if (len >= 2 && piece[len - 1] == '"' && piece[len - 2] == '"')
            continue;  // a code the service does not know
        const char* eqAt = static_cast<const char*>(std::memchr(piece, '=', len));
        if (!eqAt) {
            lines.emplace_back(piece, len);
            continue;
        }
        // "var hq_str_CODE=\"VALUES" becomes "CODE,VALUES": the code moves
        // right over the '=' and the quote, so the line ends where it did.
        const size_t eq = static_cast<size_t>(eqAt - piece);
        const size_t codeStart = kStatementHead.size();
        const size_t codeLen = eq > codeStart ? eq - codeStart : 0;
        const size_t valueAt = std::min(eq + 2, len);
        const size_t sep = joinShortCodes && codeLen == 7 ? 0 : 1;
        const size_t lineAt = valueAt - sep - codeLen;
        std::memmove(piece + lineAt, piece + codeStart, codeLen);
        if (sep)
            piece[lineAt + codeLen] = ',';
        lines.emplace_back(piece + lineAt, len - lineAt);
    }
}

void TGetWebData::SplitFields(std::string_view line, TFields& fields) {
    // Never more fields than characters and one; the commas of a line too
    // long to size the storage that way are counted instead.
    constexpr size_t kSizeByLength = 4096;
    const size_t most = line.size() < kSizeByLength
                            ? line.size() + 1
                            : static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1;
    if (fields.views_.size() < most)
        fields.views_.resize(most);
    std::string_view* const first = fields.views_.data();
    std::string_view* out = first;

    // A quote line is some thirty short fields: look at eight bytes at a
    // time and visit only the commas among them.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kCommas = kOnes * ',';
    const char* const end = line.data() + line.size();
    const char* start = line.data();
    const char* p = start;
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor has the instructions.
    const __m128i commas16 = _mm_set1_epi8(',');
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, commas16)));
        while (found) {
            const char* comma = p + std::countr_zero(found);
            *out++ = std::string_view(start, comma - start);
            start = comma + 1;
            found &= found - 1;
        }
    }
#endif
    for (; end - p >= 8; p += 8) {
        const uint64_t word = LoadWord(p) ^ kCommas;  // a comma becomes a zero byte
        // High bit set exactly in the zero bytes; no carry crosses bytes.
        uint64_t zeros = ~(((word & kLow7) + kLow7) | word | kLow7);
        while (zeros) {
            const char* comma = p + std::countr_zero(zeros) / 8;
            *out++ = std::string_view(start, comma - start);
            start = comma + 1;
            zeros &= zeros - 1;
        }
    }
    for (; p < end; ++p) {
        if (*p == ',') {
            *out++ = std::string_view(start, p - start);
            start = p + 1;
        }
    }
    if (start < end) {
        // Drop the final character (the closing quote) whole, never half of
        // a multi-byte one.
        const char* last = end - 1;
        while (last > start && (static_cast<unsigned char>(*last) & 0xC0) == 0x80)
            --last;
        *out++ = std::string_view(start, last - start);
    }
    fields.size_ = static_cast<size_t>(out - first);
}

// The record a stock line is for: its code is the text before the first
// comma, without the market prefix.
TMainInfo* TGetWebData::StockRecordOf(std::string_view line) {
    // Only a code of 7 or 8 characters counts, so nine are enough to look at.
    size_t codeLength = 0;
    while (codeLength < line.size() && codeLength < 9 && line[codeLength] != ',')
        ++codeLength;
    if (codeLength != 8 && codeLength != 7)
        return nullptr;
    const std::string_view code = line.substr(0, codeLength);
    const int pos = lists_.FindStockByCode(code.substr(2), nextStock_);
    if (pos < 0)
        return nullptr;
    nextStock_ = static_cast<size_t>(pos) + 1;
    return lists_.Stock(pos);
}

void TGetWebData::ApplyStockReply(std::string reply) {
    std::lock_guard<std::recursive_mutex> lock(lists_.ListLock());
    if (!StillWanted())
        return;
    today_ = Clock::Today();
    receivedMs_ = Clock::Now().toMSecsSinceEpoch();
    SplitReply(reply, lines_, false);
    // With thousands of watched securities the records no longer fit the
    // cache: find them all first, then fetch each a few lines ahead of its
    // turn so that writing it does not wait on memory.
    records_.resize(lines_.size());
    answeredStocks_.clear();
    nextStock_ = 0;
    for (size_t i = 0; i < lines_.size(); ++i)
        records_[i] = StockRecordOf(lines_[i]);
    constexpr size_t kAhead = 4;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i + kAhead < records_.size() && records_[i + kAhead])
            records_[i + kAhead]->PrefetchQuote();
        if (!records_[i])
            continue;
        SplitFields(lines_[i], fields_);
        try {
            if (ApplyStockLine(*records_[i], fields_))
                answeredStocks_.emplace_back(FieldAt(fields_, 0).substr(2));
        } catch (...) {
            // One bad line (a failed store write) costs that line only.
        }
    }
}

void TGetWebData::ApplyIndexReply(std::string reply) {
    answeredIndices_.clear();
    ApplyIndexLines(std::move(reply), &TGetWebData::ApplyIndexLine);
}

void TGetWebData::ApplyCountsReply(std::string reply) {
    ApplyIndexLines(std::move(reply), &TGetWebData::ApplyCountsLine);
}

void TGetWebData::ApplyIndexLines(std::string reply, LineHandler apply) {
    std::lock_guard<std::recursive_mutex> lock(lists_.ListLock());
    if (!StillWanted())
        return;
    today_ = Clock::Today();
    receivedMs_ = Clock::Now().toMSecsSinceEpoch();
    SplitReply(reply, lines_, true);
    for (const std::string_view line : lines_) {
        SplitFields(line, fields_);
        try {
            (this->*apply)(fields_);
        } catch (...) {
            // One bad line costs that line only.
        }
    }
}

bool TGetWebData::ApplyStockLine(TMainInfo& record, const TFields& f) {
    const std::string_view code = FieldAt(f, 0);
    const bool aShare = code.size() == 8;
    if (aShare ? AllZero(FieldAt(f, 4), FieldAt(f, 3)) : AllZero(FieldAt(f, 7), FieldAt(f, 4)))
        return false;
    const std::string_view name = FieldAt(f, aShare ? 1 : 2);
    TSeriesQuote seen;
    auto apply = [&](TQuoteData& q) {
        if (aShare)
            ApplyAShareFields(q, f);
        else
            ApplyHongKongFields(q, f);
        seen = {q.PriceMilli, q.VolumeShares};
        q.ReceivedMs = receivedMs_;
    };
    // Once the name and the full code are known (every refresh but the
    // first) the whole line is written under one hold of the lock.
    const bool applied = record.Update([&](TQuoteData& q) {
        if (q.CodeEx != code || q.Name.empty() || q.Name != name)
            return false;
        apply(q);
        return true;
    });
    if (!applied) {
        LearnCodeExAndName(record, code.substr(2), code, name);
        record.Update(apply);
    }
    FeedSeries(record, seen, FieldAt(f, aShare ? 32 : 19), !aShare, true);
    return true;
}

void TGetWebData::ApplyAShareFields(TQuoteData& q, const TFields& f) {
    q.Price = FieldAt(f, 4);
    q.PrevClose = FieldAt(f, 3);
    const bool traded = q.Price != "0.00";
    if (!traded)
        q.Price = q.PrevClose;
    const int64_t priceMilli = PriceToMilli(q.Price);
    if (traded) {
        SetChange(q.Change, q.ChangePct, priceMilli, PriceToMilli(q.PrevClose));
    } else {
        q.ChangePct = "-";
        q.Change = "-";
    }
    q.LastPriceMilli = q.PriceMilli;
    q.PriceMilli = priceMilli;
    int64_t bids = 0, asks = 0;
    int64_t bestBidVol = 0, bestAskVol = 0;
    for (size_t i = 0; i < 5; ++i) {
        q.Bids[i].Vol = FieldAt(f, 11 + 2 * i);
        q.Bids[i].Price = FieldAt(f, 12 + 2 * i);
        q.Asks[i].Vol = FieldAt(f, 21 + 2 * i);
        q.Asks[i].Price = FieldAt(f, 22 + 2 * i);
        const int64_t bid = ToInt64(q.Bids[i].Vol);
        const int64_t ask = ToInt64(q.Asks[i].Vol);
        if (i == 0) {
            bestBidVol = bid;
            bestAskVol = ask;
        }
        bids = SaturatingAdd(bids, bid);
        asks = SaturatingAdd(asks, ask);
    }
    q.BidPrice = FieldAt(f, 7);
    q.BidVol = IntegerText(bestBidVol / 100);
    q.AskPrice = FieldAt(f, 8);
    q.AskVol = IntegerText(bestAskVol / 100);
    q.VolumeShares = ToInt64(FieldAt(f, 9));
    SetLots(q.VolumeText, FieldAt(f, 9), q.VolumeShares);
    q.AmountText = ThousandsText(ToDouble(FieldAt(f, 10)) * 0.0001);
    q.Open = FieldAt(f, 2);
    q.High = FieldAt(f, 5);
    q.Low = FieldAt(f, 6);
    SetPercent(q.OrderRatio, OrderRatio(bids, asks));
    SetPercent(q.TurnoverRate, TurnoverRate(q.VolumeShares, q.FloatShares));
    q.QuoteTime = FieldAt(f, 32);
    q.QuoteDay = QuoteDayOf(FieldAt(f, 31));
}

// The date precedes the time; lines with a minute between them are seen
// too.
int32_t TGetWebData::HongKongQuoteDay(const TFields& f) {
    const int32_t day = QuoteDayOf(FieldAt(f, 18));
    return day != 0 ? day : QuoteDayOf(FieldAt(f, 17));
}

void TGetWebData::ApplyHongKongFields(TQuoteData& q, const TFields& f) {
    q.Price = FieldAt(f, 7);
    q.PrevClose = FieldAt(f, 4);
    if (q.Price == "0.000") {
        q.Price = q.PrevClose;
        q.ChangePct = "-";
        q.Change = "-";
    } else {
        q.Change = FieldAt(f, 8);
        SetSentPercent(q.ChangePct, FieldAt(f, 9));
    }
    q.LastPriceMilli = q.PriceMilli;
    q.PriceMilli = PriceToMilli(q.Price);
    q.BidPrice = FieldAt(f, 10);
    q.BidVol = "-";
    q.AskPrice = FieldAt(f, 11);
    q.AskVol = "-";
    q.VolumeShares = ToInt64(FieldAt(f, 13));
    SetLots(q.VolumeText, FieldAt(f, 13), q.VolumeShares);
    q.AmountText = ThousandsText(ToDouble(FieldAt(f, 12)) * 0.0001);
    q.Open = FieldAt(f, 3);
    q.High = FieldAt(f, 5);
    q.Low = FieldAt(f, 6);
    for (size_t i = 0; i < 5; ++i)
        q.Bids[i] = q.Asks[i] = TLevel{};
    q.OrderRatio = "-";
    q.TurnoverRate = "-";
    q.QuoteTime = FieldAt(f, 19);
    q.QuoteDay = HongKongQuoteDay(f);
}

void TGetWebData::ApplyIndexLine(const TFields& f) {
    const std::string_view code = FieldAt(f, 0);
    const int pos = lists_.FindIndexByCode(code);
    if (pos < 0)
        return;
    const bool hongKong = code.substr(0, 2) == "hk";
    if (hongKong ? AllZero(FieldAt(f, 7), FieldAt(f, 4)) : AllZero(FieldAt(f, 4), FieldAt(f, 3)))
        return;
    answeredIndices_.emplace_back(code);
    TMainInfo& record = *lists_.IndexRecord(pos);
    TSeriesQuote seen;

    if (!hongKong) {
        const bool isSzComponent = code == "sz399001";
        TFigure amount;
        record.Update([&](TQuoteData& q) {
            q.Price = FieldAt(f, 4);
            q.PrevClose = FieldAt(f, 3);
            q.LastPriceMilli = q.PriceMilli;
            q.PriceMilli = PriceToMilli(q.Price);
            SetChange(q.Change, q.ChangePct, q.PriceMilli, PriceToMilli(q.PrevClose));
            q.BidVol = "-";
            q.AskPrice = "-";
            q.AskVol = "-";
            q.VolumeShares = ToInt64(FieldAt(f, 9));
            SetLots(q.VolumeText, FieldAt(f, 9), q.VolumeShares);
            // The Shenzhen component index shows the amount of the CSI 300.
            if (!isSzComponent) {
                q.AmountText = ThousandsText(ToDouble(FieldAt(f, 10)) * 0.0001);
                amount = q.AmountText;
            }
            q.Open = FieldAt(f, 2);
            q.High = FieldAt(f, 5);
            q.Low = FieldAt(f, 6);
            q.OrderRatio = "-";
            q.TurnoverRate = "-";
            q.QuoteTime = FieldAt(f, 32);
            q.QuoteDay = QuoteDayOf(FieldAt(f, 31));
            seen = {q.PriceMilli, q.VolumeShares};
            q.ReceivedMs = receivedMs_;
        });
        if (code == "sh000300") {
            const int sz = lists_.FindIndexByCode("sz399001");
            if (sz >= 0)
                lists_.IndexRecord(sz)->Update([&](TQuoteData& q) { q.AmountText = amount; });
        }
        FeedSeries(record, seen, FieldAt(f, 32), false, true);
        return;
    }

    record.Update([&](TQuoteData& q) {
        q.Price = FieldAt(f, 7);
        q.PrevClose = FieldAt(f, 4);
        q.LastPriceMilli = q.PriceMilli;
        q.PriceMilli = PriceToMilli(q.Price);
        q.Change = FieldAt(f, 8);
        SetSentPercent(q.ChangePct, FieldAt(f, 9));
        q.BidVol = "-";
        q.AskPrice = "-";
        q.AskVol = "-";
        q.VolumeText = "-";
        q.VolumeShares = 0;
        q.AmountText = ThousandsText(ToDouble(FieldAt(f, 12)));
        q.Open = FieldAt(f, 3);
        q.High = FieldAt(f, 5);
        q.Low = FieldAt(f, 6);
        q.OrderRatio = "-";
        q.TurnoverRate = "-";
        q.QuoteTime = FieldAt(f, 19);
        q.QuoteDay = HongKongQuoteDay(f);
        seen = {q.PriceMilli, q.VolumeShares};
        q.ReceivedMs = receivedMs_;
    });
    // Hong Kong indices keep the mainland hours and have no pre-open reset.
    FeedSeries(record, seen, FieldAt(f, 19), false, false);
}

void TGetWebData::ApplyCountsLine(const TFields& f) {
    const std::string_view field0 = FieldAt(f, 0);
    if (field0 == "sz399001_zdp" || field0.size() < 4)
        return;  // it shows the counts of sz399107 instead
    const std::string_view code = field0.substr(0, field0.size() - 4);
    const int pos = lists_.FindIndexByCode(code);
    if (pos < 0)
        return;
    const std::string rising(FieldAt(f, 1)), falling(FieldAt(f, 2)), unchanged(FieldAt(f, 3));
    auto setCounts = [&](TQuoteData& q) {
        q.BidPrice = rising;
        q.AskPrice = falling;
        q.BidVol = unchanged;
    };
    lists_.IndexRecord(pos)->Update(setCounts);
    if (code == "sz399107") {
        const int sz = lists_.FindIndexByCode("sz399001");
        if (sz >= 0)
            lists_.IndexRecord(sz)->Update(setCounts);
    }
}

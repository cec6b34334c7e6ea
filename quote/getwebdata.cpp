#include "quote/getwebdata.h"

#include "intraday/realtimedata.h"
#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/recordlists.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::string_view kStatementHead = "var hq_str_";

// Volume in lots of 100 for display: "%.0n" of shares × 0.01. Whole share
// counts take the exact integer way (halves away from zero, as the
// formatter rounds); anything else goes through the double.
std::string Lots(std::string_view sharesText, int64_t shares) {
    if (shares != 0 || sharesText == "0")
        return FormatThousands(static_cast<double>((shares + (shares < 0 ? -50 : 50)) / 100), 0);
    return FormatThousands(ToDouble(sharesText) * 0.01, 0);
}

std::string ChangeText(int64_t diffMilli) {
    return FormatFixed(diffMilli * 0.001, 3);
}

// A float figure is widened exactly before formatting.
std::string PercentText(double value) {
    std::string text = FormatFixed(value, 2);
    text += '%';
    return text;
}

std::string ChangePctText(int64_t diffMilli, int64_t prevCloseMilli) {
    // Without a previous close there is no percentage to show.
    if (prevCloseMilli == 0)
        return "-";
    return PercentText(diffMilli * 100.0 / prevCloseMilli);
}

}  // namespace

TGetWebData::TGetWebData(TRecordLists& lists, TQuoteServices services)
    : lists_(lists), services_(std::move(services)) {}

void TGetWebData::GetData(const std::string& stockCodes, const std::string& indexCodes) {
    auto pass = [this](const std::string& codes, void (TGetWebData::*apply)(std::string)) {
        if (!StillWanted())
            return;
        std::string reply;
        QString error;
        services_.Get(services_.QuoteListUrl + codes, reply, error);
        if (!error.isEmpty())
            return;  // a failed request skips its pass only
        (this->*apply)(DecodeGbk(reply));
    };
    pass(stockCodes, &TGetWebData::ApplyStockReply);
    pass(indexCodes, &TGetWebData::ApplyIndexReply);
    std::string countCodes;
    countCodes.reserve(indexCodes.size() * 2);
    for (char c : indexCodes) {
        if (c == ',')
            countCodes += "_zdp";
        countCodes += c;
    }
    pass(countCodes, &TGetWebData::ApplyCountsReply);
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

void TGetWebData::SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    // Fields are a few characters long: a plain scan beats a memchr call
    // per field.
    const char* const end = line.data() + line.size();
    const char* start = line.data();
    for (const char* p = start; p < end; ++p) {
        if (*p == ',') {
            fields.emplace_back(start, p - start);
            start = p + 1;
        }
    }
    if (start < end) {
        // Drop the final character (the closing quote) whole, never half of
        // a multi-byte one.
        const char* last = end - 1;
        while (last > start && (static_cast<unsigned char>(*last) & 0xC0) == 0x80)
            --last;
        fields.emplace_back(start, last - start);
    }
}

bool TGetWebData::StillWanted() const {
    return !services_.StillWanted || services_.StillWanted();
}

void TGetWebData::SaveName(const std::string& code, const std::string& name) {
    if (services_.Save)
        services_.Save(code, "Name", name);
}

void TGetWebData::SaveCodeEx(const std::string& code, const std::string& codeEx) {
    if (services_.Save)
        services_.Save(code, "CodeEX", codeEx);
}

// The record a stock line is for: its code is the text before the first
// comma, without the market prefix.
TMainInfo* TGetWebData::StockRecordOf(std::string_view line) const {
    const std::string_view code = line.substr(0, line.find(','));
    if (code.size() != 8 && code.size() != 7)
        return nullptr;
    const int pos = lists_.FindStockByCode(code.substr(2));
    return pos < 0 ? nullptr : lists_.Stock(pos);
}

void TGetWebData::ApplyStockReply(std::string reply) {
    std::lock_guard<std::recursive_mutex> lock(lists_.ListLock());
    if (!StillWanted())
        return;
    SplitReply(reply, lines_, false);
    // With thousands of watched securities the records no longer fit the
    // cache: find them all first, then fetch each a few lines ahead of its
    // turn so that writing it does not wait on memory.
    records_.resize(lines_.size());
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
            ApplyStockLine(*records_[i], fields_);
        } catch (...) {
            // One bad line (a failed store write) costs that line only.
        }
    }
}

void TGetWebData::ApplyIndexReply(std::string reply) {
    ApplyIndexLines(std::move(reply), &TGetWebData::ApplyIndexLine);
}

void TGetWebData::ApplyCountsReply(std::string reply) {
    ApplyIndexLines(std::move(reply), &TGetWebData::ApplyCountsLine);
}

void TGetWebData::ApplyIndexLines(std::string reply, LineHandler apply) {
    std::lock_guard<std::recursive_mutex> lock(lists_.ListLock());
    if (!StillWanted())
        return;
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

void TGetWebData::LearnCodeExAndName(TMainInfo& record, std::string_view shortCode,
                                     std::string_view codeEx, std::string_view name) {
    // The store is written outside the record's lock: a busy database must
    // not stall the GUI thread's reads.
    const bool codeExChanged = record.Update([&](TQuoteData& q) {
        if (q.CodeEx == codeEx)
            return false;
        q.CodeEx = codeEx;
        return true;
    });
    if (codeExChanged)
        SaveCodeEx(std::string(shortCode), std::string(codeEx));
    const bool nameChanged = record.Update([&](TQuoteData& q) {
        if (!q.Name.empty() && q.Name == name)
            return false;
        q.Name = name;
        return true;
    });
    if (nameChanged)
        SaveName(std::string(shortCode), std::string(name));
}

void TGetWebData::FeedSeries(TMainInfo& record, std::string_view quoteTime, bool hongKongHours,
                             bool preOpenClears) {
    const QTime t = ParseQuoteTime(quoteTime);
    if (!t.isValid() || !record.Series)
        return;
    if (preOpenClears && IsPreOpen(t)) {
        record.Series->Clear();
        return;
    }
    if (hongKongHours ? IsHKTradingTime(t) : IsTradingTime(t)) {
        const auto [price, volume] = record.Read(
            [](const TQuoteData& q) { return std::pair(q.PriceMilli, q.VolumeShares); });
        record.Series->AddPoint(price, volume, t);
    }
}

void TGetWebData::ApplyStockLine(TMainInfo& record, const std::vector<std::string_view>& f) {
    const std::string_view code = FieldAt(f, 0);
    const bool aShare = code.size() == 8;
    const std::string_view shortCode = code.substr(2);
    LearnCodeExAndName(record, shortCode, code, FieldAt(f, aShare ? 1 : 2));

    if (aShare) {
        record.Update([&](TQuoteData& q) {
            q.Price = FieldAt(f, 4);
            q.PrevClose = FieldAt(f, 3);
            const bool traded = q.Price != "0.00";
            if (!traded)
                q.Price = q.PrevClose;
            const int64_t priceMilli = PriceToMilli(q.Price);
            if (traded) {
                const int64_t prev = PriceToMilli(q.PrevClose);
                q.Change = ChangeText(priceMilli - prev);
                q.ChangePct = ChangePctText(priceMilli - prev, prev);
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
                bids += bid;
                asks += ask;
            }
            q.BidPrice = FieldAt(f, 7);
            q.BidVol = std::to_string(bestBidVol / 100);
            q.AskPrice = FieldAt(f, 8);
            q.AskVol = std::to_string(bestAskVol / 100);
            q.VolumeShares = ToInt64(FieldAt(f, 9));
            q.VolumeText = Lots(FieldAt(f, 9), q.VolumeShares);
            q.AmountText = FormatThousands(ToDouble(FieldAt(f, 10)) * 0.0001, 0);
            q.Open = FieldAt(f, 2);
            q.High = FieldAt(f, 5);
            q.Low = FieldAt(f, 6);
            const float ratio =
                asks == 0 ? 0.0f : static_cast<float>((bids - asks) * 100.0 / (bids + asks));
            q.OrderRatio = PercentText(ratio);
            const float turnover = q.FloatShares == 0
                                       ? 0.0f
                                       : static_cast<float>(static_cast<double>(q.VolumeShares) /
                                                            q.FloatShares * 0.01);
            q.TurnoverRate = PercentText(turnover);
            q.QuoteTime = FieldAt(f, 32);
        });
        FeedSeries(record, FieldAt(f, 32), false, true);
        return;
    }

    record.Update([&](TQuoteData& q) {
        q.Price = FieldAt(f, 7);
        q.PrevClose = FieldAt(f, 4);
        if (q.Price == "0.000") {
            q.Price = q.PrevClose;
            q.ChangePct = "-";
            q.Change = "-";
        } else {
            q.Change = FieldAt(f, 8);
            q.ChangePct = std::string(FieldAt(f, 9)) + "%";
        }
        q.LastPriceMilli = q.PriceMilli;
        q.PriceMilli = PriceToMilli(q.Price);
        q.BidPrice = FieldAt(f, 10);
        q.BidVol = "-";
        q.AskPrice = FieldAt(f, 11);
        q.AskVol = "-";
        q.VolumeShares = ToInt64(FieldAt(f, 13));
        q.VolumeText = Lots(FieldAt(f, 13), q.VolumeShares);
        q.AmountText = FormatThousands(ToDouble(FieldAt(f, 12)) * 0.0001, 0);
        q.Open = FieldAt(f, 3);
        q.High = FieldAt(f, 5);
        q.Low = FieldAt(f, 6);
        for (size_t i = 0; i < 5; ++i)
            q.Bids[i] = q.Asks[i] = TLevel{};
        q.OrderRatio = "-";
        q.TurnoverRate = "-";
        q.QuoteTime = FieldAt(f, 19);
    });
    FeedSeries(record, FieldAt(f, 19), true, true);
}

void TGetWebData::ApplyIndexLine(const std::vector<std::string_view>& f) {
    const std::string_view code = FieldAt(f, 0);
    const int pos = lists_.FindIndexByCode(code);
    if (pos < 0)
        return;
    TMainInfo& record = *lists_.IndexRecord(pos);

    if (code.substr(0, 2) != "hk") {
        const bool isSzComponent = code == "sz399001";
        std::string amount;
        record.Update([&](TQuoteData& q) {
            q.Price = FieldAt(f, 4);
            q.PrevClose = FieldAt(f, 3);
            q.LastPriceMilli = q.PriceMilli;
            q.PriceMilli = PriceToMilli(q.Price);
            const int64_t prev = PriceToMilli(q.PrevClose);
            const int64_t d = q.PriceMilli - prev;
            q.Change = ChangeText(d);
            q.ChangePct = ChangePctText(d, prev);
            q.BidVol = "-";
            q.AskPrice = "-";
            q.AskVol = "-";
            q.VolumeShares = ToInt64(FieldAt(f, 9));
            q.VolumeText = Lots(FieldAt(f, 9), q.VolumeShares);
            // The Shenzhen component index shows the amount of the CSI 300.
            if (!isSzComponent) {
                q.AmountText = FormatThousands(ToDouble(FieldAt(f, 10)) * 0.0001, 0);
                amount = q.AmountText;
            }
            q.Open = FieldAt(f, 2);
            q.High = FieldAt(f, 5);
            q.Low = FieldAt(f, 6);
            q.OrderRatio = "-";
            q.TurnoverRate = "-";
            q.QuoteTime = FieldAt(f, 32);
        });
        if (code == "sh000300") {
            const int sz = lists_.FindIndexByCode("sz399001");
            if (sz >= 0)
                lists_.IndexRecord(sz)->Update([&](TQuoteData& q) { q.AmountText = amount; });
        }
        FeedSeries(record, FieldAt(f, 32), false, true);
        return;
    }

    record.Update([&](TQuoteData& q) {
        q.Price = FieldAt(f, 7);
        q.PrevClose = FieldAt(f, 4);
        q.LastPriceMilli = q.PriceMilli;
        q.PriceMilli = PriceToMilli(q.Price);
        q.Change = FieldAt(f, 8);
        q.ChangePct = std::string(FieldAt(f, 9)) + "%";
        q.BidVol = "-";
        q.AskPrice = "-";
        q.AskVol = "-";
        q.VolumeText = "-";
        q.VolumeShares = 0;
        q.AmountText = FormatThousands(ToDouble(FieldAt(f, 12)), 0);
        q.Open = FieldAt(f, 3);
        q.High = FieldAt(f, 5);
        q.Low = FieldAt(f, 6);
        q.OrderRatio = "-";
        q.TurnoverRate = "-";
        q.QuoteTime = FieldAt(f, 19);
    });
    // Hong Kong indices keep the mainland hours and have no pre-open reset.
    FeedSeries(record, FieldAt(f, 19), false, false);
}

void TGetWebData::ApplyCountsLine(const std::vector<std::string_view>& f) {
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

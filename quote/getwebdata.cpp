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

std::string Lots(std::string_view shares) {
    return std::to_string(ToInt64(shares) / 100);
}

std::string ChangeText(int64_t diffMilli) {
    return FormatFixed(diffMilli * 0.001, 3);
}

std::string ChangePctText(int64_t diffMilli, int64_t prevCloseMilli) {
    // Without a previous close there is no percentage to show.
    if (prevCloseMilli == 0)
        return "-";
    return FormatFixed(diffMilli * 100.0 / prevCloseMilli, 2) + "%";
}

std::string PercentText(float value) {
    return FormatFixed(value, 2) + "%";
}

}  // namespace

TGetWebData::TGetWebData(TRecordLists& lists, TQuoteServices services)
    : lists_(lists), services_(std::move(services)) {}

void TGetWebData::GetData(const std::string& stockCodes, const std::string& indexCodes) {
    auto pass = [this](const std::string& codes, void (TGetWebData::*apply)(std::string)) {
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
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && text[end] != ';' && text[end] != '\n' && text[end] != '\r')
            ++end;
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
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p < end) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', end - p));
        if (!comma)
            break;
        fields.emplace_back(p, comma - p);
        p = comma + 1;
    }
    if (p < end) {
        // Drop the final character (the closing quote) whole, never half of
        // a multi-byte one.
        const char* last = end - 1;
        while (last > p && (static_cast<unsigned char>(*last) & 0xC0) == 0x80)
            --last;
        fields.emplace_back(p, last - p);
    }
}

std::string_view TGetWebData::FieldAt(const std::vector<std::string_view>& fields, size_t n) {
    return n < fields.size() ? fields[n] : std::string_view();
}

void TGetWebData::SaveName(const std::string& code, const std::string& name) {
    if (services_.Save)
        services_.Save(code, "Name", name);
}

void TGetWebData::SaveCodeEx(const std::string& code, const std::string& codeEx) {
    if (services_.Save)
        services_.Save(code, "CodeEX", codeEx);
}

void TGetWebData::ApplyStockReply(std::string reply) {
    std::lock_guard<std::recursive_mutex> lock(lists_.ListLock());
    SplitReply(reply, lines_, false);
    for (const std::string_view line : lines_) {
        SplitFields(line, fields_);
        try {
            ApplyStockLine(fields_);
        } catch (...) {
            // One bad line (a failed store write) costs that line only.
        }
    }
}

void TGetWebData::ApplyIndexReply(std::string reply) {
    std::lock_guard<std::recursive_mutex> lock(lists_.ListLock());
    SplitReply(reply, lines_, true);
    for (const std::string_view line : lines_) {
        SplitFields(line, fields_);
        try {
            ApplyIndexLine(fields_);
        } catch (...) {
        }
    }
}

void TGetWebData::ApplyCountsReply(std::string reply) {
    std::lock_guard<std::recursive_mutex> lock(lists_.ListLock());
    SplitReply(reply, lines_, true);
    for (const std::string_view line : lines_) {
        SplitFields(line, fields_);
        try {
            ApplyCountsLine(fields_);
        } catch (...) {
        }
    }
}

void TGetWebData::LearnCodeExAndName(TMainInfo& record, const std::string& shortCode,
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
        SaveCodeEx(shortCode, std::string(codeEx));
    const bool nameChanged = record.Update([&](TQuoteData& q) {
        if (!q.Name.empty() && q.Name == name)
            return false;
        q.Name = name;
        return true;
    });
    if (nameChanged)
        SaveName(shortCode, std::string(name));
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

void TGetWebData::ApplyStockLine(const std::vector<std::string_view>& f) {
    const std::string_view code = FieldAt(f, 0);
    const bool aShare = code.size() == 8;
    if (!aShare && code.size() != 7)
        return;
    const std::string shortCode(code.substr(2));
    const int pos = lists_.FindStockByCode(shortCode);
    if (pos < 0)
        return;
    TMainInfo& record = *lists_.Stock(pos);
    LearnCodeExAndName(record, shortCode, code, FieldAt(f, aShare ? 1 : 2));

    if (aShare) {
        record.Update([&](TQuoteData& q) {
            q.Price = FieldAt(f, 4);
            q.PrevClose = FieldAt(f, 3);
            if (q.Price == "0.00") {  // not traded today
                q.Price = q.PrevClose;
                q.ChangePct = "-";
                q.Change = "-";
            } else {
                const int64_t prev = PriceToMilli(q.PrevClose);
                const int64_t d = PriceToMilli(q.Price) - prev;
                q.Change = ChangeText(d);
                q.ChangePct = ChangePctText(d, prev);
            }
            q.LastPriceMilli = q.PriceMilli;
            q.PriceMilli = PriceToMilli(q.Price);
            q.BidPrice = FieldAt(f, 7);
            q.BidVol = Lots(FieldAt(f, 11));
            q.AskPrice = FieldAt(f, 8);
            q.AskVol = Lots(FieldAt(f, 21));
            q.VolumeShares = ToInt64(FieldAt(f, 9));
            q.VolumeText = FormatThousands(ToDouble(FieldAt(f, 9)) * 0.01, 0);
            q.AmountText = FormatThousands(ToDouble(FieldAt(f, 10)) * 0.0001, 0);
            q.Open = FieldAt(f, 2);
            q.High = FieldAt(f, 5);
            q.Low = FieldAt(f, 6);
            int64_t bids = 0, asks = 0;
            for (size_t i = 0; i < 5; ++i) {
                q.Bids[i].Vol = FieldAt(f, 11 + 2 * i);
                q.Bids[i].Price = FieldAt(f, 12 + 2 * i);
                q.Asks[i].Vol = FieldAt(f, 21 + 2 * i);
                q.Asks[i].Price = FieldAt(f, 22 + 2 * i);
                bids += ToInt64(q.Bids[i].Vol);
                asks += ToInt64(q.Asks[i].Vol);
            }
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
        q.VolumeText = FormatThousands(ToDouble(FieldAt(f, 13)) * 0.01, 0);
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
            q.VolumeText = FormatThousands(ToDouble(FieldAt(f, 9)) * 0.01, 0);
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

#include "quote/quotereader.h"

#include "intraday/realtimedata.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"

#include <algorithm>
#include <utility>

TQuoteReader::TQuoteReader(TRecordLists& lists, TQuoteServices services)
    : lists_(lists), services_(std::move(services)) {}

bool TQuoteReader::StillWanted() const {
    return !services_.StillWanted || services_.StillWanted();
}

namespace {

// The comma-terminated codes of `codes` whose key (the code without its
// market for stocks, the whole code for indices) is not among `answered`.
std::string Unanswered(std::string_view codes, std::vector<std::string> answered, size_t keyFrom) {
    std::sort(answered.begin(), answered.end());
    std::string out;
    size_t start = 0;
    while (start < codes.size()) {
        size_t end = codes.find(',', start);
        if (end == std::string_view::npos)
            end = codes.size();
        const std::string_view code = codes.substr(start, end - start);
        start = end + 1;
        // A separator row is asked with the rest but is no security.
        if (code.size() <= keyFrom || code.substr(keyFrom) == kSeparatorCode)
            continue;
        if (!std::binary_search(answered.begin(), answered.end(), code.substr(keyFrom)))
            out.append(code).append(1, ',');
    }
    return out;
}

}  // namespace

std::string TQuoteReader::UnansweredStocks(std::string_view stockCodes) const {
    return Unanswered(stockCodes, answeredStocks_, 2);
}

std::string TQuoteReader::UnansweredIndices(std::string_view indexCodes) const {
    return Unanswered(indexCodes, answeredIndices_, 0);
}

bool TQuoteReader::AllZero(std::string_view price, std::string_view prevClose) {
    return PriceToMilli(price) == 0 && PriceToMilli(prevClose) == 0;
}

void TQuoteReader::SaveName(const std::string& code, const std::string& name) {
    if (services_.Save)
        services_.Save(code, "Name", name);
}

void TQuoteReader::SaveCodeEx(const std::string& code, const std::string& codeEx) {
    if (services_.Save)
        services_.Save(code, "CodeEX", codeEx);
}

void TQuoteReader::LearnCodeExAndName(TMainInfo& record, std::string_view shortCode,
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

void TQuoteReader::FeedSeries(TMainInfo& record, const TSeriesQuote& quote,
                              std::string_view quoteTime, bool hongKongHours, bool preOpenClears) {
    const int minute = ParseQuoteMinute(quoteTime);
    if (minute < 0 || !record.Series)
        return;
    if (preOpenClears && IsPreOpen(minute)) {
        record.Series->Clear();
        return;
    }
    if (hongKongHours) {
        // The closing auction's prices belong to the 16:00 point.
        const int at = HKSeriesMinute(minute);
        if (at >= 0)
            record.Series->AddPoint(quote.PriceMilli, quote.VolumeShares, at, today_);
    } else if (IsTradingTime(minute)) {
        record.Series->AddPoint(quote.PriceMilli, quote.VolumeShares, minute, today_);
    }
}

#pragma once

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMainInfo;
class TQuoteSourcePolicy;
class TRecordLists;

// What a refresh needs from the rest of the program: the quote-list address,
// one blocking GET, and the store write for names and full codes.
struct TQuoteServices {
    std::string QuoteListUrl;    // the first service's, ends with "/list="
    std::string TencentListUrl;  // the second service's, ends with "/q="
    // Decides which service each refresh asks; none: the first only.
    std::shared_ptr<TQuoteSourcePolicy> Policy;
    // Raw reply bytes; error text empty on success (a refusal, status 4xx
    // or 5xx, is an error). Must not throw.
    std::function<void(const std::string& url, std::string& reply, QString& error)> Get;
    // Writes key ("Name" or "CodeEX") of the code's section in table
    // "Stocks". May throw; the line being parsed is then abandoned.
    std::function<void(const std::string& code, const char* key, const std::string& value)> Save;
    // Asked under the list lock before each pass writes anything; false
    // once the refresh has been given up, and the pass then does nothing.
    // Unset means always wanted.
    std::function<bool()> StillWanted;
};

// One quote service's reader. Each knows its service's requests and
// reply format and nothing of the other services; which one a refresh
// asks is decided elsewhere. Readers write the same records the same way:
// what they share is here.
class TQuoteReader {
public:
    virtual ~TQuoteReader() = default;
    TQuoteReader(const TQuoteReader&) = delete;
    TQuoteReader& operator=(const TQuoteReader&) = delete;

    // One refresh of the stocks and indices of the comma-terminated code
    // lists. True when the service answered with quotes: a request that
    // failed, was refused (4xx/5xx) or brought no quote statement makes it
    // false. A list with no codes is not asked about, unless
    // AskEmptyLists() says so.
    virtual bool GetData(const std::string& stockCodes, const std::string& indexCodes) = 0;
    // The first service's reader asks its bare address for an empty list
    // in a whole refresh, as it always has; codes asked from it for the
    // other service's gaps leave the empty lists out.
    void AskEmptyLists(bool ask) { askEmptyLists_ = ask; }

    // The codes of the lists last asked that no line answered with a
    // quote: an empty statement, an all-zero line or none at all, as a
    // service sends for a code it does not carry. A stock counts as
    // answered when any of its forms was ("sz600000" or "sh600000").
    std::string UnansweredStocks(std::string_view stockCodes) const;
    std::string UnansweredIndices(std::string_view indexCodes) const;

    void SaveName(const std::string& code, const std::string& name);
    void SaveCodeEx(const std::string& code, const std::string& codeEx);

protected:
    TQuoteReader(TRecordLists& lists, TQuoteServices services);

    // What a line left in its record for the series.
    struct TSeriesQuote {
        int64_t PriceMilli = 0;
        int64_t VolumeShares = 0;
    };

    bool StillWanted() const;
    void LearnCodeExAndName(TMainInfo& record, std::string_view shortCode, std::string_view codeEx,
                            std::string_view name);
    // A point at the quote's minute in trading hours; the pre-open minutes
    // empty the series when preOpenClears.
    void FeedSeries(TMainInfo& record, const TSeriesQuote& quote, std::string_view quoteTime,
                    bool hongKongHours, bool preOpenClears);

    // A line with neither a price nor a previous close: what a service
    // sends for a code it lists but does not quote.
    static bool AllZero(std::string_view price, std::string_view prevClose);

    TRecordLists& lists_;
    TQuoteServices services_;
    // What the last stock and index passes applied: the stocks' codes
    // without market, the indices' full codes. Each pass starts its own.
    std::vector<std::string> answeredStocks_;
    std::vector<std::string> answeredIndices_;
    bool askEmptyLists_ = false;
    QDate today_;             // the date series points are added for, read once per reply
    int64_t receivedMs_ = 0;  // when the reply being applied came, read with today_
};

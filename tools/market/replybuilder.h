#pragma once

#include "tools/market/marketclock.h"
#include "tools/market/marketdata.h"

#include <string>
#include <string_view>
#include <unordered_map>

// One request to the list service, as far as the reply depends on it.
struct TListAsk {
    std::string market;      // "fs", decoded
    std::string_view field;  // "fid": f3, f5 or f6
    std::string_view order;  // "po": 1 descending, 0 ascending
    std::string_view size;   // "pz": rows per page
    std::string fields;      // "fields", decoded
    bool plain = false;      // pn=1, np=1, fltt=2, invt=2
    bool malformed = false;  // the middle row without its name
    bool dashes = false;     // the middle row's figures all "-"
    bool noDiff = false;     // an empty "diff"
};

// How a quote list departs from the market: the quote services' faults.
struct TQuoteFaults {
    bool malformed = false;  // the middle statement cut short
    // Full codes, comma-separated, answered as not carried: empty (or "no
    // match"), or with every figure zero.
    std::string_view absent;
    std::string_view zeroed;
    int frozenSecond = -1;       // quotes as at this second of the day; -1 none
    int hongKongLagSeconds = 0;  // Hong Kong quotes this far behind

    static bool Lists(std::string_view codes, std::string_view code);
    // The moment a security's quote is taken from.
    TSimTime QuoteTime(const TSimTime& now, bool hongKong) const;
};

class TMarketCatalogue;
class TPriceModel;
struct TSecurity;

// Builds the reply texts of the simulated services from the catalogue and
// the price model at a given simulated time. Texts are UTF-8; the caller
// encodes them for the wire. Stateless apart from its lookup table, so it
// serves any number of threads.
class TReplyBuilder final {
public:
    TReplyBuilder(const TMarketCatalogue& catalogue, const TPriceModel& model);

    // /list=CODES: one statement per code (codes comma-separated, a code
    // ending in "_zdp" asks for an index's rising/falling/unchanged counts).
    std::string QuoteList(std::string_view codes, const TSimTime& now,
                          const TQuoteFaults& faults = {}) const;
    // /q=CODES, the second quote service: one v_CODE="f0~f1~…"; statement
    // per code from the same quotes as QuoteList ("r_hk…" is the Hong Kong
    // real-time form), v_pv_none_match="1"; for a code it does not have.
    std::string TencentList(std::string_view codes, const TSimTime& now,
                            const TQuoteFaults& faults = {}) const;
    // The ranking lists named in the "list" parameter, one group each, in order.
    std::string Ranking(std::string_view lists, std::string_view func, const TSimTime& now,
                        bool malformed) const;
    // /api/qt/clist/get: one page of a ranking as JSON, the fields asked
    // for in each row; {"rc":102,"data":null} for a market, field, order
    // or page form it does not serve.
    std::string ListService(const TListAsk& ask, const TSimTime& now) const;
    // The day's minutes so far, or the not-found text for a code the
    // minute service does not have.
    std::string MinuteData(std::string_view code, const TSimTime& now, bool malformed) const;
    // /appstock/app/minute/query: the day's minutes so far as JSON, each
    // line "HHMM price volume amount" with the volume in lots (shares for
    // STAR codes), both cumulative; "code" -1 for a code the service does
    // not have. malformed: the middle line loses its figures.
    std::string MinuteQuery(std::string_view code, const TSimTime& now, bool malformed) const;
    std::string LookupCatalogue() const;
    // /s3/?q=KEY, the live lookup: v_hint="market~code~name~initials~type^…";
    // for the securities whose code or pinyin initials start with KEY (any
    // case) or whose name holds it, at most ten in catalogue order, names
    // as \uXXXX escapes; v_hint="N"; when none does. malformed: the reply
    // is cut off in its first record.
    std::string LookupHint(std::string_view key, bool malformed) const;
    std::string IndexCatalogue() const;
    // code=count entries joined by "|" for the known codes of a
    // comma-separated list of codes without market prefix.
    std::string FloatShares(std::string_view codes) const;

    static constexpr const char* kMinuteNotFound = "http_status=\"404\";";
    static constexpr const char* kTencentNoMatch = "v_pv_none_match=\"1\";\n";

private:
    std::string Statement(std::string_view code, const TSimTime& now,
                          const TQuoteFaults& faults) const;
    // zeroed: every figure zero, the name and the time as usual.
    TQuoteSnapshot QuoteOf(int index, const TSimTime& now, bool zeroed) const;
    std::string MainlandValues(int index, const TSimTime& now, bool zeroed) const;
    std::string HongKongValues(int index, const TSimTime& now, bool zeroed) const;
    std::string TencentValues(int index, const TSimTime& now, bool zeroed) const;
    std::string UpDownCounts(const TSecurity& index, const TSimTime& now) const;

    const TMarketCatalogue& catalogue_;
    const TPriceModel& model_;
    std::unordered_map<std::string, int> byShortCode_;  // stocks and funds, not indices
};

#pragma once

#include "quote/getwebdata.h"
#include "quote/quotereader.h"

#include <string>
#include <string_view>
#include <vector>

struct TQuoteData;

// The second quote service's reader. One statement per code,
// v_CODE="f0~f1~…"; with "~" between fields (empty ones kept); Hong Kong
// codes are asked in their real-time form "r_hk…". The lines fill the
// same records with the same texts and units as the first service's.
//
// A statement without its closing quote, too short to carry the fields
// read, whose code field disagrees with its name or whose time cannot be
// read changes nothing: its record keeps the figures it had.
class TTencentQuotes final : public TQuoteReader {
public:
    TTencentQuotes(TRecordLists& lists, TQuoteServices services);

    bool GetData(const std::string& stockCodes, const std::string& indexCodes) override;

    // The first service's code list as this one is asked: "hk…" becomes
    // "r_hk…", the rest stands.
    static std::string RequestCodes(std::string_view codes);
    static bool HoldsQuotes(std::string_view reply);

    // The passes over decoded (UTF-8) replies.
    void ApplyStockReply(const std::string& reply);
    void ApplyIndexReply(const std::string& reply);

    // One statement's code ("r_" dropped) and values; false when the text
    // is no complete statement.
    static bool SplitStatement(std::string_view statement, std::string_view& code,
                               std::string_view& values);
    // Fields at "~", empty ones kept, up to the float shares (the last one
    // read): the views point into `values`, and size() counts the fields
    // up to there. The fields between the amount in 10,000 and the float,
    // which no line is read for, are only counted: they are empty.
    static void SplitFields(std::string_view values, TFields& fields);
    // "20250509092233" or "2025/05/09 09:22:33" as "09:22:33"; empty when
    // neither.
    static std::string QuoteTimeOf(std::string_view stamp);

private:
    template <class Apply>
    void ForEachLine(const std::string& reply, Apply&& apply);
    // A line's price and previous close, read once.
    struct TLinePrices {
        int64_t Price = 0;
        int64_t PrevClose = 0;
    };
    void ApplyStockLine(TMainInfo& record, std::string_view code, const std::string& time,
                        const TLinePrices& prices);
    void ApplyIndexLine(TMainInfo& record, std::string_view code, const std::string& time);
    static void ApplyMainlandFields(TQuoteData& q, const TFields& f, int64_t unit,
                                    const std::string& time, const TLinePrices& prices);
    static void ApplyHongKongFields(TQuoteData& q, const TFields& f, const std::string& time);

    TFields fields_;  // of the line being applied
};

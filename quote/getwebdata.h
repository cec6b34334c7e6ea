#pragma once

#include "quote/quotereader.h"

#include <string>
#include <string_view>
#include <vector>

struct TQuoteData;

// The fields of one quote line, as views into it. The storage only grows,
// so splitting line after line allocates nothing.
class TFields {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::string_view* begin() const { return views_.data(); }
    const std::string_view* end() const { return views_.data() + size_; }
    // An empty view beyond the last field. It points at a real (empty)
    // text, so that copying it is never a copy from a null pointer.
    std::string_view operator[](size_t n) const {
        return n < size_ ? views_[n] : std::string_view("", 0);
    }

private:
    friend class TGetWebData;
    friend class TTencentQuotes;
    std::vector<std::string_view> views_;
    size_t size_ = 0;
};

// The first quote service's reader: asks for the stocks, the indices and
// the indices' up/down counts, and writes the results straight into the
// records (and their series).
class TGetWebData final : public TQuoteReader {
public:
    TGetWebData(TRecordLists& lists, TQuoteServices services);

    // stockCodes and indexCodes are comma-terminated code lists.
    bool GetData(const std::string& stockCodes, const std::string& indexCodes) override;
    // Whether a reply holds at least one quote statement (the block page
    // and error pages hold none).
    static bool HoldsQuotes(std::string_view reply);

    // The three passes over decoded (UTF-8) replies.
    void ApplyStockReply(std::string reply);
    void ApplyIndexReply(std::string reply);
    void ApplyCountsReply(std::string reply);

    // One line per known security: "code,values…" (7-character codes joined
    // to their values without the comma when joinShortCodes is set). The
    // reply is rewritten in place and the lines point into it, so a reply
    // of thousands of lines costs no allocation per line.
    static void SplitReply(std::string& reply, std::vector<std::string_view>& lines,
                           bool joinShortCodes);
    // Fields of one line; the last one loses its final character (the
    // closing quote). The views point into the line.
    static void SplitFields(std::string_view line, TFields& fields);
    static std::string_view FieldAt(const TFields& fields, size_t n) { return fields[n]; }

private:
    TMainInfo* StockRecordOf(std::string_view line);
    // False for a line that carries no quote (all zero): nothing changes.
    bool ApplyStockLine(TMainInfo& record, const TFields& f);
    using LineHandler = void (TGetWebData::*)(const TFields&);
    // The index and count replies: split with short codes joined, then one
    // handler per line.
    void ApplyIndexLines(std::string reply, LineHandler apply);
    void ApplyIndexLine(const TFields& f);
    void ApplyCountsLine(const TFields& f);
    static void ApplyAShareFields(TQuoteData& q, const TFields& f);
    static int32_t HongKongQuoteDay(const TFields& f);
    static void ApplyHongKongFields(TQuoteData& q, const TFields& f);

    // Reused between passes so a refresh does not reallocate them per line.
    std::vector<std::string_view> lines_;
    TFields fields_;
    std::vector<TMainInfo*> records_;
    size_t nextStock_ = 0;  // where the next stock line's record probably is
};

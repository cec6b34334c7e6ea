#pragma once

#include "quote/maininfo.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The two ordered record lists the main window owns: watched securities
// (separators included) and indices. The list lock guards membership; hold
// it while walking the lists from a worker, and around any change.
//
// Lookups by code go through hash indexes kept in step with every change,
// so a refresh over thousands of codes does not search the lists linearly.
class TRecordLists final {
public:
    using RecordList = std::vector<std::unique_ptr<TMainInfo>>;

    TRecordLists();
    ~TRecordLists();
    TRecordLists(const TRecordLists&) = delete;
    TRecordLists& operator=(const TRecordLists&) = delete;

    std::recursive_mutex& ListLock() const { return listLock_; }

    const RecordList& StockRecords() const { return stocks_; }
    const RecordList& IndexRecords() const { return indexes_; }

    // Position of the first record whose Code (or CodeEx) equals the text, else -1.
    int FindStockByCode(std::string_view code) const;
    // The same for a caller that walks codes in list order (a quote reply
    // comes in the order it was asked in): the record at `hint` is tried
    // before the index.
    int FindStockByCode(std::string_view code, size_t hint) const;
    int FindStockByCodeEx(std::string_view codeEx) const;
    int FindIndexByCode(std::string_view code) const;

    TMainInfo* Stock(int pos) const { return stocks_[static_cast<size_t>(pos)].get(); }
    TMainInfo* IndexRecord(int pos) const { return indexes_[static_cast<size_t>(pos)].get(); }

    // A new watched security with its series in DataDir(); false when the
    // code is already watched or is not a code; std::length_error (its text
    // for the user) when the list already has as many rows as its stored
    // order can number. The store and the grid are the caller's.
    bool AddStock(const std::string& code, const std::string& name);

    void AppendStock(std::unique_ptr<TMainInfo> record);
    void AppendIndex(std::unique_ptr<TMainInfo> record);
    std::unique_ptr<TMainInfo> TakeStock(int pos);
    // Empty the list and hand its records over, so the caller can free them
    // (which saves their series) without holding the list lock.
    RecordList TakeAllStocks();
    RecordList TakeAllIndexes();
    // Frees every record, which saves every series.
    void Clear();

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using CodeIndex = std::unordered_map<std::string, int, Hash, std::equal_to<>>;

    static int Find(const CodeIndex& index, std::string_view code);
    static void Rebuild(const RecordList& list, CodeIndex& index);

    mutable std::recursive_mutex listLock_;
    RecordList stocks_;
    RecordList indexes_;
    CodeIndex stockIndex_;
    CodeIndex indexIndex_;
};

// The full code a watched code is asked for by default: "hk" before five
// characters, "sz" before 6-digit codes starting "00", "sh" before those
// starting "60"; any other code as it is.
std::string DefaultCodeEx(std::string_view code);

// The series file of a watched security and of an index.
std::string StockSeriesName(std::string_view code);  // "gg" + code

// A new watched record at place `index`: its default full code, the name,
// and its series in DataDir(). AddStock appends one; whoever fills lists
// beyond what a user may watch (benchmarks) appends its own.
std::unique_ptr<TMainInfo> MakeStockRecord(const std::string& code, const std::string& name,
                                           int index);

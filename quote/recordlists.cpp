#include "quote/recordlists.h"

#include "quote/marketrules.h"

#include "intraday/realtimedata.h"
#include "quote/defines.h"
#include "store/orderkeys.h"

#include <stdexcept>

#include <utility>

TRecordLists::TRecordLists() = default;
TRecordLists::~TRecordLists() = default;

std::string StockSeriesName(std::string_view code) {
    return "gg" + std::string(code);
}

std::string DefaultCodeEx(std::string_view code) {
    const std::string c(code);
    if (code.size() == 5)
        return "hk" + c;
    if (code.size() == 6 && code.substr(0, 2) == "00")
        return "sz" + c;
    if (code.size() == 6 && code.substr(0, 2) == "60")
        return "sh" + c;
    if (BoardOf(code) == TBoard::Beijing)
        return "bj" + c;
    return c;
}

int TRecordLists::Find(const CodeIndex& index, std::string_view code) {
    const auto it = index.find(code);
    return it == index.end() ? -1 : it->second;
}

void TRecordLists::Rebuild(const RecordList& list, CodeIndex& index) {
    index.clear();
    for (size_t i = 0; i < list.size(); ++i)
        index.emplace(list[i]->Code, static_cast<int>(i));  // keeps the first of duplicates
}

int TRecordLists::FindStockByCode(std::string_view code) const {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    return Find(stockIndex_, code);
}

int TRecordLists::FindStockByCode(std::string_view code, size_t hint) const {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    // The index keeps one position per distinct code: as many as there are
    // records means no code is watched twice, so the hinted record, when
    // its code matches, is the first with it.
    if (hint < stocks_.size() && stocks_[hint]->Code == code &&
        stockIndex_.size() == stocks_.size())
        return static_cast<int>(hint);
    return Find(stockIndex_, code);
}

int TRecordLists::FindIndexByCode(std::string_view code) const {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    return Find(indexIndex_, code);
}

int TRecordLists::FindStockByCodeEx(std::string_view codeEx) const {
    // CodeEx changes under the parser, so it has no index; this lookup serves
    // user commands, not refreshes.
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    for (size_t i = 0; i < stocks_.size(); ++i) {
        if (stocks_[i]->Read([&](const TQuoteData& q) { return q.CodeEx == codeEx; }))
            return static_cast<int>(i);
    }
    return -1;
}

bool TRecordLists::AddStock(const std::string& code, const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    if (!IsValidCode(code) || FindStockByCode(code) >= 0)
        return false;
    if (stocks_.size() >= static_cast<size_t>(kMaxWatchedRows))
        throw std::length_error(WatchedListFullMessage().toStdString());
    AppendStock(MakeStockRecord(code, name, static_cast<int>(stocks_.size())));
    return true;
}

std::unique_ptr<TMainInfo> MakeStockRecord(const std::string& code, const std::string& name,
                                           int index) {
    auto record = std::make_unique<TMainInfo>();
    record->Index = static_cast<int32_t>(index);
    record->Code = code;
    const std::string codeEx = DefaultCodeEx(code);
    record->Update([&](TQuoteData& q) {
        q.CodeEx = codeEx;
        q.Name = name;
    });
    record->Series = std::make_unique<TRealTimeData>(
        DataDir() + QString::fromStdString(StockSeriesName(code)) + QStringLiteral(".dat"));
    return record;
}

void TRecordLists::AppendStock(std::unique_ptr<TMainInfo> record) {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    stockIndex_.emplace(record->Code, static_cast<int>(stocks_.size()));
    stocks_.push_back(std::move(record));
}

void TRecordLists::AppendIndex(std::unique_ptr<TMainInfo> record) {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    indexIndex_.emplace(record->Code, static_cast<int>(indexes_.size()));
    indexes_.push_back(std::move(record));
}

std::unique_ptr<TMainInfo> TRecordLists::TakeStock(int pos) {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    auto record = std::move(stocks_[static_cast<size_t>(pos)]);
    stocks_.erase(stocks_.begin() + pos);
    Rebuild(stocks_, stockIndex_);
    return record;
}

TRecordLists::RecordList TRecordLists::TakeAllStocks() {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    stockIndex_.clear();
    return std::exchange(stocks_, {});
}

TRecordLists::RecordList TRecordLists::TakeAllIndexes() {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    indexIndex_.clear();
    return std::exchange(indexes_, {});
}

void TRecordLists::Clear() {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    stocks_.clear();
    indexes_.clear();
    stockIndex_.clear();
    indexIndex_.clear();
}

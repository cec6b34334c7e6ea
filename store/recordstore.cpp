#include "store/recordstore.h"

#include "intraday/realtimedata.h"
#include "portfolio/calcgain.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "store/orderkeys.h"
#include "store/settings.h"
#include "store/sqliteinifile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

constexpr char kOrderSectionName[] = "Stocks";
const QString kOrderSection = QString::fromLatin1(kOrderSectionName);
constexpr char kFixedSection[] = "ZSFix";
constexpr char kScrollSection[] = "ZSScroll";

struct TSnapshotKey {
    const char* Key;
    TFigure TQuoteData::*Field;
    bool OfIndex;  // indices keep this one too
};

constexpr TSnapshotKey kSnapshotKeys[] = {
    {"DQJ", &TQuoteData::Price, true},         {"ZDE", &TQuoteData::Change, true},
    {"ZDF", &TQuoteData::ChangePct, true},     {"MRJ", &TQuoteData::BidPrice, false},
    {"MRL", &TQuoteData::BidVol, false},       {"MCJ", &TQuoteData::AskPrice, false},
    {"MCL", &TQuoteData::AskVol, false},       {"CJL", &TQuoteData::VolumeText, true},
    {"CJE", &TQuoteData::AmountText, true},    {"ZGJ", &TQuoteData::High, true},
    {"ZDJ", &TQuoteData::Low, true},           {"JKP", &TQuoteData::Open, true},
    {"ZSP", &TQuoteData::PrevClose, true},     {"WB", &TQuoteData::OrderRatio, false},
    {"HSL", &TQuoteData::TurnoverRate, false},
};

QString Latin1(const char* text) {
    return QString::fromLatin1(text);
}

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Table "Stocks" whole, from one query: the start reads nearly every
// section in it, and a query per section costs far more than its rows.
class TStocksTable {
public:
    struct TEntry {
        std::string_view Key;
        std::string_view Value;
    };
    using TEntries = std::span<const TEntry>;

    explicit TStocksTable(TSQLiteIniFile& ini) {
        // The views point into one block of text, filled first.
        struct TRow {
            size_t SectionAt, KeyAt, ValueAt, End;
        };
        std::vector<TRow> rows;
        ini.ReadTable([&](std::string_view section, std::string_view key, std::string_view value) {
            TRow row;
            row.SectionAt = text_.size();
            text_.append(section);
            row.KeyAt = text_.size();
            text_.append(key);
            row.ValueAt = text_.size();
            text_.append(value);
            row.End = text_.size();
            rows.push_back(row);
        });
        const std::string_view text = text_;
        entries_.reserve(rows.size());
        std::pair<size_t, size_t>* range = nullptr;  // of the section being read
        std::string_view last;
        for (const TRow& row : rows) {
            const std::string_view section = text.substr(row.SectionAt, row.KeyAt - row.SectionAt);
            if (!range || section != last) {
                range = &sections_[section];
                range->first = entries_.size();
                last = section;
            }
            entries_.push_back({text.substr(row.KeyAt, row.ValueAt - row.KeyAt),
                                text.substr(row.ValueAt, row.End - row.ValueAt)});
            range->second = entries_.size();
        }
    }
    TStocksTable(const TStocksTable&) = delete;
    TStocksTable& operator=(const TStocksTable&) = delete;

    // The section's entries in key order; none for a missing section.
    TEntries Section(std::string_view name) const {
        const auto found = sections_.find(name);
        if (found == sections_.end())
            return {};
        return TEntries(entries_).subspan(found->second.first,
                                          found->second.second - found->second.first);
    }

private:
    std::string text_;
    std::vector<TEntry> entries_;  // in section and key order
    std::unordered_map<std::string_view, std::pair<size_t, size_t>> sections_;
};

// The keys of one section, read with the store's rules: a missing or empty
// value is the default.
class TSectionValues {
public:
    TSectionValues(const TStocksTable& table, std::string_view section)
        : entries_(table.Section(section)) {}

    std::string Std(const char* key, const char* def = "") const {
        const std::string_view value = Find(key);
        return std::string(value.empty() ? std::string_view(def) : value);
    }
    bool Flag(const char* key, bool def) const {
        const std::string_view value = Find(key);
        return value.empty() ? def : value == "1";
    }
    int64_t Integer(const char* key) const {
        int64_t value = 0;
        return ParseInt64(Std(key), value) ? value : 0;
    }
    double Float(const char* key) const {
        bool ok = false;
        const double value = QString::fromUtf8(Find(key)).toDouble(&ok);
        return ok && std::isfinite(value) ? value : 0.0;
    }

private:
    std::string_view Find(std::string_view key) const {
        // Sorted by key, a few dozen at most.
        const auto at = std::lower_bound(
            entries_.begin(), entries_.end(), key,
            [](const TStocksTable::TEntry& e, std::string_view k) { return e.Key < k; });
        return at != entries_.end() && at->Key == key ? at->Value : std::string_view();
    }

    TStocksTable::TEntries entries_;
};

template <std::size_t N>
int64_t MilliFromChars(const std::array<char, N>& buf, const char* end) {
    return PriceToMilli(std::string_view(buf.data(), static_cast<size_t>(end - buf.data())));
}

std::unique_ptr<TRealTimeData> SeriesFor(const std::string& seriesName) {
    return std::make_unique<TRealTimeData>(DataDir() + FromStd(seriesName) +
                                           QStringLiteral(".dat"));
}

std::unique_ptr<TMainInfo> LoadStock(const TSectionValues& v, const std::string& code, int place,
                                     TCalcGain& calculator) {
    auto r = std::make_unique<TMainInfo>();
    r->Index = place;
    r->Code = code;

    // The full code goes into request addresses: only a code will do.
    std::string codeEx = v.Std("CodeEX");
    if (!IsValidCode(codeEx) || codeEx == kSeparatorCode)
        codeEx = DefaultCodeEx(code);

    r->BuyText = v.Std("Buy", "0");
    r->BuyMilli = PriceToMilli(r->BuyText);
    r->Count = v.Integer("Count");
    r->CountText = FormatThousands(static_cast<double>(r->Count), 0);

    r->CostMilli = MilliFromDouble(v.Float("CostPrice"));
    if (r->CostMilli == 0 && r->BuyMilli != 0 && r->Count != 0 && r->Count >= INT32_MIN &&
        r->Count <= INT32_MAX) {
        calculator.Reset();
        calculator.Trade(false, code, static_cast<float>(static_cast<double>(r->BuyMilli) / 1000),
                         static_cast<int32_t>(r->Count));
        r->CostMilli = MilliFromFloat(calculator.CostPrice());
        r->BreakevenMilli = MilliFromFloat(calculator.BreakevenPrice());
    }
    if (r->CostMilli != 0)
        r->CostPriceText = FormatFixed(static_cast<double>(r->CostMilli) / 1000, 3);
    if (r->BreakevenMilli == 0)
        r->BreakevenMilli = MilliFromDouble(v.Float("BreakevenPrice"));
    if (r->BreakevenMilli != 0)
        r->BreakevenText = FormatFixed(static_cast<double>(r->BreakevenMilli) / 1000, 3);

    r->Alert1Milli = PriceToMilli(v.Std("Alert", "0"));
    r->Alert2Milli = PriceToMilli(v.Std("Alert2", "0"));
    // Percent to hundredths of a percent; anything out of range is none.
    for (auto [key, level] :
         {std::pair{"AlertUpPct", &r->AlertUpPct}, std::pair{"AlertDownPct", &r->AlertDownPct}}) {
        const int64_t milli = PriceToMilli(v.Std(key, "0"));
        *level = milli > 0 && milli <= 100000 ? milli / 10 : 0;
    }
    r->GainMilli = 0;
    r->CostAmountText = FormatThousands(
        static_cast<double>(r->Count) * static_cast<double>(r->CostMilli) / 1000, 0);
    r->Remark = v.Std("Remark");

    const std::string name = v.Std("Name");
    const int64_t floatShares = v.Integer("LTGB");
    r->Update([&](TQuoteData& q) {
        q.CodeEx = codeEx;
        q.Name = name;
        q.PriceMilli = 0;
        q.LastPriceMilli = 0;
        q.FloatShares = floatShares;
    });
    r->Series = SeriesFor(StockSeriesName(code));
    return r;
}

std::unique_ptr<TMainInfo> NewIndexRecord(const std::string& code, const std::string& name,
                                          int index) {
    auto r = std::make_unique<TMainInfo>();
    r->Index = index;
    r->Code = code;
    r->Update([&](TQuoteData& q) { q.Name = name; });
    r->Series = SeriesFor(code);
    return r;
}

// Appends the section's indices not yet in `records`; the number appended.
int LoadIndexSection(const TStocksTable& table, std::string_view section,
                     TRecordLists::RecordList& records) {
    int added = 0;
    for (const TStocksTable::TEntry& entry : table.Section(section)) {
        const std::string code(entry.Key);
        if (!IsValidCode(code) || code == kSeparatorCode)
            continue;
        const bool known = std::any_of(records.begin(), records.end(),
                                       [&](const auto& r) { return r->Code == code; });
        if (known)
            continue;
        records.push_back(
            NewIndexRecord(code, std::string(entry.Value), static_cast<int>(records.size())));
        ++added;
    }
    return added;
}

// Installs freshly built records in one step under the list lock, so a
// worker never walks a half-built list.
template <typename Append>
void Install(TRecordLists& lists, TRecordLists::RecordList& fresh, Append append) {
    std::lock_guard<std::recursive_mutex> lock(lists.ListLock());
    for (auto& record : fresh)
        (lists.*append)(std::move(record));
}

void WriteSnapshot(TSQLiteIniFile& ini, const TMainInfo& record, bool isIndex) {
    const TQuoteData q = record.Quote();
    const std::string floatShares = std::to_string(q.FloatShares);
    TSQLiteIniFile::TEntry entries[std::size(kSnapshotKeys) + 2];
    size_t n = 0;
    for (const TSnapshotKey& k : kSnapshotKeys) {
        if (!isIndex || k.OfIndex)
            entries[n++] = {k.Key, (q.*k.Field).View()};
    }
    entries[n++] = {"SY", record.GainText};
    if (!isIndex)
        entries[n++] = {"LTGB", floatShares};
    ini.WriteEntries(record.Code, entries, n);
}

// Writes the watched list's order: the code and its place in three digits
// per record. The section is emptied first only when its keys differ, so a
// save that keeps the order rewrites nothing. A list longer than the keys
// can number throws before anything is touched: the stored order stays.
void WriteOrder(TSQLiteIniFile& ini, const TRecordLists::RecordList& stocks) {
    std::vector<std::string> keys;
    keys.reserve(stocks.size());
    for (size_t i = 0; i < stocks.size(); ++i)
        keys.push_back(OrderKeyUtf8(stocks[i]->Code, static_cast<int>(i)));
    std::vector<std::string> stored;
    ini.ReadSectionKeys(kOrderSectionName, stored);
    std::vector<std::string> wanted = keys;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (stored != wanted)
        ini.EraseSection(kOrderSection);
    const std::string_view section = "Stocks";
    for (const std::string& key : keys)
        ini.WriteUtf8(section, key, "");
}

void ReadSnapshot(const TStocksTable& table, TMainInfo& record, bool isIndex) {
    const TSectionValues v(table, record.Code);
    record.GainText = v.Std("SY", "0");
    const int64_t floatShares = v.Integer("LTGB");
    record.Update([&](TQuoteData& q) {
        for (const TSnapshotKey& k : kSnapshotKeys) {
            if (!isIndex || k.OfIndex)
                q.*k.Field = v.Std(k.Key, "-");
        }
        if (!isIndex)
            q.FloatShares = floatShares;
    });
}

int LoadStocks(const TStocksTable& table, TRecordLists& lists, TCalcGain& calculator) {
    QStringList keys;
    for (const TStocksTable::TEntry& entry : table.Section(kOrderSectionName))
        keys.append(QString::fromUtf8(entry.Key));

    TRecordLists::RecordList fresh;
    for (const std::string& code : OrderedStockCodes(keys)) {
        const TSectionValues v(table, code);
        if (!v.Flag("Actived", true))
            continue;
        // Index is the record's position in its list, which inactive
        // entries skipped before it do not occupy.
        fresh.push_back(LoadStock(v, code, static_cast<int>(fresh.size()), calculator));
    }
    Install(lists, fresh, &TRecordLists::AppendStock);
    return static_cast<int>(lists.StockRecords().size());
}

TIndexListCounts LoadIndexes(const TStocksTable& table, TRecordLists& lists) {
    TRecordLists::RecordList fresh;
    TIndexListCounts counts;
    counts.FixedIndexCount = LoadIndexSection(table, kFixedSection, fresh);
    counts.ScrollIndexCount = LoadIndexSection(table, kScrollSection, fresh);

    auto has = [&](const char* code) {
        return std::any_of(fresh.begin(), fresh.end(),
                           [&](const auto& r) { return r->Code == code; });
    };
    if (has("sz399001")) {
        if (!has("sh000300"))
            fresh.push_back(NewIndexRecord("sh000300", "沪深300", -1));
        if (!has("sz399107"))
            fresh.push_back(NewIndexRecord("sz399107", "深证Ａ指", -1));
    }
    Install(lists, fresh, &TRecordLists::AppendIndex);
    return counts;
}

void LoadSnapshotFrom(const TStocksTable& table, const TRecordLists& lists) {
    std::lock_guard<std::recursive_mutex> lock(lists.ListLock());
    for (const auto& record : lists.StockRecords())
        ReadSnapshot(table, *record, false);
    for (const auto& record : lists.IndexRecords())
        ReadSnapshot(table, *record, true);
}

// The table as it stands, its connection closed again.
std::unique_ptr<TStocksTable> ReadStocksTable(const QString& settingsPath) {
    TSQLiteIniFile ini(settingsPath);
    ini.SetOptionName(Latin1(kStocksTable));
    return std::make_unique<TStocksTable>(ini);
}

}  // namespace

int64_t MilliFromDouble(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return 0;
    std::array<char, 64> buf;
    const auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    return ec == std::errc() ? MilliFromChars(buf, end) : 0;
}

int64_t MilliFromFloat(float value) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e15f)
        return 0;
    std::array<char, 64> buf;
    const auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    return ec == std::errc() ? MilliFromChars(buf, end) : 0;
}

std::vector<std::string> OrderedStockCodes(const QStringList& keys) {
    struct Entry {
        int Position;
        std::string Code;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(keys.size()));
    for (const QString& key : keys) {  // already in key order
        TOrderKey parsed;
        if (!ParseOrderKey(key, parsed))
            continue;
        std::string code = parsed.Code.toStdString();
        if (!IsValidCode(code))
            continue;
        entries.push_back({parsed.Position, std::move(code)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.Position < b.Position; });

    std::vector<std::string> codes;
    codes.reserve(entries.size());
    std::unordered_set<std::string> seen;
    for (Entry& e : entries) {
        if (e.Code == kSeparatorCode || seen.insert(e.Code).second)
            codes.push_back(std::move(e.Code));
    }
    return codes;
}

int LoadStockList(const QString& settingsPath, TRecordLists& lists, TCalcGain& calculator) {
    // Free the old records first: they save their series, which the new
    // records then load.
    lists.TakeAllStocks().clear();
    return LoadStocks(*ReadStocksTable(settingsPath), lists, calculator);
}

TIndexListCounts LoadIndexLists(const QString& settingsPath, TRecordLists& lists) {
    lists.TakeAllIndexes().clear();
    return LoadIndexes(*ReadStocksTable(settingsPath), lists);
}

void LoadSnapshot(const QString& settingsPath, const TRecordLists& lists) {
    LoadSnapshotFrom(*ReadStocksTable(settingsPath), lists);
}

TLoadedLists LoadRecordLists(const QString& settingsPath, TRecordLists& lists,
                             TCalcGain& calculator) {
    lists.TakeAllStocks().clear();
    lists.TakeAllIndexes().clear();
    const auto table = ReadStocksTable(settingsPath);
    TLoadedLists loaded;
    loaded.StockCount = LoadStocks(*table, lists, calculator);
    loaded.Indexes = LoadIndexes(*table, lists);
    LoadSnapshotFrom(*table, lists);
    return loaded;
}

std::optional<TUserMessage> SaveState(const QString& settingsPath, const TRecordLists& lists,
                                      bool rewriteOrder, std::optional<QPoint> windowPosition,
                                      const QString& title) {
    auto failure = [&](const std::exception& e) {
        return TUserMessage{QStringLiteral("配置保存失败，") + QString::fromUtf8(e.what()), title};
    };
    std::optional<TUserMessage> refused;
    try {
        TSQLiteIniFile ini(settingsPath);
        ini.SetOptionName(Latin1(kStocksTable));
        // What was written before an error is still saved.
        TStoreTransaction transaction(ini, TStoreTransaction::TOnError::KeepWrittenOnError);
        ini.ReadValuesForWrites();
        {
            std::lock_guard<std::recursive_mutex> lock(lists.ListLock());
            const auto& stocks = lists.StockRecords();
            if (rewriteOrder && stocks.size() > static_cast<size_t>(kMaxWatchedRows))
                refused = TUserMessage{QStringLiteral("配置保存失败，") + WatchedListFullMessage(),
                                       title};  // the stored order stays as it is
            else if (rewriteOrder)
                WriteOrder(ini, stocks);
            for (const auto& record : stocks) {
                if (!record->Code.empty() && ini.SectionExistsUtf8(record->Code))
                    WriteSnapshot(ini, *record, false);
            }
            for (const auto& record : lists.IndexRecords()) {
                if (!record->Code.empty())
                    WriteSnapshot(ini, *record, true);
            }
        }
        if (windowPosition) {
            ini.SetOptionName(Latin1(kOptionTable));
            ini.WriteInteger(QStringLiteral("Position"), QStringLiteral("Left"),
                             windowPosition->x());
            ini.WriteInteger(QStringLiteral("Position"), QStringLiteral("Top"),
                             windowPosition->y());
        }
        transaction.Commit();
    } catch (const std::exception& e) {
        return failure(e);
    }
    return refused;
}

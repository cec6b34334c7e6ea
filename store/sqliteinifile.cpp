#include "store/sqliteinifile.h"

#include "store/cppsqlite3.h"
#include "store/inireader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <exception>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kCreateFailed = "Create db file failue.";
constexpr const char* kNoOptionName = "OptionName is empty.";

// Wrapper errors leave the store as the program's general error type.
template <typename F>
auto Guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const CppSQLite3Exception& e) {
        throw std::runtime_error(e.Message());
    }
}

// Whole text, optional sign, decimal digits, 32-bit range.
bool ParseInt32(const QString& text, int& value) {
    const QByteArray bytes = text.toLatin1();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

}  // namespace

// Rows of one table by (Section, Key): their row number and their value
// when it is a text. Only rows whose section and key are texts are kept,
// the only ones a write can name. One block of text and two flat arrays:
// a save reads tens of thousands of rows, and a node per row would cost
// more than the lookups save.
struct TSQLiteIniFile::TKnownRows {
    struct TRow {
        int64_t Rowid = 0;
        size_t SectionAt = 0;  // section, key and value follow each other in text
        uint32_t SectionSize = 0, KeySize = 0, ValueSize = 0;
        bool HasValue = false;  // false: not a text, or written since the read
        bool Gone = false;      // deleted since the read
    };

    std::string_view Section(const TRow& r) const {
        return std::string_view(text).substr(r.SectionAt, r.SectionSize);
    }
    std::string_view Key(const TRow& r) const {
        return std::string_view(text).substr(r.SectionAt + r.SectionSize, r.KeySize);
    }
    std::string_view Value(const TRow& r) const {
        return std::string_view(text).substr(r.SectionAt + r.SectionSize + r.KeySize, r.ValueSize);
    }
    bool Holds(const TRow& r, std::string_view value) const {
        return r.HasValue && Value(r) == value;
    }

    static uint64_t Hash(std::string_view section, std::string_view key) {
        // FNV-1a over the section, its length, then the key: "ab"+"c" and
        // "a"+"bc" hash apart.
        uint64_t h = 14695981039346656037ull;
        auto mix = [&h](std::string_view part) {
            for (const char c : part)
                h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        };
        mix(section);
        h = (h ^ section.size()) * 1099511628211ull;
        mix(key);
        return h ^ (h >> 29);
    }

    // Builds the lookup once every row is in.
    void Index() {
        size_t size = 16;
        while (size < rows.size() * 2)
            size *= 2;
        buckets.assign(size, 0);
        std::string_view run;  // rows come mostly a section at a time
        size_t* count = nullptr;
        for (size_t i = 0; i < rows.size(); ++i) {
            const TRow& r = rows[i];
            size_t at = Hash(Section(r), Key(r)) & (size - 1);
            while (buckets[at] != 0)
                at = (at + 1) & (size - 1);
            buckets[at] = static_cast<uint32_t>(i + 1);
            if (count == nullptr || Section(r) != run) {
                run = Section(r);
                count = &sections[run];
            }
            ++*count;
        }
    }

    TRow* Find(std::string_view section, std::string_view key) {
        if (buckets.empty())
            return nullptr;
        const size_t mask = buckets.size() - 1;
        for (size_t at = Hash(section, key) & mask; buckets[at] != 0; at = (at + 1) & mask) {
            TRow& r = rows[buckets[at] - 1];
            if (!r.Gone && Section(r) == section && Key(r) == key)
                return &r;
        }
        return nullptr;
    }

    void Forget(std::string_view section, std::string_view key) {
        if (TRow* r = Find(section, key)) {
            r->Gone = true;
            const auto count = sections.find(section);
            if (count != sections.end() && --count->second == 0)
                sections.erase(count);
        }
    }
    void ForgetSection(std::string_view section) {
        if (sections.erase(section) == 0)
            return;
        for (TRow& r : rows) {
            if (Section(r) == section)
                r.Gone = true;
        }
    }

    std::string text;  // every row's section, key and value, one after another
    std::vector<TRow> rows;
    std::vector<uint32_t> buckets;  // open addressing: index into rows + 1, 0 free
    std::unordered_map<std::string_view, size_t> sections;  // live rows per section
};

TSQLiteIniFile::TSQLiteIniFile(const QString& path) : db_(std::make_unique<CppSQLite3DB>()) {
    if (!QFileInfo::exists(path)) {
        // Append, not truncate: another thread may have made the database
        // between the check and this line.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            throw std::runtime_error(kCreateFailed);
    }
    Guarded([&] { db_->Open(path); });
    UseWriteAheadLog();
}

void TSQLiteIniFile::UseWriteAheadLog() {
    // A commit then appends to the log without waiting for the disk; the
    // log is synced before it is copied back into the file. A killed
    // process loses nothing committed and the file stays sound; a power
    // cut may lose the last commits, never the file. The mode stays with
    // the file, so only the first store on it switches. A file that
    // cannot switch (not a database yet, locked by a reader, a file
    // system without shared memory) keeps its mode: saves are slower, no
    // less safe.
    try {
        db_->Execute("pragma journal_mode=wal;");
        db_->Execute("pragma synchronous=normal;");
    } catch (const CppSQLite3Exception&) {
    }
}

TSQLiteIniFile::~TSQLiteIniFile() = default;

void TSQLiteIniFile::SetBusyTimeout(int ms) {
    db_->SetBusyTimeout(ms);
}

void TSQLiteIniFile::CheckOptionName() const {
    if (optionName_.isEmpty())
        throw std::runtime_error(kNoOptionName);
}

void TSQLiteIniFile::SetOptionName(const QString& name) {
    if (name == optionName_)
        return;
    Guarded([&] {
        if (!db_->HasTable(name)) {
            // "if not exists": another connection may create it meanwhile.
            db_->Execute("create table if not exists " + CppSQLite3DB::QuoteIdentifier(name) +
                         " (\"Section\" varchar(20), \"Key\" varchar(20), \"Value\" varchar(20),"
                         " primary key (\"Section\", \"Key\"));");
        }
    });
    write_.reset();
    sectionExists_.reset();
    writeEntries_.clear();
    updateRows_.clear();
    known_.reset();
    optionName_ = name;
}

QString TSQLiteIniFile::ReadString(const QString& section, const QString& key, const QString& def) {
    CheckOptionName();
    const QString value = Guarded([&] {
        CppSQLite3Statement stmt =
            db_->Prepare("select \"Value\" from " + CppSQLite3DB::QuoteIdentifier(optionName_) +
                         " where \"Section\"=? and \"Key\"=?;");
        stmt.BindText(1, section);
        stmt.BindText(2, key);
        CppSQLite3Query query = stmt.RunQuery();
        return query.AtEnd() ? QString() : QString::fromUtf8(query.FieldText(0));
    });
    return value.isEmpty() ? def : value;
}

void TSQLiteIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const QByteArray s = section.toUtf8(), k = key.toUtf8(), v = value.toUtf8();
    WriteUtf8(std::string_view(s.constData(), static_cast<size_t>(s.size())),
              std::string_view(k.constData(), static_cast<size_t>(k.size())),
              std::string_view(v.constData(), static_cast<size_t>(v.size())));
}

void TSQLiteIniFile::WriteUtf8(std::string_view section, std::string_view key,
                               std::string_view value) {
    CheckOptionName();
    if (known_ && WriteKnown(section, key, value))
        return;
    // One statement instead of a lookup and then an insert or update: two
    // connections writing a new key at once cannot both try the insert. A
    // value that is already there is left alone, so saving what did not
    // change writes no page.
    Guarded([&] {
        if (!write_) {
            write_ = std::make_unique<CppSQLite3Statement>(db_->Prepare(
                "insert into " + CppSQLite3DB::QuoteIdentifier(optionName_) +
                " (\"Section\", \"Key\", \"Value\") values (?, ?, ?)"
                " on conflict (\"Section\", \"Key\") do update set \"Value\"=excluded.\"Value\""
                " where \"Value\" is not excluded.\"Value\";"));
        }
        write_->BindTextView(1, section);
        write_->BindTextView(2, key);
        write_->BindTextView(3, value);
        write_->ExecuteAgain();
    });
}

bool TSQLiteIniFile::WriteKnown(std::string_view section, std::string_view key,
                                std::string_view value) {
    const TEntry entry{key, value};
    return WriteKnownEntries(section, &entry, 1).empty();
}

std::vector<TSQLiteIniFile::TEntry> TSQLiteIniFile::WriteKnownEntries(std::string_view section,
                                                                      const TEntry* entries,
                                                                      size_t count) {
    std::vector<TEntry> unknown;
    std::vector<std::pair<TKnownRows::TRow*, TEntry>> changed;
    std::vector<std::pair<int64_t, std::string_view>> updates;
    auto flush = [&] {
        if (changed.empty())
            return;
        updates.clear();
        for (const auto& [row, entry] : changed)
            updates.emplace_back(row->Rowid, entry.Value);
        // Fewer rows than asked (the count also holds rows changed by
        // triggers) is not what the read promised: the upsert is right in
        // any case.
        if (UpdateRows(updates) < static_cast<int>(updates.size())) {
            for (const auto& [row, entry] : changed)
                unknown.push_back(entry);
        }
        // The stored values are now the caller's, whose texts may not last.
        for (const auto& [row, entry] : changed)
            row->HasValue = false;
        changed.clear();
    };
    for (size_t i = 0; i < count; ++i) {
        TKnownRows::TRow* row = known_->Find(section, entries[i].Key);
        if (row == nullptr) {
            unknown.push_back(entries[i]);
            continue;
        }
        if (known_->Holds(*row, entries[i].Value))
            continue;
        // A key given twice: the later value wins, as with the upsert.
        const bool twice = std::any_of(changed.begin(), changed.end(),
                                       [&](const auto& c) { return c.first == row; });
        if (twice)
            flush();
        changed.emplace_back(row, entries[i]);
    }
    flush();
    return unknown;
}

int TSQLiteIniFile::UpdateRows(const std::vector<std::pair<int64_t, std::string_view>>& rows) {
    const size_t count = rows.size();
    return Guarded([&] {
        auto it = updateRows_.find(count);
        if (it == updateRows_.end()) {
            // One statement per record: running a statement costs far more
            // than one row of it.
            std::string sql =
                "update " + CppSQLite3DB::QuoteIdentifier(optionName_) + " set \"Value\"=";
            if (count == 1) {
                sql += "?2 where rowid=?1;";
            } else {
                sql += "case rowid";
                for (size_t i = 0; i < count; ++i) {
                    sql += " when ?" + std::to_string(1 + 2 * i) + " then ?" +
                           std::to_string(2 + 2 * i);
                }
                sql += " end where rowid in (";
                for (size_t i = 0; i < count; ++i)
                    sql += (i == 0 ? "?" : ", ?") + std::to_string(1 + 2 * i);
                sql += ");";
            }
            it = updateRows_.emplace(count, db_->Prepare(sql)).first;
        }
        CppSQLite3Statement& stmt = it->second;
        for (size_t i = 0; i < count; ++i) {
            stmt.BindInt64(static_cast<int>(1 + 2 * i), rows[i].first);
            stmt.BindTextView(static_cast<int>(2 + 2 * i), rows[i].second);
        }
        return stmt.ExecuteAgain();
    });
}

void TSQLiteIniFile::WriteEntries(std::string_view section, const TEntry* entries, size_t count) {
    CheckOptionName();
    if (!known_) {
        UpsertEntries(section, entries, count);
        return;
    }
    const std::vector<TEntry> unknown = WriteKnownEntries(section, entries, count);
    UpsertEntries(section, unknown.data(), unknown.size());
}

void TSQLiteIniFile::UpsertEntries(std::string_view section, const TEntry* entries, size_t count) {
    if (count == 0)
        return;
    Guarded([&] {
        auto it = writeEntries_.find(count);
        if (it == writeEntries_.end()) {
            // (?1, ?2, ?3), (?1, ?4, ?5)…: the section is bound once.
            std::string sql = "insert into " + CppSQLite3DB::QuoteIdentifier(optionName_) +
                              " (\"Section\", \"Key\", \"Value\") values ";
            for (size_t i = 0; i < count; ++i) {
                sql += i == 0 ? "" : ", ";
                sql +=
                    "(?1, ?" + std::to_string(2 + 2 * i) + ", ?" + std::to_string(3 + 2 * i) + ")";
            }
            sql +=
                " on conflict (\"Section\", \"Key\") do update set \"Value\"=excluded.\"Value\""
                " where \"Value\" is not excluded.\"Value\";";
            it = writeEntries_.emplace(count, db_->Prepare(sql)).first;
        }
        CppSQLite3Statement& stmt = it->second;
        stmt.BindTextView(1, section);
        for (size_t i = 0; i < count; ++i) {
            stmt.BindTextView(static_cast<int>(2 + 2 * i), entries[i].Key);
            stmt.BindTextView(static_cast<int>(3 + 2 * i), entries[i].Value);
        }
        stmt.ExecuteAgain();
    });
}

int TSQLiteIniFile::ReadInteger(const QString& section, const QString& key, int def) {
    const QString text = ReadString(section, key, QString::number(def));
    int value = 0;
    return ParseInt32(text, value) ? value : def;
}

void TSQLiteIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

bool TSQLiteIniFile::ReadBool(const QString& section, const QString& key, bool def) {
    return ReadString(section, key, def ? QStringLiteral("1") : QStringLiteral("0")) == u"1";
}

void TSQLiteIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TSQLiteIniFile::ReadFloat(const QString& section, const QString& key, double def) {
    // A missing value returns the default itself rather than a round trip
    // through text, which would cut it to 15 digits.
    const QString text = ReadString(section, key, QString());
    if (text.isEmpty())
        return def;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : def;
}

void TSQLiteIniFile::ReadSection(const QString& section, QStringList& list) {
    const QByteArray utf8 = section.toUtf8();
    std::vector<std::string> keys;
    ReadSectionKeys(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), keys);
    list.clear();
    for (const std::string& key : keys)
        list.append(QString::fromStdString(key));
}

void TSQLiteIniFile::ReadSectionKeys(std::string_view section, std::vector<std::string>& keys) {
    // No table named: left to the database, which knows no table "".
    keys.clear();
    if (known_) {
        if (known_->sections.contains(section)) {
            for (const TKnownRows::TRow& r : known_->rows) {
                if (!r.Gone && known_->Section(r) == section)
                    keys.emplace_back(known_->Key(r));
            }
        }
        std::sort(keys.begin(), keys.end());
        return;
    }
    Guarded([&] {
        CppSQLite3Statement stmt =
            db_->Prepare("select \"Key\" from " + CppSQLite3DB::QuoteIdentifier(optionName_) +
                         " where \"Section\"=? order by \"Key\";");
        stmt.BindTextView(1, section);
        for (CppSQLite3Query query = stmt.RunQuery(); !query.AtEnd(); query.NextRow())
            keys.emplace_back(query.FieldView(0));
    });
}

void TSQLiteIniFile::ReadSectionValues(const QString& section, QStringList& list) {
    list.clear();
    Guarded([&] {
        CppSQLite3Statement stmt = db_->Prepare("select \"Key\", \"Value\" from " +
                                                CppSQLite3DB::QuoteIdentifier(optionName_) +
                                                " where \"Section\"=? order by \"Key\";");
        stmt.BindText(1, section);
        for (CppSQLite3Query query = stmt.RunQuery(); !query.AtEnd(); query.NextRow()) {
            list.append(QString::fromUtf8(query.FieldText(0)) + u'=' +
                        QString::fromUtf8(query.FieldText(1)));
        }
    });
}

void TSQLiteIniFile::ReadTable(
    const std::function<void(std::string_view section, std::string_view key,
                             std::string_view value)>& entry) {
    CheckOptionName();
    Guarded([&] {
        auto text = [](const char* field) { return field ? std::string_view(field) : ""; };
        for (CppSQLite3Query query = db_->RunQuery("select \"Section\", \"Key\", \"Value\" from " +
                                                   CppSQLite3DB::QuoteIdentifier(optionName_) +
                                                   " order by \"Section\", \"Key\";");
             !query.AtEnd(); query.NextRow()) {
            entry(text(query.FieldText(0)), text(query.FieldText(1)), text(query.FieldText(2)));
        }
    });
}

bool TSQLiteIniFile::SectionExists(const QString& section) {
    const QByteArray s = section.toUtf8();
    return SectionExistsUtf8(std::string_view(s.constData(), static_cast<size_t>(s.size())));
}

bool TSQLiteIniFile::SectionExistsUtf8(std::string_view section) {
    if (known_ && known_->sections.contains(section))
        return true;
    return Guarded([&] {
        if (!sectionExists_) {
            sectionExists_ = std::make_unique<CppSQLite3Statement>(
                db_->Prepare("select 1 from " + CppSQLite3DB::QuoteIdentifier(optionName_) +
                             " where \"Section\"=? limit 1;"));
        }
        sectionExists_->BindTextView(1, section);
        return sectionExists_->HasRowAgain();
    });
}

void TSQLiteIniFile::DeleteKey(const QString& section, const QString& key) {
    Guarded([&] {
        CppSQLite3Statement stmt =
            db_->Prepare("delete from " + CppSQLite3DB::QuoteIdentifier(optionName_) +
                         " where \"Section\"=? and \"Key\"=?;");
        stmt.BindText(1, section);
        stmt.BindText(2, key);
        stmt.Execute();
    });
    if (known_)
        known_->Forget(section.toStdString(), key.toStdString());
}

void TSQLiteIniFile::EraseSection(const QString& section) {
    Guarded([&] {
        CppSQLite3Statement stmt = db_->Prepare(
            "delete from " + CppSQLite3DB::QuoteIdentifier(optionName_) + " where \"Section\"=?;");
        stmt.BindText(1, section);
        stmt.Execute();
    });
    if (known_)
        known_->ForgetSection(section.toStdString());
}

void TSQLiteIniFile::ClearTable(const QString& table) {
    Guarded([&] { db_->Execute("delete from " + CppSQLite3DB::QuoteIdentifier(table) + ";"); });
    if (table == optionName_)
        known_.reset();
}

void TSQLiteIniFile::BeginTransaction() {
    Guarded([&] { db_->Execute("begin immediate transaction;"); });
    inTransaction_ = true;
}

void TSQLiteIniFile::CommitTransaction() {
    // Once the lock goes, other connections may change any row.
    known_.reset();
    inTransaction_ = false;
    Guarded([&] { db_->Execute("commit transaction;"); });
}

void TSQLiteIniFile::RollbackTransaction() {
    known_.reset();
    inTransaction_ = false;
    Guarded([&] { db_->Execute("rollback transaction;"); });
}

TStoreTransaction::TStoreTransaction(TSQLiteIniFile& store, TOnError onError)
    : store_(store), onError_(onError), exceptionsAtStart_(std::uncaught_exceptions()) {
    store_.BeginTransaction();
}

TStoreTransaction::~TStoreTransaction() {
    if (!open_)
        return;
    const bool unwinding = std::uncaught_exceptions() > exceptionsAtStart_;
    try {
        if (unwinding && onError_ == TOnError::KeepWrittenOnError)
            store_.CommitTransaction();
        else
            store_.RollbackTransaction();
    } catch (const std::exception&) {
        // The error that left the scope is the one to report.
    }
}

void TStoreTransaction::Commit() {
    open_ = false;
    store_.CommitTransaction();
}

void TSQLiteIniFile::ReadValuesForWrites() {
    CheckOptionName();
    known_.reset();
    if (!inTransaction_)
        return;
    auto known = std::make_unique<TKnownRows>();
    try {
        // Table order: the fastest read; the rows are found by name after.
        for (CppSQLite3Query query =
                 db_->RunQuery("select rowid, \"Section\", \"Key\", \"Value\" from " +
                               CppSQLite3DB::QuoteIdentifier(optionName_) + ";");
             !query.AtEnd(); query.NextRow()) {
            if (!query.FieldIsText(1) || !query.FieldIsText(2))
                continue;
            TKnownRows::TRow row;
            row.Rowid = query.FieldInt64(0);
            row.SectionAt = known->text.size();
            const std::string_view section = query.FieldView(1), key = query.FieldView(2);
            row.SectionSize = static_cast<uint32_t>(section.size());
            row.KeySize = static_cast<uint32_t>(key.size());
            known->text.append(section);
            known->text.append(key);
            row.HasValue = query.FieldIsText(3);
            if (row.HasValue) {
                const std::string_view value = query.FieldView(3);
                row.ValueSize = static_cast<uint32_t>(value.size());
                known->text.append(value);
            }
            known->rows.push_back(row);
        }
    } catch (const CppSQLite3Exception&) {
        return;
    }
    known->Index();
    known_ = std::move(known);
}

void ImportIniFile(const QString& iniPath, const QString& dbPath, const QString& table,
                   bool clearFirst) {
    const QList<TIniSection> sections = ReadIniFile(iniPath);
    TSQLiteIniFile ini(dbPath);
    ini.SetOptionName(table);
    TStoreTransaction transaction(ini, TStoreTransaction::TOnError::KeepWrittenOnError);
    if (clearFirst)
        ini.ClearTable(table);
    for (const TIniSection& section : sections) {
        for (const TIniEntry& entry : section.Entries)
            ini.WriteString(section.Name, entry.Key, entry.Value);
    }
    transaction.Commit();
}

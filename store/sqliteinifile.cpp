#include "store/sqliteinifile.h"

#include "store/cppsqlite3.h"
#include "store/inireader.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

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

void TSQLiteIniFile::WriteEntries(std::string_view section, const TEntry* entries, size_t count) {
    CheckOptionName();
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
    list.clear();
    Guarded([&] {
        CppSQLite3Statement stmt =
            db_->Prepare("select \"Key\" from " + CppSQLite3DB::QuoteIdentifier(optionName_) +
                         " where \"Section\"=? order by \"Key\";");
        stmt.BindText(1, section);
        for (CppSQLite3Query query = stmt.RunQuery(); !query.AtEnd(); query.NextRow())
            list.append(QString::fromUtf8(query.FieldText(0)));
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
}

void TSQLiteIniFile::EraseSection(const QString& section) {
    Guarded([&] {
        CppSQLite3Statement stmt = db_->Prepare(
            "delete from " + CppSQLite3DB::QuoteIdentifier(optionName_) + " where \"Section\"=?;");
        stmt.BindText(1, section);
        stmt.Execute();
    });
}

void TSQLiteIniFile::ClearTable(const QString& table) {
    Guarded([&] { db_->Execute("delete from " + CppSQLite3DB::QuoteIdentifier(table) + ";"); });
}

void TSQLiteIniFile::BeginTransaction() {
    Guarded([&] { db_->Execute("begin immediate transaction;"); });
}

void TSQLiteIniFile::CommitTransaction() {
    Guarded([&] { db_->Execute("commit transaction;"); });
}

void ImportIniFile(const QString& iniPath, const QString& dbPath, const QString& table,
                   bool clearFirst) {
    const QList<TIniSection> sections = ReadIniFile(iniPath);
    TSQLiteIniFile ini(dbPath);
    ini.SetOptionName(table);
    ini.BeginTransaction();
    try {
        if (clearFirst)
            ini.ClearTable(table);
        for (const TIniSection& section : sections) {
            for (const TIniEntry& entry : section.Entries)
                ini.WriteString(section.Name, entry.Key, entry.Value);
        }
    } catch (...) {
        try {
            ini.CommitTransaction();
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        throw;
    }
    ini.CommitTransaction();
}

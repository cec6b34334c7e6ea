#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CppSQLite3DB;
class CppSQLite3Statement;

// Settings with the vocabulary of an INI file (section, key, value) kept in
// an SQLite table; the table in use is the one named by SetOptionName. Each
// table has the columns Section, Key and Value (all text) keyed by
// (Section, Key).
//
// Open one store per group of reads or writes and let it go afterwards; a
// store belongs to the thread that made it. Other threads and processes
// open their own: SQLite's file locks serialise them, a connection waiting
// up to the busy time-out for a lock.
//
// Every failure is thrown as std::runtime_error whose what() is the message
// (UTF-8), e.g. "OptionName is empty." or "SQLITE_BUSY[5]: database is locked".
class TSQLiteIniFile {
public:
    // Creates the file when it does not exist, then opens it.
    explicit TSQLiteIniFile(const QString& path);
    TSQLiteIniFile(const TSQLiteIniFile&) = delete;
    TSQLiteIniFile& operator=(const TSQLiteIniFile&) = delete;
    virtual ~TSQLiteIniFile();

    // Makes `name` the current table, creating it when missing.
    void SetOptionName(const QString& name);
    const QString& OptionName() const { return optionName_; }

    // A missing key and an empty stored value both read as the default.
    QString ReadString(const QString& section, const QString& key, const QString& def);
    void WriteString(const QString& section, const QString& key, const QString& value);
    // The same with UTF-8 texts, for long batches of writes: no conversion
    // on the way in.
    void WriteUtf8(std::string_view section, std::string_view key, std::string_view value);
    // Several keys of one section in one statement (a record's snapshot):
    // the same as WriteUtf8 of each pair, for a fraction of the cost.
    struct TEntry {
        std::string_view Key;
        std::string_view Value;
    };
    void WriteEntries(std::string_view section, const TEntry* entries, size_t count);
    // Only whole decimal text in the 32-bit range counts; anything else reads as the default.
    int ReadInteger(const QString& section, const QString& key, int def);
    void WriteInteger(const QString& section, const QString& key, int value);
    // True exactly for the text "1".
    bool ReadBool(const QString& section, const QString& key, bool def);
    void WriteBool(const QString& section, const QString& key, bool value);
    // Decimal text with "." as separator (the form the program writes floats
    // in); anything else reads as the default.
    double ReadFloat(const QString& section, const QString& key, double def);

    // Replace the list's contents with the section's keys ("key=value"
    // lines for ReadSectionValues), in the byte order of the keys' UTF-8.
    void ReadSection(const QString& section, QStringList& list);
    void ReadSectionValues(const QString& section, QStringList& list);
    // ReadSection's keys as UTF-8, from the rows ReadValuesForWrites read
    // when there are any.
    void ReadSectionKeys(std::string_view section, std::vector<std::string>& keys);
    // Every entry of the current table in section and key order (the byte
    // order of their UTF-8), as stored: one query where reading many
    // sections would take one each. The views last for the call only.
    void ReadTable(const std::function<void(std::string_view section, std::string_view key,
                                            std::string_view value)>& entry);
    bool SectionExists(const QString& section);
    bool SectionExistsUtf8(std::string_view section);
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);
    // Empties the named table, which need not be the current one.
    void ClearTable(const QString& table);

    // Takes the write lock at once, so two connections that both read and
    // then write inside transactions queue instead of failing.
    void BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();
    // For a save that writes most of the current table again: reads the
    // table's rows once, inside a transaction begun with BeginTransaction
    // (no other connection can write until the commit). Until the commit or
    // another table is chosen, a write of a value already stored costs no
    // statement and a changed value is written by its row number, without
    // searching the (Section, Key) index. Outside a transaction, or when the
    // rows cannot be read, it does nothing and writes take the usual way.
    void ReadValuesForWrites();

    // How long a statement waits for another connection's lock (ms).
    void SetBusyTimeout(int ms);

private:
    void CheckOptionName() const;
    void UseWriteAheadLog();
    void UpsertEntries(std::string_view section, const TEntry* entries, size_t count);
    struct TKnownRows;
    // True when the known rows made the write needless or did it.
    bool WriteKnown(std::string_view section, std::string_view key, std::string_view value);
    // Writes the entries the known rows hold; the others come back.
    std::vector<TEntry> WriteKnownEntries(std::string_view section, const TEntry* entries,
                                          size_t count);
    // Sets each row's value (by row number); the number of rows changed.
    int UpdateRows(const std::vector<std::pair<int64_t, std::string_view>>& rows);

    std::unique_ptr<CppSQLite3DB> db_;
    QString optionName_;
    // The writes and section tests of the current table, prepared once per
    // table: saving a long list runs them thousands of times.
    std::unique_ptr<CppSQLite3Statement> write_;
    std::unique_ptr<CppSQLite3Statement> sectionExists_;
    // WriteEntries' statements by number of entries.
    std::map<size_t, CppSQLite3Statement> writeEntries_;
    // The rows read by ReadValuesForWrites, while they are sure to be right,
    // and the statements that change them by number of rows.
    std::unique_ptr<TKnownRows> known_;
    std::map<size_t, CppSQLite3Statement> updateRows_;
    bool inTransaction_ = false;
};

// Copies every entry of a plain INI file (UTF-8 or GBK) into `table` of the
// settings database, after emptying the table when `clearFirst` is set. The
// writes run in one transaction that is committed even when a write fails,
// so the entries written before the failure stay; the failure is rethrown.
void ImportIniFile(const QString& iniPath, const QString& dbPath, const QString& table,
                   bool clearFirst);

// One transaction of a store, begun by the constructor. Commit() ends it;
// a guard left without Commit() rolls it back, or, made with
// KeepWrittenOnError and left by an exception, commits what was written
// before the error (a failure of that commit is swallowed: the first
// error is the one to report).
class TStoreTransaction final {
public:
    enum class TOnError { RollBack, KeepWrittenOnError };

    explicit TStoreTransaction(TSQLiteIniFile& store, TOnError onError = TOnError::RollBack);
    ~TStoreTransaction();
    TStoreTransaction(const TStoreTransaction&) = delete;
    TStoreTransaction& operator=(const TStoreTransaction&) = delete;

    void Commit();

private:
    TSQLiteIniFile& store_;
    const TOnError onError_;
    const int exceptionsAtStart_;
    bool open_ = true;
};

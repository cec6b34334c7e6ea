#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string_view>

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

    // How long a statement waits for another connection's lock (ms).
    void SetBusyTimeout(int ms);

private:
    void CheckOptionName() const;
    void UseWriteAheadLog();

    std::unique_ptr<CppSQLite3DB> db_;
    QString optionName_;
    // The writes and section tests of the current table, prepared once per
    // table: saving a long list runs them thousands of times.
    std::unique_ptr<CppSQLite3Statement> write_;
    std::unique_ptr<CppSQLite3Statement> sectionExists_;
    // WriteEntries' statements by number of entries.
    std::map<size_t, CppSQLite3Statement> writeEntries_;
};

// Copies every entry of a plain INI file (UTF-8 or GBK) into `table` of the
// settings database, after emptying the table when `clearFirst` is set. The
// writes run in one transaction that is committed even when a write fails,
// so the entries written before the failure stay; the failure is rethrown.
void ImportIniFile(const QString& iniPath, const QString& dbPath, const QString& table,
                   bool clearFirst);

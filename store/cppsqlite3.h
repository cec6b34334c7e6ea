#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// A thin wrapper over the SQLite 3 C library: a connection, a forward-only
// cursor, a prepared statement with text parameters and the error they
// raise. The C library stays out of this header.
struct sqlite3;
struct sqlite3_stmt;

// Code of the errors the wrapper raises itself (as opposed to SQLite's).
inline constexpr int kCppSQLiteError = 1000;
inline constexpr int kDefaultBusyTimeoutMs = 60000;

// "<code name>[<code>]: <detail>", e.g. "SQLITE_ERROR[1]: no such table: t".
class CppSQLite3Exception : public std::exception {
public:
    CppSQLite3Exception(int code, std::string_view detail);
    ~CppSQLite3Exception() override;

    int Code() const { return code_; }
    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // The standard name of an SQLite result code, "CPPSQLITE_ERROR" for the
    // wrapper's own, "UNKNOWN_ERROR" for anything else.
    static const char* CodeName(int code);

private:
    int code_;
    std::string message_;
};

// A cursor over the rows of one statement, positioned on the first row (or
// at end) when made. It owns its statement and must not outlive the
// connection it was made on.
class CppSQLite3Query {
public:
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    virtual ~CppSQLite3Query();

    int FieldCount() const;
    // The current row's column as UTF-8, nullptr for SQL NULL or at end.
    // Valid until the cursor moves.
    const char* FieldText(int index) const;
    // The column as a view of its UTF-8 bytes; empty at end and for SQL NULL.
    std::string_view FieldView(int index) const;
    bool FieldIsText(int index) const;
    int64_t FieldInt64(int index) const;
    bool AtEnd() const;
    void NextRow();
    // Releases the statement; the cursor is unusable afterwards.
    void Finish();

private:
    friend class CppSQLite3DB;
    friend class CppSQLite3Statement;
    // Takes the statement and steps once.
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt);
    void CheckStatement() const;
    void Step();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool atEnd_ = true;
    int columnCount_ = 0;
};

// One prepared statement whose "?" parameters are bound as text. Caller
// text reaches SQL only this way, never spliced into the statement text.
class CppSQLite3Statement final {
public:
    CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement& operator=(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement(const CppSQLite3Statement&) = delete;
    CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
    ~CppSQLite3Statement();

    // index counts from 1; the text is copied by SQLite.
    void BindText(int index, std::string_view utf8);
    void BindText(int index, const QString& text);
    // The same without the copy: the text must stay as it is until the
    // next ExecuteAgain or HasRowAgain, which let go of it.
    void BindTextView(int index, std::string_view utf8);
    void BindInt64(int index, int64_t value);
    // Runs the statement to its end and releases it; the number of rows it
    // changed.
    int Execute();
    // Runs the statement to its end and keeps it, its parameters cleared,
    // for the next run; the number of rows it changed. Preparing a statement
    // costs more than running it: a loop of writes prepares once.
    int ExecuteAgain();
    // The same for a query: true when it gives at least one row.
    bool HasRowAgain();
    // Hands the statement over to a cursor; this object is empty afterwards.
    CppSQLite3Query RunQuery();

private:
    friend class CppSQLite3DB;
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    void CheckStatement() const;
    int Step();
    void Release() noexcept;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// One connection. Belongs to the thread that made it.
class CppSQLite3DB {
public:
    CppSQLite3DB() = default;
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    virtual ~CppSQLite3DB();

    // Opens (creating if missing) for reading and writing, then applies the
    // busy time-out.
    void Open(const QString& path);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    bool HasTable(const QString& name);
    // Runs exactly one statement; the number of rows it changed.
    int Execute(std::string_view sql);
    CppSQLite3Query RunQuery(std::string_view sql);
    // The first column of the first row as a decimal integer.
    int QueryInteger(std::string_view sql);
    CppSQLite3Statement Prepare(std::string_view sql);

    void SetBusyTimeout(int ms);
    int BusyTimeout() const { return busyTimeoutMs_; }

    // `name` as a double-quoted SQL identifier, embedded quotes doubled.
    static std::string QuoteIdentifier(const QString& name);

private:
    void CheckOpen() const;
    sqlite3_stmt* Compile(std::string_view sql);

    sqlite3* db_ = nullptr;
    int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
};

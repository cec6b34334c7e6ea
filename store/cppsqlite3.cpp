#include "store/cppsqlite3.h"

#include <sqlite3.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <iterator>
#include <utility>

namespace {

constexpr const char* kDatabaseNotOpen = "Database not open";
constexpr const char* kNullStatement = "Null Virtual Machine pointer";
constexpr const char* kInvalidFieldIndex = "Invalid field index requested";
constexpr const char* kInvalidScalarQuery = "Invalid scalar query";
constexpr const char* kBindFailed = "Error binding string param";
constexpr const char* kOneStatementOnly = "Only one statement allowed";

std::string FormatMessage(int code, std::string_view detail) {
    const char* name = CppSQLite3Exception::CodeName(code);
    const int size = std::snprintf(nullptr, 0, "%s[%d]: %.*s", name, code,
                                   static_cast<int>(detail.size()), detail.data());
    std::string out(static_cast<size_t>(size), '\0');
    std::snprintf(out.data(), out.size() + 1, "%s[%d]: %.*s", name, code,
                  static_cast<int>(detail.size()), detail.data());
    return out;
}

// atoi-like: optional sign and leading digits; anything else gives 0.
int LeadingInteger(const char* text) {
    if (text == nullptr)
        return 0;
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    long long value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value);
    if (value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

bool OnlyBlanks(std::string_view text) {
    return text.find_first_not_of(" \t\r\n;") == std::string_view::npos;
}

// The first column of the cursor's row, as a one-value query's result.
int ScalarInteger(const CppSQLite3Query& query) {
    if (query.AtEnd() || query.FieldCount() < 1)
        throw CppSQLite3Exception(kCppSQLiteError, kInvalidScalarQuery);
    return LeadingInteger(query.FieldText(0));
}

}  // namespace

// ---------------------------------------------------------------------------
// CppSQLite3Exception

CppSQLite3Exception::CppSQLite3Exception(int code, std::string_view detail)
    : code_(code), message_(FormatMessage(code, detail)) {}

CppSQLite3Exception::~CppSQLite3Exception() = default;

const char* CppSQLite3Exception::CodeName(int code) {
    static constexpr const char* kNames[] = {
        "SQLITE_OK",       "SQLITE_ERROR",     "SQLITE_INTERNAL", "SQLITE_PERM",
        "SQLITE_ABORT",    "SQLITE_BUSY",      "SQLITE_LOCKED",   "SQLITE_NOMEM",
        "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR",    "SQLITE_CORRUPT",
        "SQLITE_NOTFOUND", "SQLITE_FULL",      "SQLITE_CANTOPEN", "SQLITE_PROTOCOL",
        "SQLITE_EMPTY",    "SQLITE_SCHEMA",    "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
        "SQLITE_MISMATCH", "SQLITE_MISUSE",    "SQLITE_NOLFS",    "SQLITE_AUTH",
        "SQLITE_FORMAT",   "SQLITE_RANGE",
    };
    if (code >= 0 && code < static_cast<int>(std::size(kNames)))
        return kNames[code];
    switch (code) {
        case SQLITE_ROW:
            return "SQLITE_ROW";
        case SQLITE_DONE:
            return "SQLITE_DONE";
        case kCppSQLiteError:
            return "CPPSQLITE_ERROR";
        default:
            return "UNKNOWN_ERROR";
    }
}

// ---------------------------------------------------------------------------
// CppSQLite3Query

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt)
    : db_(db), stmt_(stmt), columnCount_(sqlite3_column_count(stmt)) {
    Step();
}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      atEnd_(other.atEnd_),
      columnCount_(other.columnCount_) {}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
    if (this != &other) {
        try {
            Finish();
        } catch (const CppSQLite3Exception&) {
        }
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        atEnd_ = other.atEnd_;
        columnCount_ = other.columnCount_;
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query() {
    try {
        Finish();
    } catch (const CppSQLite3Exception&) {
        // The statement is gone either way; a destructor has no one to tell.
    }
}

void CppSQLite3Query::CheckStatement() const {
    if (stmt_ == nullptr)
        throw CppSQLite3Exception(kCppSQLiteError, kNullStatement);
}

void CppSQLite3Query::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
        atEnd_ = true;
    } else if (rc == SQLITE_ROW) {
        atEnd_ = false;
    } else {
        // finalize returns the step's error again; the message must be read
        // before the statement goes.
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        atEnd_ = true;
        throw CppSQLite3Exception(rc, message);
    }
}

int CppSQLite3Query::FieldCount() const {
    CheckStatement();
    return columnCount_;
}

const char* CppSQLite3Query::FieldText(int index) const {
    CheckStatement();
    if (index < 0 || index >= columnCount_)
        throw CppSQLite3Exception(kCppSQLiteError, kInvalidFieldIndex);
    if (atEnd_)
        return nullptr;
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
}

std::string_view CppSQLite3Query::FieldView(int index) const {
    const char* text = FieldText(index);
    if (text == nullptr)
        return {};
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
}

bool CppSQLite3Query::FieldIsText(int index) const {
    CheckStatement();
    if (index < 0 || index >= columnCount_)
        throw CppSQLite3Exception(kCppSQLiteError, kInvalidFieldIndex);
    return !atEnd_ && sqlite3_column_type(stmt_, index) == SQLITE_TEXT;
}

int64_t CppSQLite3Query::FieldInt64(int index) const {
    CheckStatement();
    if (index < 0 || index >= columnCount_)
        throw CppSQLite3Exception(kCppSQLiteError, kInvalidFieldIndex);
    return atEnd_ ? 0 : sqlite3_column_int64(stmt_, index);
}

bool CppSQLite3Query::AtEnd() const {
    CheckStatement();
    return atEnd_;
}

void CppSQLite3Query::NextRow() {
    CheckStatement();
    Step();
}

void CppSQLite3Query::Finish() {
    if (stmt_ == nullptr)
        return;
    const int rc = sqlite3_finalize(std::exchange(stmt_, nullptr));
    atEnd_ = true;
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

// ---------------------------------------------------------------------------
// CppSQLite3Statement

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& other) noexcept {
    if (this != &other) {
        Release();
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() {
    Release();
}

void CppSQLite3Statement::Release() noexcept {
    if (stmt_ != nullptr)
        sqlite3_finalize(std::exchange(stmt_, nullptr));
}

void CppSQLite3Statement::CheckStatement() const {
    if (stmt_ == nullptr)
        throw CppSQLite3Exception(kCppSQLiteError, kNullStatement);
}

void CppSQLite3Statement::BindText(int index, std::string_view utf8) {
    CheckStatement();
    // A null pointer would bind SQL NULL; an empty text must stay a text.
    const char* data = utf8.data() != nullptr ? utf8.data() : "";
    if (sqlite3_bind_text64(stmt_, index, data, utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK)
        throw CppSQLite3Exception(kCppSQLiteError, kBindFailed);
}

void CppSQLite3Statement::BindTextView(int index, std::string_view utf8) {
    CheckStatement();
    const char* data = utf8.data() != nullptr ? utf8.data() : "";
    if (sqlite3_bind_text64(stmt_, index, data, utf8.size(), SQLITE_STATIC, SQLITE_UTF8) !=
        SQLITE_OK)
        throw CppSQLite3Exception(kCppSQLiteError, kBindFailed);
}

void CppSQLite3Statement::BindInt64(int index, int64_t value) {
    CheckStatement();
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        throw CppSQLite3Exception(kCppSQLiteError, kBindFailed);
}

void CppSQLite3Statement::BindText(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    BindText(index, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

int CppSQLite3Statement::Step() {
    CheckStatement();
    const int before = sqlite3_total_changes(db_);
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        return -rc;
    return sqlite3_total_changes(db_) - before;
}

int CppSQLite3Statement::Execute() {
    const int changed = Step();
    if (changed < 0) {
        const std::string message = sqlite3_errmsg(db_);
        Release();
        throw CppSQLite3Exception(-changed, message);
    }
    Release();
    return changed;
}

bool CppSQLite3Statement::HasRowAgain() {
    CheckStatement();
    const int rc = sqlite3_step(stmt_);
    const bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    const std::string message = ok ? std::string() : sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (!ok)
        throw CppSQLite3Exception(rc, message);
    return rc == SQLITE_ROW;
}

int CppSQLite3Statement::ExecuteAgain() {
    const int changed = Step();
    const std::string message = changed < 0 ? sqlite3_errmsg(db_) : std::string();
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (changed < 0)
        throw CppSQLite3Exception(-changed, message);
    return changed;
}

CppSQLite3Query CppSQLite3Statement::RunQuery() {
    CheckStatement();
    return CppSQLite3Query(db_, std::exchange(stmt_, nullptr));
}

// ---------------------------------------------------------------------------
// CppSQLite3DB

CppSQLite3DB::~CppSQLite3DB() {
    Close();
}

void CppSQLite3DB::Open(const QString& path) {
    Close();
    const QByteArray utf8 = path.toUtf8();
    sqlite3* db = nullptr;
    const int rc =
        // A connection never leaves its thread, so it needs no lock of its
        // own around every call.
        sqlite3_open_v2(utf8.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw CppSQLite3Exception(rc, message);
    }
    db_ = db;
    SetBusyTimeout(busyTimeoutMs_);
}

void CppSQLite3DB::Close() {
    if (db_ == nullptr)
        return;
    // Every statement is finalised by its owner; close_v2 copes with a
    // cursor that outlives us by deferring the close to its finalisation.
    sqlite3_close_v2(std::exchange(db_, nullptr));
}

void CppSQLite3DB::CheckOpen() const {
    if (db_ == nullptr)
        throw CppSQLite3Exception(kCppSQLiteError, kDatabaseNotOpen);
}

sqlite3_stmt* CppSQLite3DB::Compile(std::string_view sql) {
    CheckOpen();
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, "");
    if (stmt == nullptr)  // nothing but blanks or comments
        throw CppSQLite3Exception(kCppSQLiteError, kNullStatement);
    return stmt;
}

bool CppSQLite3DB::HasTable(const QString& name) {
    CppSQLite3Statement stmt =
        Prepare("select count(*) from sqlite_master where type='table' and name=?;");
    stmt.BindText(1, name);
    return ScalarInteger(stmt.RunQuery()) > 0;
}

int CppSQLite3DB::Execute(std::string_view sql) {
    CheckOpen();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
    CppSQLite3Statement statement(db_, stmt);
    if (!OnlyBlanks(sql.substr(static_cast<size_t>(tail - sql.data()))))
        throw CppSQLite3Exception(kCppSQLiteError, kOneStatementOnly);
    if (stmt == nullptr)
        return 0;
    return statement.Execute();
}

CppSQLite3Query CppSQLite3DB::RunQuery(std::string_view sql) {
    return CppSQLite3Query(db_, Compile(sql));
}

int CppSQLite3DB::QueryInteger(std::string_view sql) {
    return ScalarInteger(RunQuery(sql));
}

CppSQLite3Statement CppSQLite3DB::Prepare(std::string_view sql) {
    return CppSQLite3Statement(db_, Compile(sql));
}

void CppSQLite3DB::SetBusyTimeout(int ms) {
    busyTimeoutMs_ = ms;
    if (db_ != nullptr)
        sqlite3_busy_timeout(db_, ms);
}

std::string CppSQLite3DB::QuoteIdentifier(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    std::string out;
    out.reserve(static_cast<size_t>(utf8.size()) + 2);
    out.push_back('"');
    for (const char c : utf8) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

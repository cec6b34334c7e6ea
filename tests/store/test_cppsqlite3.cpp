#include "store/cppsqlite3.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>

namespace {

// Runs f and returns the wrapper error it raised; fails the test when none.
CppSQLite3Exception Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const CppSQLite3Exception& e) {
        return e;
    }
    ADD_FAILURE() << "no CppSQLite3Exception raised";
    return CppSQLite3Exception(-1, "none");
}

class CppSQLite3Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_.Open(Path());
        db_.Execute("create table t (a text, b text);");
    }
    QString Path() const { return dir_.filePath(QStringLiteral("w.db")); }

    QTemporaryDir dir_;
    CppSQLite3DB db_;
};

TEST(CppSQLite3ExceptionTest, MessageIsNameCodeAndDetail) {
    struct Case {
        int code;
        const char* detail;
        const char* message;
    };
    const Case cases[] = {
        {0, "", "SQLITE_OK[0]: "},
        {1, "no such table: x", "SQLITE_ERROR[1]: no such table: x"},
        {5, "database is locked", "SQLITE_BUSY[5]: database is locked"},
        {19, "", "SQLITE_CONSTRAINT[19]: "},
        {25, "", "SQLITE_RANGE[25]: "},
        {26, "", "UNKNOWN_ERROR[26]: "},
        {27, "", "UNKNOWN_ERROR[27]: "},
        {99, "", "UNKNOWN_ERROR[99]: "},
        {100, "", "SQLITE_ROW[100]: "},
        {101, "", "SQLITE_DONE[101]: "},
        {1000, "Database not open", "CPPSQLITE_ERROR[1000]: Database not open"},
        {-1, "x", "UNKNOWN_ERROR[-1]: x"},
    };
    for (const Case& c : cases) {
        const CppSQLite3Exception e(c.code, c.detail);
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.Message(), c.message);
        EXPECT_STREQ(e.what(), c.message);
    }
}

TEST(CppSQLite3DBClosedTest, EveryOperationNeedsAnOpenDatabase) {
    CppSQLite3DB db;
    EXPECT_EQ(db.BusyTimeout(), 60000);
    const std::function<void()> ops[] = {
        [&] { db.Execute("select 1;"); },      [&] { db.RunQuery("select 1;"); },
        [&] { db.QueryInteger("select 1;"); }, [&] { db.HasTable(QStringLiteral("t")); },
        [&] { db.Prepare("select 1;"); },
    };
    for (const auto& op : ops) {
        const CppSQLite3Exception e = Raised(op);
        EXPECT_EQ(e.Code(), 1000);
        EXPECT_EQ(e.Message(), "CPPSQLITE_ERROR[1000]: Database not open");
    }
    db.Close();  // closing what is not open does nothing
}

TEST_F(CppSQLite3Test, ExecuteCountsChangedRowsAndRunsOneStatementOnly) {
    EXPECT_EQ(db_.Execute("insert into t values ('1', 'x');"), 1);
    EXPECT_EQ(db_.Execute("insert into t values ('2', 'y');"), 1);
    EXPECT_EQ(db_.Execute("update t set b = 'z';"), 2);
    EXPECT_EQ(db_.Execute("begin transaction;"), 0);
    EXPECT_EQ(db_.Execute("commit transaction;"), 0);

    const CppSQLite3Exception e =
        Raised([&] { db_.Execute("delete from t where a = '1'; drop table t;"); });
    EXPECT_EQ(e.Code(), 1000);
    EXPECT_TRUE(db_.HasTable(QStringLiteral("t")));
    EXPECT_EQ(db_.QueryInteger("select count(*) from t;"), 2);
}

// Statements prepared once and run again: parameters cleared between runs,
// and a failed run leaves the statement usable.
TEST_F(CppSQLite3Test, StatementsRunAgain) {
    db_.Execute("create unique index t_a on t (a);");
    CppSQLite3Statement insert = db_.Prepare("insert into t values (?, ?);");
    CppSQLite3Statement has = db_.Prepare("select 1 from t where a = ?;");
    for (const char* a : {"1", "2"}) {
        insert.BindText(1, std::string_view(a));
        insert.BindText(2, std::string_view("x"));
        EXPECT_EQ(insert.ExecuteAgain(), 1);
    }
    insert.BindText(1, std::string_view("1"));
    const CppSQLite3Exception e = Raised([&] { insert.ExecuteAgain(); });
    EXPECT_EQ(e.Code(), 19);                    // SQLITE_CONSTRAINT
    insert.BindText(1, std::string_view("3"));  // b left unbound: NULL
    EXPECT_EQ(insert.ExecuteAgain(), 1);
    EXPECT_EQ(db_.QueryInteger("select count(*) from t where b is null;"), 1);

    has.BindText(1, std::string_view("2"));
    EXPECT_TRUE(has.HasRowAgain());
    has.BindText(1, std::string_view("9"));
    EXPECT_FALSE(has.HasRowAgain());
    has.BindText(1, std::string_view("3"));
    EXPECT_TRUE(has.HasRowAgain());
}

TEST_F(CppSQLite3Test, ExecuteFailureCarriesSQLiteMessage) {
    const CppSQLite3Exception e = Raised([&] { db_.Execute("delete from nope;"); });
    EXPECT_EQ(e.Code(), 1);
    EXPECT_EQ(e.Message(), "SQLITE_ERROR[1]: no such table: nope");
}

TEST_F(CppSQLite3Test, QueryWalksRowsAndChecksItsState) {
    db_.Execute("insert into t values ('1', 'x');");
    db_.Execute("insert into t values ('2', null);");
    CppSQLite3Query q = db_.RunQuery("select a, b from t order by a;");
    EXPECT_EQ(q.FieldCount(), 2);
    ASSERT_FALSE(q.AtEnd());
    EXPECT_STREQ(q.FieldText(0), "1");
    EXPECT_STREQ(q.FieldText(1), "x");
    q.NextRow();
    ASSERT_FALSE(q.AtEnd());
    EXPECT_EQ(q.FieldText(1), nullptr);  // SQL NULL
    for (int bad : {-1, 2}) {
        const CppSQLite3Exception e = Raised([&] { q.FieldText(bad); });
        EXPECT_EQ(e.Message(), "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    }
    q.NextRow();
    EXPECT_TRUE(q.AtEnd());

    q.Finish();
    q.Finish();  // a second finish is harmless
    const std::function<void()> afterFinish[] = {
        [&] { q.AtEnd(); },
        [&] { q.NextRow(); },
        [&] { q.FieldCount(); },
        [&] { q.FieldText(0); },
    };
    for (const auto& op : afterFinish) {
        const CppSQLite3Exception e = Raised(op);
        EXPECT_EQ(e.Code(), 1000);
        EXPECT_EQ(e.Message(), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    }
}

TEST_F(CppSQLite3Test, EmptyResultStartsAtEnd) {
    CppSQLite3Query q = db_.RunQuery("select a from t;");
    EXPECT_TRUE(q.AtEnd());
    EXPECT_EQ(q.FieldCount(), 1);
}

TEST_F(CppSQLite3Test, PrepareFailureHasEmptyDetail) {
    const CppSQLite3Exception e = Raised([&] { db_.RunQuery("selec 1;"); });
    EXPECT_EQ(e.Code(), 1);
    EXPECT_EQ(e.Message(), "SQLITE_ERROR[1]: ");
    EXPECT_EQ(Raised([&] { db_.Prepare("select x from nope where a=?;"); }).Message(),
              "SQLITE_ERROR[1]: ");
}

TEST_F(CppSQLite3Test, StepFailureFinishesCursorWithSQLiteMessage) {
    // Fails while running, not while preparing.
    const CppSQLite3Exception e =
        Raised([&] { db_.RunQuery("select abs(-9223372036854775807 - 1);"); });
    EXPECT_EQ(e.Code(), 1);
    EXPECT_EQ(e.Message(), "SQLITE_ERROR[1]: integer overflow");

    // The same failure on the second row, through NextRow.
    db_.Execute("insert into t values ('1', '1');");
    db_.Execute("insert into t values ('2', '-9223372036854775808');");
    // Rowid order, no sorting: the first row comes before the second is computed.
    CppSQLite3Query q = db_.RunQuery("select abs(cast(b as integer)) from t;");
    ASSERT_FALSE(q.AtEnd());
    EXPECT_EQ(Raised([&] { q.NextRow(); }).Message(), "SQLITE_ERROR[1]: integer overflow");
    EXPECT_EQ(Raised([&] { q.AtEnd(); }).Message(),
              "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(CppSQLite3Test, ScalarQuery) {
    db_.Execute("insert into t values ('42', 'x');");
    EXPECT_EQ(db_.QueryInteger("select a from t;"), 42);
    EXPECT_EQ(db_.QueryInteger("select -7;"), -7);
    for (const char* sql : {"select a from t where 0;", "delete from t where 0;"}) {
        const CppSQLite3Exception e = Raised([&] { db_.QueryInteger(sql); });
        EXPECT_EQ(e.Message(), "CPPSQLITE_ERROR[1000]: Invalid scalar query") << sql;
    }
}

TEST_F(CppSQLite3Test, BoundTextIsDataNotSql) {
    const std::string hostile = "x'); drop table t; --";
    CppSQLite3Statement ins = db_.Prepare("insert into t values (?, ?);");
    ins.BindText(1, hostile);
    ins.BindText(2, QStringLiteral("浦发银行"));
    EXPECT_EQ(ins.Execute(), 1);
    // The statement is spent after running.
    EXPECT_EQ(Raised([&] { ins.Execute(); }).Message(),
              "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");

    CppSQLite3Statement sel = db_.Prepare("select b from t where a = ?;");
    sel.BindText(1, hostile);
    CppSQLite3Query q = sel.RunQuery();
    ASSERT_FALSE(q.AtEnd());
    EXPECT_STREQ(q.FieldText(0), "\xE6\xB5\xA6\xE5\x8F\x91\xE9\x93\xB6\xE8\xA1\x8C");  // UTF-8

    // An empty text binds as an empty text, not NULL.
    CppSQLite3Statement empty = db_.Prepare("insert into t values ('e', ?);");
    empty.BindText(1, std::string_view());
    empty.Execute();
    EXPECT_EQ(db_.QueryInteger("select count(*) from t where a = 'e' and b = '';"), 1);
}

TEST_F(CppSQLite3Test, BindingOutOfRangeIsAWrapperError) {
    CppSQLite3Statement stmt = db_.Prepare("select a from t where a = ?;");
    const CppSQLite3Exception e = Raised([&] { stmt.BindText(2, std::string_view("x")); });
    EXPECT_EQ(e.Code(), 1000);
    EXPECT_EQ(e.Message(), "CPPSQLITE_ERROR[1000]: Error binding string param");
}

TEST_F(CppSQLite3Test, HasTableMatchesTablesByExactName) {
    db_.Execute("create view v as select a from t;");
    db_.Execute("create table \"we\"\"ird\" (a);");
    EXPECT_TRUE(db_.HasTable(QStringLiteral("t")));
    EXPECT_TRUE(db_.HasTable(QStringLiteral("we\"ird")));
    EXPECT_FALSE(db_.HasTable(QStringLiteral("v")));  // a view is no table
    EXPECT_FALSE(db_.HasTable(QStringLiteral("missing")));
    EXPECT_FALSE(db_.HasTable(QStringLiteral("t' or '1'='1")));
}

TEST(CppSQLite3QuoteTest, IdentifierIsQuotedWithQuotesDoubled) {
    EXPECT_EQ(CppSQLite3DB::QuoteIdentifier(QStringLiteral("Stocks")), "\"Stocks\"");
    EXPECT_EQ(CppSQLite3DB::QuoteIdentifier(QStringLiteral("a\"b")), "\"a\"\"b\"");
    EXPECT_EQ(CppSQLite3DB::QuoteIdentifier(QStringLiteral("\"")), "\"\"\"\"");
    EXPECT_EQ(CppSQLite3DB::QuoteIdentifier(QString()), "\"\"");
}

TEST(CppSQLite3OpenTest, NotADatabaseOpensButFirstStatementFails) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Stocks.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[sh600000]\r\nName=x\r\n" + QByteArray(600, 'x'));
    file.close();

    CppSQLite3DB db;
    db.Open(path);
    EXPECT_TRUE(db.IsOpen());
    const CppSQLite3Exception e = Raised([&] { db.HasTable(QStringLiteral("Stocks")); });
    EXPECT_EQ(e.Code(), 26);
    EXPECT_EQ(e.Message(), "UNKNOWN_ERROR[26]: ");
}

TEST(CppSQLite3OpenTest, OpenFailureCarriesSQLiteCode) {
    QTemporaryDir dir;
    CppSQLite3DB db;
    const CppSQLite3Exception e =
        Raised([&] { db.Open(dir.filePath(QStringLiteral("no/such/dir/x.db"))); });
    EXPECT_EQ(e.Code(), 14);
    EXPECT_EQ(e.Message().rfind("SQLITE_CANTOPEN[14]: ", 0), 0u) << e.Message();
    EXPECT_FALSE(db.IsOpen());
}

TEST(CppSQLite3OpenTest, NonAsciiPathIsPassedAsUtf8) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("自选股.db"));
    {
        CppSQLite3DB db;
        db.Open(path);
        db.Execute("create table t (a);");
    }
    EXPECT_TRUE(QFile::exists(path));
}

}  // namespace

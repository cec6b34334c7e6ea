#include "store/sqliteinifile.h"

#include "store/cppsqlite3.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <climits>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Runs f and returns the message of the store error it raised.
std::string Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const CppSQLite3Exception& e) {
        ADD_FAILURE() << "a wrapper error escaped the store: " << e.Message();
        return {};
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

const QString S = QStringLiteral("sh600000");

class SQLiteIniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path() const { return dir_.filePath(QStringLiteral("tickwell.db")); }

    // Looks at the file through a connection of its own.
    int Count(const std::string& sql) {
        CppSQLite3DB db;
        db.Open(Path());
        return db.QueryInteger(sql);
    }
    bool HasTable(const QString& name) {
        CppSQLite3DB db;
        db.Open(Path());
        return db.HasTable(name);
    }

    QTemporaryDir dir_;
};

TEST_F(SQLiteIniFileTest, ConstructorCreatesTheFileAndKeepsAnExistingOne) {
    ASSERT_FALSE(QFile::exists(Path()));
    {
        TSQLiteIniFile ini(Path());
        EXPECT_TRUE(QFile::exists(Path()));
        EXPECT_TRUE(ini.OptionName().isEmpty());
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.WriteString(S, QStringLiteral("Name"), QStringLiteral("浦发银行"));
    }
    TSQLiteIniFile again(Path());
    again.SetOptionName(QStringLiteral("Stocks"));
    EXPECT_EQ(again.ReadString(S, QStringLiteral("Name"), QString()), QStringLiteral("浦发银行"));
}

TEST_F(SQLiteIniFileTest, UncreatableFileIsReported) {
    EXPECT_EQ(Raised([&] { TSQLiteIniFile(dir_.filePath(QStringLiteral("missing/x.db"))); }),
              "Create db file failue.");
}

TEST_F(SQLiteIniFileTest, ReadsAndWritesNeedAnOptionName) {
    TSQLiteIniFile ini(Path());
    const QString k = QStringLiteral("k");
    const std::function<void()> ops[] = {
        [&] { ini.ReadString(S, k, QString()); }, [&] { ini.WriteString(S, k, QString()); },
        [&] { ini.ReadInteger(S, k, 0); },        [&] { ini.WriteInteger(S, k, 0); },
        [&] { ini.ReadBool(S, k, false); },       [&] { ini.WriteBool(S, k, false); },
        [&] { ini.ReadFloat(S, k, 0); },
    };
    for (const auto& op : ops)
        EXPECT_EQ(Raised(op), "OptionName is empty.");
    // The other operations leave it to the database, which knows no table "".
    QStringList list;
    EXPECT_EQ(Raised([&] { ini.ReadSection(S, list); }).rfind("SQLITE_ERROR[1]: ", 0), 0u);
    EXPECT_EQ(Raised([&] { ini.EraseSection(S); }).rfind("SQLITE_ERROR[1]: ", 0), 0u);
}

TEST_F(SQLiteIniFileTest, SetOptionNameCreatesOnlyWhatIsMissing) {
    TSQLiteIniFile ini(Path());
    ini.SetOptionName(QStringLiteral("Option"));
    EXPECT_TRUE(HasTable(QStringLiteral("Option")));
    ini.WriteString(QStringLiteral("Main"), QStringLiteral("Top"), QStringLiteral("12"));
    EXPECT_EQ(Count("select count(*) from sqlite_master where sql like '%primary key%';"), 1);

    // Switching to another table and back keeps the rows.
    ini.SetOptionName(QStringLiteral("Stocks"));
    ini.SetOptionName(QStringLiteral("Option"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), 0), 12);

    // The current name again runs nothing: a table dropped behind the
    // store's back is not made again.
    {
        CppSQLite3DB other;
        other.Open(Path());
        other.Execute("drop table \"Option\";");
    }
    ini.SetOptionName(QStringLiteral("Option"));
    EXPECT_FALSE(HasTable(QStringLiteral("Option")));
    EXPECT_EQ(Raised([&] { ini.ReadString(S, QStringLiteral("k"), QString()); }),
              "SQLITE_ERROR[1]: no such table: Option");
}

TEST_F(SQLiteIniFileTest, TableNamesAreIdentifiersNeverSql) {
    TSQLiteIniFile ini(Path());
    ini.SetOptionName(QStringLiteral("Stocks"));
    ini.WriteString(S, QStringLiteral("Name"), QStringLiteral("keep me"));

    const QString hostile = QStringLiteral("x\" (a); drop table \"Stocks\"; --");
    ini.SetOptionName(hostile);
    EXPECT_TRUE(HasTable(hostile));
    ini.WriteString(S, QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("k"), QString()), QStringLiteral("v"));
    ini.ClearTable(hostile);
    EXPECT_FALSE(ini.SectionExists(S));

    ini.SetOptionName(QStringLiteral("Stocks"));
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("Name"), QString()), QStringLiteral("keep me"));
    EXPECT_EQ(Count("select count(*) from sqlite_master where type='table';"), 2);
}

TEST_F(SQLiteIniFileTest, EmptyOrMissingValuesReadAsTheDefault) {
    TSQLiteIniFile ini(Path());
    ini.SetOptionName(QStringLiteral("Stocks"));
    ini.WriteString(S, QStringLiteral("Remark"), QString());
    // Stored as an empty text, not dropped.
    EXPECT_EQ(Count("select count(*) from \"Stocks\" where \"Value\" = '';"), 1);
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("Remark"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    EXPECT_EQ(ini.ReadInteger(S, QStringLiteral("Remark"), 5), 5);
    EXPECT_TRUE(ini.ReadBool(S, QStringLiteral("Remark"), true));
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("Missing"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_FALSE(ini.ReadBool(S, QStringLiteral("Missing"), false));
    EXPECT_TRUE(ini.ReadBool(S, QStringLiteral("Missing"), true));
    EXPECT_EQ(ini.ReadString(QStringLiteral("nosuch"), QStringLiteral("Remark"), QString()),
              QString());
}

TEST_F(SQLiteIniFileTest, TypedReadsAcceptOnlyTheirOwnForm) {
    TSQLiteIniFile ini(Path());
    ini.SetOptionName(QStringLiteral("Option"));
    const QString k = QStringLiteral("k");
    auto stored = [&](const char* text) {
        ini.WriteString(S, k, QString::fromUtf8(text));
        return &ini;
    };

    struct IntCase {
        const char* text;
        int expected;  // with default 7
    };
    for (const IntCase& c : {IntCase{"12", 12},
                             {"-3", -3},
                             {"+4", 4},
                             {"0", 0},
                             {"2147483647", INT_MAX},
                             {"-2147483648", INT_MIN},
                             {"2147483648", 7},
                             {"12a", 7},
                             {"a12", 7},
                             {" 1", 7},
                             {"1 ", 7},
                             {"1.0", 7},
                             {"0x10", 7},
                             {"-", 7},
                             {"+-1", 7},
                             {"１２", 7}}) {
        EXPECT_EQ(stored(c.text)->ReadInteger(S, k, 7), c.expected) << c.text;
    }

    struct BoolCase {
        const char* text;
        bool expected;  // with default true
    };
    for (const BoolCase& c : {BoolCase{"1", true},
                              {"0", false},
                              {"true", false},
                              {"True", false},
                              {"2", false},
                              {" 1", false},
                              {"01", false}}) {
        EXPECT_EQ(stored(c.text)->ReadBool(S, k, true), c.expected) << c.text;
    }

    struct FloatCase {
        const char* text;
        double expected;  // with default -1
    };
    for (const FloatCase& c : {FloatCase{"1.5", 1.5},
                               {"10.500", 10.5},
                               {"-0.25e2", -25},
                               {"3", 3},
                               {"1,5", -1},
                               {"abc", -1},
                               {"1.5x", -1},
                               {"nan", -1},
                               {"inf", -1}}) {
        EXPECT_DOUBLE_EQ(stored(c.text)->ReadFloat(S, k, -1), c.expected) << c.text;
    }
    // A default that text cannot hold exactly comes back unchanged.
    EXPECT_EQ(ini.ReadFloat(S, QStringLiteral("missing"), 1.0 / 3), 1.0 / 3);
}

TEST_F(SQLiteIniFileTest, TypedWritesStoreTheirTextForms) {
    TSQLiteIniFile ini(Path());
    ini.SetOptionName(QStringLiteral("Option"));
    ini.WriteInteger(S, QStringLiteral("neg"), -42);
    ini.WriteInteger(S, QStringLiteral("big"), 1234567);
    ini.WriteBool(S, QStringLiteral("yes"), true);
    ini.WriteBool(S, QStringLiteral("no"), false);
    QStringList lines;
    ini.ReadSectionValues(S, lines);
    EXPECT_EQ(lines, QStringList({QStringLiteral("big=1234567"), QStringLiteral("neg=-42"),
                                  QStringLiteral("no=0"), QStringLiteral("yes=1")}));
    EXPECT_EQ(ini.ReadInteger(S, QStringLiteral("neg"), 0), -42);
    EXPECT_FALSE(ini.ReadBool(S, QStringLiteral("no"), true));
}

TEST_F(SQLiteIniFileTest, WritingAKeyTwiceLeavesOneRowWithTheLastValue) {
    TSQLiteIniFile ini(Path());
    ini.SetOptionName(QStringLiteral("Stocks"));
    ini.WriteString(S, QStringLiteral("Buy"), QStringLiteral("10.5"));
    ini.WriteString(S, QStringLiteral("Buy"), QStringLiteral("11.2"));
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("Buy"), QString()), QStringLiteral("11.2"));
    EXPECT_EQ(Count("select count(*) from \"Stocks\";"), 1);
    // Keys and sections are case-sensitive.
    ini.WriteString(S, QStringLiteral("buy"), QStringLiteral("1"));
    EXPECT_EQ(Count("select count(*) from \"Stocks\";"), 2);
}

TEST_F(SQLiteIniFileTest, BatchedAndUtf8WritesMatchWriteStringAndSkipUnchangedValues) {
    TSQLiteIniFile ini(Path());
    ini.SetOptionName(QStringLiteral("Stocks"));
    ini.WriteString(S, QStringLiteral("Name"), QStringLiteral("浦发银行"));
    {
        // Every row the store really rewrites leaves its key here.
        CppSQLite3DB db;
        db.Open(Path());
        db.Execute("create table \"log\" (\"Key\");");
        db.Execute(
            "create trigger \"rewritten\" after update on \"Stocks\" begin"
            " insert into \"log\" values (new.\"Key\"); end;");
    }
    auto rewritten = [&] {
        CppSQLite3DB db;
        db.Open(Path());
        std::string keys;
        for (CppSQLite3Query q = db.RunQuery("select \"Key\" from \"log\";"); !q.AtEnd();
             q.NextRow())
            keys += std::string(q.FieldText(0)) + " ";
        db.Execute("delete from \"log\";");
        return keys;
    };

    const std::string section = "sh600000";
    TSQLiteIniFile::TEntry entries[] = {{"Name", "浦发银行"}, {"DQJ", "10.230"}, {"it's", ""}};
    ini.WriteEntries(section, entries, std::size(entries));
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("DQJ"), QString()), QStringLiteral("10.230"));
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("it's"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(Count("select count(*) from \"Stocks\" where \"Key\"='it''s' and \"Value\"='';"), 1);
    EXPECT_EQ(rewritten(), "");  // the name was there already

    entries[1].Value = "10.240";
    ini.WriteEntries(section, entries, 2);  // the first two only, another statement
    ini.WriteUtf8(section, "Name", "浦发银行");
    EXPECT_EQ(rewritten(), "DQJ ");
    ini.WriteUtf8(section, "Name", "浦发");
    ini.WriteString(S, QStringLiteral("DQJ"), QStringLiteral("10.240"));
    EXPECT_EQ(rewritten(), "Name ");
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("Name"), QString()), QStringLiteral("浦发"));
    EXPECT_EQ(Count("select count(*) from \"Stocks\";"), 3);
}

// The table, value types included, as one text.
std::string Dump(const QString& path, const char* table) {
    CppSQLite3DB db;
    db.Open(path);
    std::string rows;
    for (CppSQLite3Query q =
             db.RunQuery(std::string("select \"Section\", \"Key\","
                                     " typeof(\"Value\"), quote(\"Value\") from \"") +
                         table + "\" order by 1, 2;");
         !q.AtEnd(); q.NextRow()) {
        for (int i = 0; i < 4; ++i)
            rows += std::string(q.FieldText(i) ? q.FieldText(i) : "?") + (i < 3 ? "|" : "\n");
    }
    return rows;
}

TEST_F(SQLiteIniFileTest, WritesAfterReadingTheTableLeaveWhatUsualWritesLeave) {
    // The same rows and the same writes in two files, one store reading its
    // table first; rows the read must not mistake for others included.
    const QString plain = dir_.filePath(QStringLiteral("plain.db"));
    for (const QString& path : {plain, Path()}) {
        TSQLiteIniFile ini(path);
        ini.SetOptionName(QStringLiteral("Stocks"));
        CppSQLite3DB db;
        db.Open(path);
        db.Execute(
            "insert into \"Stocks\" values ('sh600000', 'DQJ', '10.230'),"
            " ('sh600000', 'Name', '浦发银行'), ('sh600000', 'Gone', 'x'), ('ab', 'c', '1'),"
            " ('a', 'bc', '2'), ('nul', 'K', null), ('blob', 'K', x'31'), ('old', 'K', 'v'),"
            " ('Stocks', '600000000', ''), ('Stocks', '600001001', ''), ('back', 'K', '1');");
        db.Execute("create table \"log\" (\"Key\");");
        db.Execute(
            "create trigger \"rewritten\" after update on \"Stocks\" begin"
            " insert into \"log\" values (new.\"Section\" || '/' || new.\"Key\"); end;");
    }
    auto writes = [](TSQLiteIniFile& ini, bool readFirst) {
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.BeginTransaction();
        if (readFirst)
            ini.ReadValuesForWrites();
        const TSQLiteIniFile::TEntry entries[] = {
            {"Name", "浦发银行"}, {"DQJ", "10.240"}, {"ZDE", "0.010"}, {"DQJ", "10.250"}};
        ini.WriteEntries("sh600000", entries, std::size(entries));  // the later DQJ wins
        ini.WriteUtf8("a", "bc", "2");
        ini.WriteUtf8("ab", "c", "9");
        ini.WriteUtf8("back", "K", "2");  // changed, then back to what was read
        ini.WriteUtf8("back", "K", "1");
        ini.WriteUtf8("nul", "K", "");    // an empty text is not SQL NULL
        ini.WriteUtf8("blob", "K", "1");  // nor a text the same bytes as a blob
        ini.DeleteKey(S, QStringLiteral("Gone"));
        ini.WriteUtf8("sh600000", "Gone", "back");
        ini.EraseSection(QStringLiteral("old"));
        EXPECT_FALSE(ini.SectionExistsUtf8("old"));
        ini.WriteUtf8("old", "K", "v");
        EXPECT_TRUE(ini.SectionExistsUtf8("old"));
        EXPECT_TRUE(ini.SectionExistsUtf8("a"));
        EXPECT_FALSE(ini.SectionExistsUtf8("sh600001"));
        std::vector<std::string> keys;
        ini.ReadSectionKeys("Stocks", keys);
        EXPECT_EQ(keys, (std::vector<std::string>{"600000000", "600001001"}));
        ini.ReadSectionKeys("nosuch", keys);
        EXPECT_TRUE(keys.empty());
        ini.SetOptionName(QStringLiteral("Other"));  // the rows read were another table's
        ini.WriteUtf8("sh600000", "DQJ", "elsewhere");
        ini.CommitTransaction();
    };
    {
        TSQLiteIniFile ini(plain);
        writes(ini, false);
    }
    {
        TSQLiteIniFile ini(Path());
        writes(ini, true);
    }
    const std::string table = Dump(Path(), "Stocks");
    EXPECT_EQ(table, Dump(plain, "Stocks"));
    EXPECT_EQ(table,
              "Stocks|600000000|text|''\n"
              "Stocks|600001001|text|''\n"
              "a|bc|text|'2'\n"
              "ab|c|text|'9'\n"
              "back|K|text|'1'\n"
              "blob|K|text|'1'\n"
              "nul|K|text|''\n"
              "old|K|text|'v'\n"
              "sh600000|DQJ|text|'10.250'\n"
              "sh600000|Gone|text|'back'\n"
              "sh600000|Name|text|'浦发银行'\n"
              "sh600000|ZDE|text|'0.010'\n");
    EXPECT_EQ(Dump(Path(), "Other"), "sh600000|DQJ|text|'elsewhere'\n");
    // Only what changed was rewritten: a, Name and the order were left alone.
    CppSQLite3DB db;
    db.Open(Path());
    std::vector<std::string> rewritten;
    for (CppSQLite3Query q = db.RunQuery("select \"Key\" from \"log\" order by 1;"); !q.AtEnd();
         q.NextRow())
        rewritten.emplace_back(q.FieldText(0));
    EXPECT_EQ(rewritten,
              (std::vector<std::string>{"ab/c", "back/K", "back/K", "blob/K", "nul/K",
                                        "sh600000/DQJ", "sh600000/DQJ"}));  // given twice
}

TEST_F(SQLiteIniFileTest, RowsReadForWritesLastOnlyWhileTheWriteLockIsHeld) {
    TSQLiteIniFile ini(Path());
    ini.SetOptionName(QStringLiteral("Stocks"));
    ini.WriteUtf8("sh600000", "DQJ", "10.230");
    auto otherWrites = [&](const char* value) {
        TSQLiteIniFile other(Path());
        other.SetOptionName(QStringLiteral("Stocks"));
        other.WriteUtf8("sh600000", "DQJ", value);
    };
    // Outside a transaction another connection may write at any time: the
    // read keeps nothing.
    ini.ReadValuesForWrites();
    otherWrites("other");
    ini.WriteUtf8("sh600000", "DQJ", "10.230");
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("DQJ"), QString()), QStringLiteral("10.230"));

    // Nor once the transaction that read them is committed.
    ini.BeginTransaction();
    ini.ReadValuesForWrites();
    ini.CommitTransaction();
    otherWrites("other");
    ini.WriteUtf8("sh600000", "DQJ", "10.230");
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("DQJ"), QString()), QStringLiteral("10.230"));

    // A table emptied in the transaction holds none of the rows read.
    ini.BeginTransaction();
    ini.ReadValuesForWrites();
    ini.ClearTable(QStringLiteral("Stocks"));
    ini.WriteUtf8("sh600000", "DQJ", "10.230");
    ini.CommitTransaction();
    EXPECT_EQ(Count("select count(*) from \"Stocks\" where \"Value\"='10.230';"), 1);
}

TEST_F(SQLiteIniFileTest, WriteAheadLogIsFoldedBackWhenTheLastStoreCloses) {
    {
        TSQLiteIniFile ini(Path());
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.WriteString(S, QStringLiteral("Name"), QStringLiteral("x"));
        // Another connection, as a tool or a second thread opens, sees the commit.
        EXPECT_EQ(Count("select count(*) from \"Stocks\";"), 1);
        EXPECT_TRUE(QFile::exists(Path() + QStringLiteral("-wal")));
    }
    // The file alone holds everything once no store is open, so copying
    // it (a backup, an older version's import) misses nothing.
    EXPECT_FALSE(QFile::exists(Path() + QStringLiteral("-wal")));
    const QString copy = dir_.filePath(QStringLiteral("copy.db"));
    ASSERT_TRUE(QFile::copy(Path(), copy));
    CppSQLite3DB db;
    db.Open(copy);
    CppSQLite3Query mode = db.RunQuery("pragma journal_mode;");
    EXPECT_STREQ(mode.FieldText(0), "wal");
    mode.Finish();
    EXPECT_EQ(db.QueryInteger("select count(*) from \"Stocks\" where \"Value\"='x';"), 1);
}

TEST_F(SQLiteIniFileTest, AwkwardTextIsStoredWhole) {
    TSQLiteIniFile ini(Path());
    ini.SetOptionName(QStringLiteral("Stocks"));
    const QString section = QStringLiteral("x'); delete from \"Stocks\"; --");
    const QString key = QStringLiteral("it's");
    const QString value = QStringLiteral("O'Neil said \"buy\"; 低估 -- 长期持有，目标价 15.80 元");
    ASSERT_GT(value.size(), 20);
    ini.WriteString(S, QStringLiteral("Name"), QStringLiteral("浦发银行"));
    ini.WriteString(section, key, value);
    EXPECT_EQ(ini.ReadString(section, key, QString()), value);
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("Name"), QString()), QStringLiteral("浦发银行"));
    EXPECT_TRUE(ini.SectionExists(section));
    // Stored as UTF-8.
    CppSQLite3DB db;
    db.Open(Path());
    CppSQLite3Query q = db.RunQuery("select \"Value\" from \"Stocks\" where \"Key\" = 'Name';");
    EXPECT_STREQ(q.FieldText(0), "\xE6\xB5\xA6\xE5\x8F\x91\xE9\x93\xB6\xE8\xA1\x8C");
}

TEST_F(SQLiteIniFileTest, SectionsListInKeyByteOrder) {
    TSQLiteIniFile ini(Path());
    ini.SetOptionName(QStringLiteral("Stocks"));
    for (const char* k : {"b", "a", "B", "名称", "z"})
        ini.WriteString(S, QString::fromUtf8(k), QString::fromUtf8(k).toUpper() + u'!');
    ini.WriteString(QStringLiteral("other"), QStringLiteral("c"), QStringLiteral("x"));

    QStringList list{QStringLiteral("stale")};
    ini.ReadSection(S, list);
    EXPECT_EQ(list, QStringList({QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b"),
                                 QStringLiteral("z"), QStringLiteral("名称")}));
    ini.ReadSectionValues(S, list);
    EXPECT_EQ(list,
              QStringList({QStringLiteral("B=B!"), QStringLiteral("a=A!"), QStringLiteral("b=B!"),
                           QStringLiteral("z=Z!"), QStringLiteral("名称=名称!")}));
    ini.ReadSection(QStringLiteral("nosuch"), list);
    EXPECT_TRUE(list.isEmpty());

    // The whole table in the same order, sections first; another table's
    // entries stay out.
    ini.SetOptionName(QStringLiteral("Option"));
    ini.WriteString(QStringLiteral("Hosts"), QStringLiteral("Quote"), QStringLiteral("h"));
    ini.SetOptionName(QStringLiteral("Stocks"));
    std::vector<std::string> rows;
    ini.ReadTable([&](std::string_view section, std::string_view key, std::string_view value) {
        rows.push_back(std::string(section) + '|' + std::string(key) + '=' + std::string(value));
    });
    EXPECT_EQ(rows,
              (std::vector<std::string>{"other|c=x", "sh600000|B=B!", "sh600000|a=A!",
                                        "sh600000|b=B!", "sh600000|z=Z!", "sh600000|名称=名称!"}));
}

TEST_F(SQLiteIniFileTest, DeletingKeysSectionsAndTables) {
    TSQLiteIniFile ini(Path());
    ini.SetOptionName(QStringLiteral("zs"));
    ini.WriteString(QStringLiteral("sh"), QStringLiteral("000001"), QStringLiteral("上证指数"));
    ini.SetOptionName(QStringLiteral("Stocks"));
    ini.WriteString(S, QStringLiteral("Name"), QStringLiteral("n"));
    ini.WriteString(S, QStringLiteral("Buy"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("sz000001"), QStringLiteral("Name"), QStringLiteral("m"));

    EXPECT_TRUE(ini.SectionExists(S));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("sh")));  // other table's section
    ini.DeleteKey(S, QStringLiteral("Buy"));
    ini.DeleteKey(S, QStringLiteral("absent"));
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("Buy"), QStringLiteral("gone")),
              QStringLiteral("gone"));
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("Name"), QString()), QStringLiteral("n"));
    ini.EraseSection(S);
    EXPECT_FALSE(ini.SectionExists(S));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("sz000001")));

    // ClearTable empties the named table, not the current one.
    ini.ClearTable(QStringLiteral("zs"));
    EXPECT_EQ(Count("select count(*) from \"zs\";"), 0);
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("sz000001")));
    EXPECT_EQ(Raised([&] { ini.ClearTable(QStringLiteral("nope")); }),
              "SQLITE_ERROR[1]: no such table: nope");
}

TEST_F(SQLiteIniFileTest, TransactionCommitsOrRollsBackWithTheStore) {
    TSQLiteIniFile reader(Path());
    reader.SetOptionName(QStringLiteral("Stocks"));
    {
        TSQLiteIniFile ini(Path());
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.BeginTransaction();
        ini.WriteString(S, QStringLiteral("a"), QStringLiteral("1"));
        ini.WriteString(S, QStringLiteral("b"), QStringLiteral("2"));
        // Its own connection sees the writes, others do not yet.
        EXPECT_EQ(ini.ReadString(S, QStringLiteral("a"), QString()), QStringLiteral("1"));
        EXPECT_FALSE(reader.SectionExists(S));
        ini.CommitTransaction();
        EXPECT_EQ(reader.ReadString(S, QStringLiteral("b"), QString()), QStringLiteral("2"));

        ini.BeginTransaction();
        ini.WriteString(S, QStringLiteral("c"), QStringLiteral("3"));
        ini.EraseSection(S);
        // Destroyed without a commit.
    }
    QStringList keys;
    reader.ReadSection(S, keys);
    EXPECT_EQ(keys, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(Raised([&] { reader.CommitTransaction(); }).rfind("SQLITE_ERROR[1]: ", 0), 0u);
}

TEST_F(SQLiteIniFileTest, FileThatIsNotADatabase) {
    const QByteArray legacy = "[sh600000]\r\nName=x\r\nBuy=10.5\r\n" + QByteArray(600, ';');
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(legacy);
    file.close();

    TSQLiteIniFile ini(Path());  // opens without complaint
    EXPECT_EQ(Raised([&] { ini.SetOptionName(QStringLiteral("Stocks")); }), "UNKNOWN_ERROR[26]: ");
    EXPECT_TRUE(ini.OptionName().isEmpty());
    EXPECT_EQ(QFileInfo(Path()).size(), legacy.size());  // left as it was
}

}  // namespace

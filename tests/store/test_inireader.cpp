#include "store/inireader.h"

#include "store/cppsqlite3.h"
#include "store/sqliteinifile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Fixtures in tests/data:
// - legacy_stocks_gbk.ini: a watched list as older versions wrote it, GBK
//   with CRLF lines (made from UTF-8 text with `iconv -f UTF-8 -t GBK`);
// - zs_utf8.ini: an index catalogue in UTF-8 with a byte-order mark, its
//   sections not in alphabetical order.

namespace {

using Flat = std::vector<std::pair<std::string, std::string>>;  // "section/key", value

QString Data(const char* name) {
    return QStringLiteral(TICKWELL_TEST_DATA "/") + QString::fromLatin1(name);
}

// Sections and entries in the reader's order, flattened for comparison.
Flat Flatten(const QList<TIniSection>& sections) {
    Flat out;
    for (const TIniSection& s : sections) {
        for (const TIniEntry& e : s.Entries)
            out.emplace_back(QString(s.Name + u'/' + e.Key).toStdString(), e.Value.toStdString());
    }
    return out;
}

const Flat kLegacyStocks = {
    {"sh600000/Name", "浦发银行"},
    {"sh600000/Buy", "10.500"},
    {"sh600000/Remark", "买入理由: 它很便宜"},
    {"sh600000/Count", "1000"},  // from the repeated header at the end
    {"sz000001/Name", "平安银行"},
    {"sz000001/Formula", "a=b+c"},
};

const Flat kCatalogue = {
    {"sz/399001", "深证成指"}, {"sz/399006", "创业板指"}, {"sh/000001", "上证指数"},
    {"sh/000300", "沪深300"},  {"hk/HSI", "恒生指数"},
};

TEST(IniReaderTest, DecodesUtf8OrGbk) {
    EXPECT_EQ(DecodeUtf8OrGbk("plain ascii"), QStringLiteral("plain ascii"));
    EXPECT_EQ(DecodeUtf8OrGbk("\xEF\xBB\xBF[sh]"), QStringLiteral("[sh]"));
    EXPECT_EQ(DecodeUtf8OrGbk("\xE4\xB8\xAD\xE6\x96\x87"), QStringLiteral("中文"));
    EXPECT_EQ(DecodeUtf8OrGbk("\xD6\xD0\xCE\xC4"), QStringLiteral("中文"));  // GBK
    // GBK bytes that a lax UTF-8 check would take as (overlong) UTF-8.
    EXPECT_EQ(DecodeUtf8OrGbk("\xC1\xAA\xCD\xA8"), QStringLiteral("联通"));
    // A UTF-8 text cut in the middle of a character is not UTF-8.
    EXPECT_NE(DecodeUtf8OrGbk("ab\xE4\xB8"), QStringLiteral("ab"));
}

TEST(IniReaderTest, ReadsTheGbkLegacyFileInFileOrder) {
    const QList<TIniSection> sections = ReadIniFile(Data("legacy_stocks_gbk.ini"));
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].Name, QStringLiteral("sh600000"));
    EXPECT_EQ(sections[1].Name, QStringLiteral("sz000001"));
    EXPECT_EQ(Flatten(sections), kLegacyStocks);
}

TEST(IniReaderTest, ReadsTheUtf8CatalogueInFileOrder) {
    EXPECT_EQ(Flatten(ReadIniFile(Data("zs_utf8.ini"))), kCatalogue);
}

TEST(IniReaderTest, LineRules) {
    const QString text = QStringLiteral(
        "k=before any section\n"
        "[ a ]\n"
        "  key  =  spaced value  \n"
        "; comment=no\n"
        "quoted=\"  kept inside  \"\n"
        "half=\"open\n"
        "empty=\n"
        "noequals\n"
        "  = no key\n"
        "dup=1\n"
        "dup=2\n"
        "[b\n"
        "x=y\r\n"
        "[]\n"
        "z=\n");
    const Flat expected = {
        {"a/key", "spaced value"},
        {"a/quoted", "  kept inside  "},
        {"a/half", "\"open"},
        {"a/empty", ""},
        {"a/dup", "1"},
        {"a/dup", "2"},
        {"b/x", "y"},
        {"/z", ""},
    };
    EXPECT_EQ(Flatten(ParseIniText(text)), expected);
    EXPECT_TRUE(ParseIniText(QStringLiteral("only=entries\nno=header\n")).isEmpty());
}

TEST(IniReaderTest, UnreadableFileIsAnError) {
    try {
        ReadIniFile(Data("no-such-file.ini"));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The user reads it in the error box.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("无法读取配置文件“")))
            << e.what();
    }
}

class ImportIniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Db() const { return dir_.filePath(QStringLiteral("tickwell.db")); }

    // Every row of the table, in key order.
    Flat Rows(const QString& table) {
        CppSQLite3DB db;
        db.Open(Db());
        Flat out;
        for (CppSQLite3Query q =
                 db.RunQuery("select \"Section\" || '/' || \"Key\", \"Value\" from " +
                             CppSQLite3DB::QuoteIdentifier(table) + " order by 1;");
             !q.AtEnd(); q.NextRow())
            out.emplace_back(q.FieldText(0), q.FieldText(1));
        return out;
    }
    static Flat Sorted(Flat rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    QTemporaryDir dir_;
};

TEST_F(ImportIniFileTest, ImportsGbkLegacyFileKeepingWhatIsThere) {
    {
        TSQLiteIniFile ini(Db());
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.WriteString(QStringLiteral("sh600000"), QStringLiteral("Name"), QStringLiteral("old"));
        ini.WriteString(QStringLiteral("sh600036"), QStringLiteral("Name"),
                        QStringLiteral("招商银行"));
    }
    ImportIniFile(Data("legacy_stocks_gbk.ini"), Db(), QStringLiteral("Stocks"), false);

    Flat expected = kLegacyStocks;
    expected.emplace_back("sh600036/Name", "招商银行");
    EXPECT_EQ(Rows(QStringLiteral("Stocks")), Sorted(expected));
}

TEST_F(ImportIniFileTest, LaterDuplicateKeysWin) {
    QFile file(dir_.filePath(QStringLiteral("dup.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[s]\nk=first\n[t]\nk=x\n[s]\nk=last\n");
    file.close();
    ImportIniFile(file.fileName(), Db(), QStringLiteral("Option"), false);
    EXPECT_EQ(Rows(QStringLiteral("Option")), Flat({{"s/k", "last"}, {"t/k", "x"}}));
}

// Fuzz finding: every header searched all earlier sections, so a file of
// 120,000 sections took 41 s at start-up (its speed is measured in
// bench_settings). Here: such a file comes in whole, a repeated header
// continuing its section.
TEST_F(ImportIniFileTest, ManySectionsComeInWhole) {
    constexpr int kSections = 120000;
    QByteArray text;
    for (int i = 0; i < kSections; ++i)
        text += "[" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
    text += "[7]\nagain=yes\n";
    QFile file(dir_.filePath(QStringLiteral("many.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    const QList<TIniSection> sections = ReadIniFile(file.fileName());
    ASSERT_EQ(sections.size(), kSections);
    EXPECT_EQ(sections[7].Entries.size(), 2);
    EXPECT_EQ(sections[7].Entries[1].Key, QStringLiteral("again"));
    EXPECT_EQ(sections[kSections - 1].Name, QString::number(kSections - 1));

    ImportIniFile(file.fileName(), Db(), QStringLiteral("Option"), false);
    CppSQLite3DB db;
    db.Open(Db());
    EXPECT_EQ(db.QueryInteger("select count(*) from \"Option\";"), kSections + 1);
}

TEST_F(ImportIniFileTest, ClearFirstLeavesExactlyTheFile) {
    {
        TSQLiteIniFile ini(Db());
        ini.SetOptionName(QStringLiteral("zs"));
        ini.WriteString(QStringLiteral("sh"), QStringLiteral("000016"), QStringLiteral("上证50"));
        ini.WriteString(QStringLiteral("hk"), QStringLiteral("HSI"), QStringLiteral("old"));
    }
    ImportIniFile(Data("zs_utf8.ini"), Db(), QStringLiteral("zs"), true);
    EXPECT_EQ(Rows(QStringLiteral("zs")), Sorted(kCatalogue));

    // A file with content but no section header empties the table.
    QFile file(dir_.filePath(QStringLiteral("headless.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("000001=x\n");
    file.close();
    ImportIniFile(file.fileName(), Db(), QStringLiteral("zs"), true);
    EXPECT_TRUE(Rows(QStringLiteral("zs")).empty());
}

TEST_F(ImportIniFileTest, FailureMidwayKeepsWhatWasWritten) {
    {
        TSQLiteIniFile ini(Db());
        ini.SetOptionName(QStringLiteral("zs"));
        ini.WriteString(QStringLiteral("old"), QStringLiteral("k"), QStringLiteral("v"));
        CppSQLite3DB db;
        db.Open(Db());
        db.Execute(
            "create trigger refuse before insert on \"zs\" when new.\"Key\" = '000001'"
            " begin select raise(abort, 'refused'); end;");
    }
    try {
        ImportIniFile(Data("zs_utf8.ini"), Db(), QStringLiteral("zs"), true);
        ADD_FAILURE() << "the refused row did not fail the import";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SQLITE_CONSTRAINT[19]: refused");
    }
    // Cleared, then the two "sz" lines before the refused one: committed.
    EXPECT_EQ(Rows(QStringLiteral("zs")),
              Flat({{"sz/399001", "深证成指"}, {"sz/399006", "创业板指"}}));
}

TEST_F(ImportIniFileTest, MissingIniFileTouchesNothing) {
    {
        TSQLiteIniFile ini(Db());
        ini.SetOptionName(QStringLiteral("zs"));
        ini.WriteString(QStringLiteral("sh"), QStringLiteral("000001"), QStringLiteral("上证指数"));
    }
    EXPECT_THROW(ImportIniFile(Data("no-such-file.ini"), Db(), QStringLiteral("zs"), true),
                 std::runtime_error);
    EXPECT_EQ(Rows(QStringLiteral("zs")).size(), 1u);
}

}  // namespace

/*
 * Gives each settings test its own throwaway program folder and ways to reach the store in it.
 * SetUp resolves the paths from a path inside the temporary directory, and the helpers then work
 * on the one database file those paths name. Write and Read go through the ini class, while
 * TableRows queries the same file with SQL, so a test can check one route against the other.
 */
#pragma once

#include "store/cppsqlite3.h"
#include "store/firstrun.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <tuple>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// A program folder in a temporary directory: the executable's path, the
// store beside it, the data folders made.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        paths_ = ResolveSettingsPaths(tmp_.filePath(QStringLiteral("tickwell")));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // store located elsewhere.
        ASSERT_TRUE(paths_.BesideExecutable);
        PrepareFolders(paths_);
    }

    const QString& Db() const { return paths_.SettingsPath; }

    using Row = std::tuple<std::string, std::string, std::string>;
    // Every row of a table, straight from the file.
    std::set<Row> TableRows(const char* table) {
        // A set makes comparisons independent of row order, but identical rows collapse into one.
        std::set<Row> rows;
        CppSQLite3DB db;
        db.Open(Db());
        for (CppSQLite3Query q =
                 db.RunQuery(std::string("select Section, Key, Value from \"") + table + "\";");
             !q.AtEnd(); q.NextRow()) {
            rows.emplace(q.FieldText(0), q.FieldText(1), q.FieldText(2));
        }
        return rows;
    }

    void Write(const char* table, const char* section, const char* key, const QString& value) {
        TSQLiteIniFile ini(Db());
        ini.SetOptionName(QString::fromLatin1(table));
        ini.WriteString(QString::fromUtf8(section), QString::fromUtf8(key), value);
    }
    QString Read(const char* table, const char* section, const char* key) {
        TSQLiteIniFile ini(Db());
        ini.SetOptionName(QString::fromLatin1(table));
        return ini.ReadString(QString::fromUtf8(section), QString::fromUtf8(key), QString());
    }

    static QByteArray FileBytes(const QString& path) {
        QFile f(path);
        // EXPECT is needed because ASSERT cannot be used in a function returning a value; a failed
        // open therefore yields an empty array.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    static void CopyFixture(const char* name, const QString& to) {
        // QFile::copy refuses to overwrite, so an existing target must go first.
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(TICKWELL_TEST_DATA "/settings/") + QString::fromLatin1(name), to));
    }

    QTemporaryDir tmp_;
    TSettingsPaths paths_;
};

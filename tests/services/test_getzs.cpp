#include "services/getzsthread.h"

#include "../market/markettesting.h"
#include "servicetesting.h"
#include "store/firstrun.h"
#include "store/sqliteinifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class IndexCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        market_ = StartMarket(PinnedAt("10:30:00"));
        setup_ = SetupFor(*market_, tmp_.path());
        ASSERT_TRUE(QDir().mkpath(setup_.DataDir));
        TSQLiteIniFile ini(setup_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kIndexTable));
        ini.WriteString(QStringLiteral("sh"), QStringLiteral("sh999999"), QStringLiteral("旧指数"));
    }
    QStringList Rows() {
        TSQLiteIniFile ini(setup_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kIndexTable));
        QStringList all;
        for (const char* section : {"sh", "sz", "hk"}) {
            QStringList lines;
            ini.ReadSectionValues(QString::fromLatin1(section), lines);
            for (const QString& line : lines)
                all << QString::fromLatin1(section) + u'/' + line;
        }
        return all;
    }
    void Fault(const char* name, const char* value) {
        TFaultSwitches f;
        ASSERT_TRUE(f.Apply(name, value, nullptr));
        f.pathPrefix = "/down/zs.txt";
        market_->SetFaults(f);
    }

    QTemporaryDir tmp_;
    std::unique_ptr<TSimMarket> market_;
    TServiceSetup setup_;
};

}  // namespace

TEST_F(IndexCatalogueTest, ReplacesTheTableWithEveryEntryOfTheCatalogue) {
    TGetZSThread thread(setup_);
    ASSERT_TRUE(WaitFor([&] { return thread.Finished(); }));

    QStringList expected;
    for (const char* market : {"sh", "sz", "hk"}) {
        QStringList lines;
        for (const TSecurity& s : market_->Catalogue().All())
            if (s.IsIndex() && s.code.rfind(market, 0) == 0)
                lines << QString::fromLatin1(market) + u'/' + QString::fromStdString(s.code) +
                             u'=' + QString::fromStdString(s.name);
        lines.sort();  // the store reads keys in their order
        expected << lines;
    }
    EXPECT_EQ(Rows(), expected);
    EXPECT_FALSE(Rows().join(u'\n').contains(QStringLiteral("旧指数")));
    EXPECT_TRUE(Rows().join(u'\n').contains(QStringLiteral("sh000001=上证指数")));
    EXPECT_TRUE(QFile::exists(setup_.DataDir + QStringLiteral("zs.txt")));

    // The indices a new store ships with are replaced the same way.
    {
        TSQLiteIniFile ini(setup_.SettingsPath);
        ini.ClearTable(QString::fromLatin1(kIndexTable));
    }
    ASSERT_TRUE(WriteShippedIndices(setup_.SettingsPath));
    ASSERT_TRUE(Rows().contains(QStringLiteral("sh/000688=科创50")));
    ASSERT_TRUE(ImportIndexCatalogue(setup_));
    EXPECT_EQ(Rows(), expected);
}

TEST_F(IndexCatalogueTest, AFailedOrBrokenOffDownloadKeepsTheOldCatalogue) {
    const QStringList before = Rows();
    ASSERT_EQ(before, QStringList{QStringLiteral("sh/sh999999=旧指数")});
    // An error page is no catalogue either.
    const std::pair<const char*, const char*> faults[] = {
        {"cut", ""}, {"close", ""}, {"empty", ""}, {"status", "404"}, {"status", "500"}};
    for (const auto& [fault, value] : faults) {
        SCOPED_TRACE(std::string(fault) + value);
        Fault(fault, value);
        EXPECT_FALSE(ImportIndexCatalogue(setup_));
        EXPECT_EQ(Rows(), before);
    }
    // No update host: nothing is asked and nothing changes.
    market_->SetFaults({});
    const size_t asked = market_->Requests().size();
    TServiceSetup quiet = setup_;
    quiet.Hosts.Update.clear();
    EXPECT_FALSE(ImportIndexCatalogue(quiet));
    EXPECT_EQ(market_->Requests().size(), asked);
    EXPECT_EQ(Rows(), before);
}

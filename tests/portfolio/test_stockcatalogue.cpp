#include "portfolio/stockcatalogue.h"
#include "portfolio/getcodethread.h"
#include "quote/defines.h"
#include "tests/market/markettesting.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString ReadFixture(const char* name) {
    QFile f(QStringLiteral(TICKWELL_TEST_DATA "/lookup/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

TEST(CatalogueParse, TakesTheEntriesBetweenTheMarkersThatAreCodes) {
    const std::vector<QString> entries = ParseCatalogueText(ReadFixture("code.xml"));
    // Skipped: a path instead of a code, an empty entry, one without "',".
    EXPECT_EQ(entries, (std::vector<QString>{QStringLiteral("600000 浦发银行\tpfyh"),
                                             QStringLiteral("000001 平安银行\tpayh"),
                                             QStringLiteral("00700 腾讯控股\ttxkg"),
                                             QStringLiteral("601398 工商银行股份有限公司\tgsyh")}));
    EXPECT_TRUE(ParseCatalogueText(u"no markers at all").empty());
    EXPECT_TRUE(ParseCatalogueText(u"text:'600000 浦发银行 without a close").empty());
}

class CatalogueMatch : public ::testing::Test {
protected:
    void SetUp() override { catalogue_.Publish(ParseCatalogueText(ReadFixture("code.xml"))); }
    TStockCatalogue catalogue_;
};

TEST_F(CatalogueMatch, FindsByCodeNameAndInitialsShowingTheDisplayPart) {
    const struct {
        const char16_t* typed;
        QStringList shown;
    } cases[] = {
        {u"600", {QStringLiteral("600000 浦发银行")}},
        {u"浦发", {QStringLiteral("600000 浦发银行")}},
        {u"pfyh", {QStringLiteral("600000 浦发银行")}},
        {u"银行",
         {QStringLiteral("600000 浦发银行"), QStringLiteral("000001 平安银行"),
          QStringLiteral("601398 工商银行股份有限公司")}},
        {u"00",
         {QStringLiteral("600000 浦发银行"), QStringLiteral("000001 平安银行"),
          QStringLiteral("00700 腾讯控股")}},
        {u"PFYH", {}},                                       // exact case
        {u"行\tpayh", {QStringLiteral("000001 平安银行")}},  // the whole entry is searched
        {u"银行\n000001", {}},                               // never across two entries
        {u"", {}},
        {u"999999", {}},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        EXPECT_EQ(catalogue_.Match(typed), c.shown) << typed.toStdString();
    }
}

TEST(CatalogueLimit, ShowsTheFirstElevenInCatalogueOrder) {
    std::vector<QString> entries;
    QStringList expected;
    for (int i = 0; i < 30; ++i) {
        entries.push_back(QStringLiteral("6%1 股票%2\tgp").arg(i + 10000, 5).arg(i));
        if (expected.size() < kCandidateLimit)
            expected.append(QStringLiteral("6%1 股票%2").arg(i + 10000, 5).arg(i));
    }
    TStockCatalogue catalogue;
    catalogue.Publish(entries);
    EXPECT_EQ(catalogue.Match(u"6"), expected);
    EXPECT_EQ(catalogue.Match(u"6", 3), expected.mid(0, 3));
    catalogue.Clear();
    EXPECT_TRUE(catalogue.Match(u"6").isEmpty());
}

TEST(CandidateSplit, CodeBeforeTheBlankNameCutToEightGbkBytes) {
    const struct {
        const char16_t* display;
        const char16_t* code;
        const char16_t* name;
    } cases[] = {
        {u"600000 浦发银行", u"600000", u"浦发银行"},
        {u"601398 工商银行股份有限公司", u"601398", u"工商银行"},
        {u"600604 *ST二纺", u"600604", u"*ST二纺"},      // 3 + 4 bytes
        {u"000002 万科Ａ股份", u"000002", u"万科Ａ股"},  // full-width A is two
        {u"600000", u"600000", u""},
    };
    for (const auto& c : cases) {
        const TCandidate t = SplitCandidate(QString::fromUtf16(c.display));
        EXPECT_EQ(t.Code, QString::fromUtf16(c.code));
        EXPECT_EQ(t.Name, QString::fromUtf16(c.name));
    }
}

class CatalogueDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        market_ = StartMarket(PinnedAt("10:00:00"));
        path_ = dir_.filePath(QString::fromLatin1(kCatalogueFileName));
    }
    void Download() {
        TServiceSetup setup;
        setup.Hosts.Lookup = QString::fromStdString(market_->BaseUrl());
        setup.DataDir = dir_.path() + u'/';
        TGetCodeThread thread(catalogue_, setup);
        thread.Join();
        EXPECT_TRUE(thread.Finished());
    }
    QTemporaryDir dir_;
    std::unique_ptr<TSimMarket> market_;
    QString path_;
    TStockCatalogue catalogue_;
};

TEST_F(CatalogueDownload, PublishesTheServicesCatalogue) {
    Download();
    EXPECT_TRUE(QFile::exists(path_));
    EXPECT_GT(catalogue_.Size(), 200u);
    EXPECT_EQ(catalogue_.Match(u"pfyh"), QStringList{QStringLiteral("600000 浦发银行")});
}

TEST_F(CatalogueDownload, AFailedDownloadLeavesItEmpty) {
    catalogue_.Publish({QStringLiteral("600000 浦发银行")});
    TFaultSwitches faults;
    faults.status = 500;
    market_->SetFaults(faults);
    Download();
    EXPECT_EQ(catalogue_.Size(), 0u);
}

}  // namespace

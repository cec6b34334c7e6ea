#include "services/updatethread.h"

#include "../market/markettesting.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "servicetesting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <mutex>

namespace {

void AddStocks(TRecordLists& lists, std::initializer_list<const char*> codes) {
    for (const char* code : codes) {
        auto record = std::make_unique<TMainInfo>();
        record->Code = code;
        lists.AppendStock(std::move(record));
    }
}

int64_t FloatShares(const TRecordLists& lists, const char* code) {
    return lists.Stock(lists.FindStockByCode(code))->Quote().FloatShares;
}

int64_t MarketFloatShares(const TSimMarket& market, const char* code) {
    return market.Catalogue().Find(code)->floatShares;
}

std::vector<std::string> TargetsOf(const TSimMarket& market, std::string_view path) {
    std::vector<std::string> targets;
    for (const THttpRequest& r : market.Requests())
        if (r.Path() == path)
            targets.push_back(r.target);
    return targets;
}

// A throw-away signing key, and an installer stand-in that leaves a mark.
struct TSigned {
    QByteArray publicKey;
    QByteArray secretKey;
    TSigned() {
        EXPECT_GE(sodium_init(), 0);
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    QByteArray Sign(const QByteArray& data) const {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return sig;
    }
    QString KeyHex() const { return QString::fromLatin1(publicKey.toHex()); }
};

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

}  // namespace

TEST(FloatShares, CodesRepliesAndUnreadableCounts) {
    TRecordLists lists;
    EXPECT_EQ(FloatShareCodes(lists), "");
    AddStocks(lists, {"600000", "------", "000001", "00700"});
    EXPECT_EQ(FloatShareCodes(lists), "600000,000001,00700");

    lists.Stock(3)->Update([](TQuoteData& q) { q.FloatShares = 77; });
    EXPECT_EQ(ApplyFloatShares(lists, "600000=1863|000001=310"), 2);
    EXPECT_EQ(FloatShares(lists, "600000"), 1863);
    EXPECT_EQ(FloatShares(lists, "000001"), 310);
    EXPECT_EQ(FloatShares(lists, "00700"), 77);

    // Blanks around the text, unknown codes, lines without "=" and a count
    // that is no number (which reads as 0).
    EXPECT_EQ(ApplyFloatShares(lists, "  999999=5|garbage|00700=12x|600000=1900\r\n"), 2);
    EXPECT_EQ(FloatShares(lists, "00700"), 0);
    EXPECT_EQ(FloatShares(lists, "600000"), 1900);
}

TEST(FloatShares, ThreadFillsTheRecordsFromTheUpdateServer) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TRecordLists lists;
    AddStocks(lists, {"600000", "000001", "00700"});
    {
        TUpdateThread t(false, true, {}, lists, SetupFor(*market));
        WaitFor([&] { return t.Finished(); });
    }
    EXPECT_EQ(TargetsOf(*market, "/php/getltgb.php"),
              std::vector<std::string>{"/php/getltgb.php?stock=600000,000001,00700"});
    EXPECT_EQ(FloatShares(lists, "600000"), MarketFloatShares(*market, "sh600000"));
    EXPECT_EQ(FloatShares(lists, "000001"), MarketFloatShares(*market, "sz000001"));
    EXPECT_EQ(FloatShares(lists, "00700"), MarketFloatShares(*market, "hk00700"));
    EXPECT_GT(FloatShares(lists, "600000"), 0);
    // The menu's run never asks for a new version.
    EXPECT_TRUE(TargetsOf(*market, "/getnewver.php").empty());

    TRecordLists none;
    {
        TUpdateThread t(false, true, {}, none, SetupFor(*market));
        WaitFor([&] { return t.Finished(); });
    }
    EXPECT_EQ(TargetsOf(*market, "/php/getltgb.php").back(), "/php/getltgb.php?stock=");
}

TEST(VersionReply, ReadsTheNumberBeforeAnyComment) {
    const struct {
        const char* reply;
        int version;
    } cases[] = {{"381", 381}, {"380", 380}, {"390<!--x-->", 390}, {"381\r\n", 0},
                 {"", 0},      {"v390", 0},  {"<!-- 400 -->", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseVersionReply(c.reply), c.version) << c.reply;
}

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        ASSERT_TRUE(QDir().mkpath(tmp_.filePath(QStringLiteral("Temp"))));
        mark_ = tmp_.filePath(QStringLiteral("installer-ran"));
        installer_ = "#!/bin/sh\necho ran > '" + mark_.toUtf8() + "'\n";
    }

    // One start-up run against a market whose latest version is `latest`.
    // The signature file holds `signature` (none when null).
    void Run(const char* latest, const QByteArray* signature, bool checkFlag = true) {
        TMarketOptions options = PinnedAt("10:30:00");
        options.latestVersion = latest;
        const QString installerFile = tmp_.filePath(QStringLiteral("served-installer"));
        ASSERT_TRUE(WriteFile(installerFile, installer_));
        options.installerFile = installerFile.toStdString();
        if (signature) {
            const QString sigFile = tmp_.filePath(QStringLiteral("served-installer.sig"));
            ASSERT_TRUE(WriteFile(sigFile, *signature));
            options.installerSignatureFile = sigFile.toStdString();
        }
        market_ = StartMarket(options);
        TServiceSetup setup = SetupFor(*market_, tmp_.path());
        setup.Hosts.UpdateKey = key_.KeyHex();
        TRecordLists lists;
        AddStocks(lists, {"600000"});
        ready_ = 0;
        TUpdateThread t(checkFlag, false, QStringLiteral("0123456789abcdef0123456789abcdef"), lists,
                        setup, [this](const QString& path, const QByteArray& sig) {
                            ++ready_;
                            readyPath_ = path;
                            readySig_ = sig;
                        });
        ASSERT_TRUE(WaitFor([&] { return t.Finished(); }));
    }
    size_t Downloads() const { return TargetsOf(*market_, "/down.php").size(); }
    QString InstallerPath() const { return tmp_.filePath(QStringLiteral("Temp/Setup.exe")); }

    QTemporaryDir tmp_;
    TSigned key_;
    QString mark_;
    QByteArray installer_;
    std::unique_ptr<TSimMarket> market_;
    std::atomic<int> ready_{0};
    QString readyPath_;
    QByteArray readySig_;
};

TEST_F(UpdateCheckTest, OnlyANewerVersionIsDownloaded) {
    const QByteArray sig = key_.Sign(installer_);
    const struct {
        const char* latest;
        bool downloads;
    } cases[] = {{"381", true}, {"380", false}, {"390<!--x-->", true}, {"381\r\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latest);
        Run(c.latest, &sig);
        EXPECT_EQ(TargetsOf(*market_, "/getnewver.php"),
                  std::vector<std::string>{"/getnewver.php?ver=0123456789abcdef0123456789abcdef"});
        EXPECT_EQ(Downloads() > 0, c.downloads);
        EXPECT_EQ(ready_.load(), c.downloads ? 1 : 0);
        QFile::remove(InstallerPath());
    }
    // "AutoCheckUpdate" off: float shares only.
    Run("381", &sig, false);
    EXPECT_TRUE(TargetsOf(*market_, "/getnewver.php").empty());
    EXPECT_EQ(TargetsOf(*market_, "/php/getltgb.php").size(), 1u);
}

TEST_F(UpdateCheckTest, AVerifiedInstallerRunsAndLeavesItsMark) {
    const QByteArray sig = key_.Sign(installer_);
    Run("381", &sig);
    ASSERT_EQ(ready_.load(), 1);
    EXPECT_EQ(readyPath_, InstallerPath());
    EXPECT_EQ(readySig_, sig);
    ASSERT_TRUE(StartInstaller(readyPath_, readySig_, key_.publicKey));
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(mark_); }));
}

TEST_F(UpdateCheckTest, AnUnverifiedInstallerIsDeletedAndNeverRun) {
    const QByteArray signedOk = key_.Sign(installer_);
    QByteArray forged = signedOk;
    forged[5] = static_cast<char>(forged[5] ^ 1);
    const TSigned stranger;
    const QByteArray otherKey = stranger.Sign(installer_);
    const QByteArray truncated = signedOk.left(40);
    for (const QByteArray* sig :
         std::initializer_list<const QByteArray*>{&forged, &otherKey, &truncated, nullptr}) {
        SCOPED_TRACE(sig ? sig->size() : -1);
        Run("381", sig);
        EXPECT_GT(Downloads(), 0u);
        EXPECT_EQ(ready_.load(), 0);
        EXPECT_FALSE(QFile::exists(InstallerPath()));
    }
    EXPECT_FALSE(QFile::exists(mark_));

    // A file swapped after the check is refused at the start and deleted.
    const QByteArray sig = key_.Sign(installer_);
    Run("381", &sig);
    ASSERT_EQ(ready_.load(), 1);
    ASSERT_TRUE(WriteFile(readyPath_, installer_ + "# changed\n"));
    EXPECT_FALSE(StartInstaller(readyPath_, readySig_, key_.publicKey));
    EXPECT_FALSE(QFile::exists(readyPath_));
    EXPECT_FALSE(QFile::exists(mark_));
}

TEST(UpdatePublicKey, AcceptsOnly64HexDigits) {
    const QString good = QString(64, u'a');
    EXPECT_EQ(UpdatePublicKey(good).size(), 32);
    EXPECT_EQ(UpdatePublicKey(QStringLiteral(" ") + good.toUpper() + u' ').size(), 32);
    for (const QString& bad : {QString(), QString(63, u'a'), QString(65, u'a'),
                               QString(QString(62, u'a') + QStringLiteral("zz")),
                               // an Arabic-Indic three once
                               // came back as a 31-byte key
                               QString(QString(u'\u0663') + QString(63, u'0'))})
        EXPECT_TRUE(UpdatePublicKey(bad).isEmpty()) << bad.toStdString();
}

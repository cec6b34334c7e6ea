#include "services/updatethread.h"

#include "../market/markettesting.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "releasetesting.h"
#include "servicetesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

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

// Gives installers started a moment ago time to leave their mark.
void ProcessUntilQuiet() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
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
        // The installer notes where it ran from.
        installer_ = "#!/bin/sh\necho \"$0\" > '" + mark_.toUtf8() + "'\n";
    }
    QByteArray Signed(int version) {
        manifest_ = ManifestFor(version, installer_);
        return manifest_;
    }

    // One start-up run against a market whose latest version is `latest`,
    // serving installer_ with `manifest` and `signature` (none when null).
    void Run(const char* latest, const QByteArray* manifest, const QByteArray* signature,
             bool checkFlag = true) {
        TMarketOptions options = PinnedAt("10:30:00");
        options.latestVersion = latest;
        const QString installerFile = tmp_.filePath(QStringLiteral("served-installer"));
        ASSERT_TRUE(WriteFile(installerFile, installer_));
        options.installerFile = installerFile.toStdString();
        if (manifest) {
            const QString file = tmp_.filePath(QStringLiteral("served.manifest"));
            ASSERT_TRUE(WriteFile(file, *manifest));
            options.manifestFile = file.toStdString();
        }
        if (signature) {
            const QString file = tmp_.filePath(QStringLiteral("served.manifest.sig"));
            ASSERT_TRUE(WriteFile(file, *signature));
            options.manifestSignatureFile = file.toStdString();
        }
        market_ = StartMarket(options);
        TServiceSetup setup = SetupFor(*market_, tmp_.path());
        setup.Hosts.UpdateKey = key_.KeyHex();
        TRecordLists lists;
        AddStocks(lists, {"600000"});
        ready_ = 0;
        TUpdateThread t(checkFlag, false, QStringLiteral("0123456789abcdef0123456789abcdef"), lists,
                        setup, [this](const TUpdateOffer& offer) {
                            ++ready_;
                            offer_ = offer;
                        });
        ASSERT_TRUE(WaitFor([&] { return t.Finished(); }));
    }
    // A run with a correctly signed manifest of version 381 for installer_.
    void RunSigned(const char* latest = "381") {
        const QByteArray manifest = Signed(381);
        const QByteArray sig = key_.Sign(manifest);
        Run(latest, &manifest, &sig);
    }
    size_t Downloads() const {
        const auto targets = TargetsOf(*market_, "/down.php");
        return static_cast<size_t>(
            std::count(targets.begin(), targets.end(), "/down.php?file=down/Setup.exe"));
    }
    QString InstallerPath() const { return tmp_.filePath(QStringLiteral("Temp/Setup.exe")); }
    // What the installer wrote: the path it ran from, once it ran.
    QString RanFrom() const {
        if (!WaitFor([&] { return QFileInfo(mark_).size() > 0; }))
            return {};
        QFile f(mark_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

    QTemporaryDir tmp_;
    TReleaseKey key_;
    QString mark_;
    QByteArray installer_;
    QByteArray manifest_;
    std::unique_ptr<TSimMarket> market_;
    std::atomic<int> ready_{0};
    TUpdateOffer offer_;
};

TEST_F(UpdateCheckTest, OnlyANewerVersionIsDownloaded) {
    const struct {
        const char* latest;
        bool downloads;
    } cases[] = {{"381", true}, {"380", false}, {"390<!--x-->", true}, {"381\r\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latest);
        RunSigned(c.latest);
        EXPECT_EQ(TargetsOf(*market_, "/getnewver.php"),
                  std::vector<std::string>{"/getnewver.php?ver=0123456789abcdef0123456789abcdef"});
        EXPECT_EQ(Downloads() > 0, c.downloads);
        EXPECT_EQ(ready_.load(), c.downloads ? 1 : 0);
        QFile::remove(InstallerPath());
    }
    // "AutoCheckUpdate" off: float shares only.
    const QByteArray manifest = Signed(381);
    const QByteArray sig = key_.Sign(manifest);
    Run("381", &manifest, &sig, false);
    EXPECT_TRUE(TargetsOf(*market_, "/getnewver.php").empty());
    EXPECT_EQ(TargetsOf(*market_, "/php/getltgb.php").size(), 1u);
}

// The bytes checked are the bytes that run: a copy in a folder of its own
// that only the user may enter; the download itself is gone.
TEST_F(UpdateCheckTest, AVerifiedInstallerRunsFromAPrivateCopy) {
    RunSigned();
    ASSERT_EQ(ready_.load(), 1);
    EXPECT_EQ(offer_.Path, InstallerPath());
    EXPECT_EQ(offer_.Manifest, manifest_);
    EXPECT_EQ(offer_.Signature, key_.Sign(manifest_));
    ASSERT_TRUE(StartInstaller(offer_, key_.publicKey));
    const QString ran = RanFrom();
    ASSERT_FALSE(ran.isEmpty());
    EXPECT_NE(ran, InstallerPath());
    const QFileInfo folder(QFileInfo(ran).absolutePath());
    EXPECT_EQ(folder.absolutePath(), tmp_.filePath(QStringLiteral("Temp")));
    EXPECT_EQ(folder.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::Permissions());
    EXPECT_FALSE(QFile::exists(InstallerPath()));
}

// A self-contained installer is easily bigger than the client's default
// cap for a reply; it was refused as too long and deleted.
TEST_F(UpdateCheckTest, ASeventeenMebibyteInstallerIsOffered) {
    installer_ += "# " + QByteArray(17 << 20, 'x') + "\n";
    RunSigned();
    ASSERT_EQ(ready_.load(), 1);
    EXPECT_EQ(QFileInfo(InstallerPath()).size(), installer_.size());
    ASSERT_TRUE(StartInstaller(offer_, key_.publicKey));
    EXPECT_FALSE(RanFrom().isEmpty());
}

TEST_F(UpdateCheckTest, ManifestsThatDoNotHoldAreRefusedBeforeOrAfterTheDownload) {
    const TReleaseKey stranger;
    const QByteArray good = ManifestFor(381, installer_);
    QByteArray forged = key_.Sign(good);
    forged[5] = static_cast<char>(forged[5] ^ 1);
    const QByteArray replayed = ManifestFor(370, installer_);  // an old release, really signed
    const QByteArray same = ManifestFor(380, installer_);
    const QByteArray otherBytes = ManifestFor(381, installer_ + "# changed\n");
    QByteArray sameSizeOtherHash = installer_;
    sameSizeOtherHash[sameSizeOtherHash.size() - 2] = 'Z';
    const QByteArray wrongHash = ManifestFor(381, sameSizeOtherHash);
    const QByteArray otherFile = ManifestFor(381, installer_, "Other.exe");
    const QByteArray sig = key_.Sign(good);
    const struct {
        const char* what;
        QByteArray manifest;
        std::optional<QByteArray> signature;
        bool downloads;
    } cases[] = {
        {"forged signature", good, forged, false},
        {"another key", good, stranger.Sign(good), false},
        {"cut signature", good, sig.left(40), false},
        {"no signature", good, std::nullopt, false},
        {"replayed old manifest", replayed, key_.Sign(replayed), false},
        {"the running version", same, key_.Sign(same), false},
        {"another file", otherFile, key_.Sign(otherFile), false},
        {"size differs", otherBytes, key_.Sign(otherBytes), true},
        {"hash differs", wrongHash, key_.Sign(wrongHash), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The server announces any version it likes; only the manifest counts.
        Run("999", &c.manifest, c.signature ? &*c.signature : nullptr);
        EXPECT_EQ(Downloads() > 0, c.downloads);
        EXPECT_EQ(ready_.load(), 0);
        EXPECT_FALSE(QFile::exists(InstallerPath()));
    }
    EXPECT_FALSE(QFile::exists(mark_));

    const QByteArray bytes = installer_;
    EXPECT_EQ(CheckInstaller(bytes, good, sig, key_.publicKey, 380), TInstallerCheck::Accepted);
    EXPECT_EQ(CheckInstaller(bytes, good, sig, key_.publicKey, 381), TInstallerCheck::NotNewer);
    EXPECT_EQ(CheckInstaller(bytes, wrongHash, key_.Sign(wrongHash), key_.publicKey, 380),
              TInstallerCheck::WrongBytes);
    EXPECT_EQ(CheckInstaller(bytes, good, forged, key_.publicKey, 380),
              TInstallerCheck::BadSignature);
}

TEST(UpdateManifest, ReadsTheFourKeysAndNothingLess) {
    const QByteArray hash(64, 'a');
    const QByteArray body = "version=381\r\nfile=Setup.exe\nsize=12\nsha256=" + hash + "\n";
    TUpdateManifest m;
    ASSERT_TRUE(ParseUpdateManifest(body.toStdString(), m));
    EXPECT_EQ(m.Version, 381);
    EXPECT_EQ(m.File, QStringLiteral("Setup.exe"));
    EXPECT_EQ(m.Size, 12);
    EXPECT_EQ(m.Sha256, QByteArray(32, '\xaa'));
    EXPECT_TRUE(ParseUpdateManifest(QByteArray(body + "note=x\n").toStdString(), m));  // other keys
    for (const QByteArray& bad : std::initializer_list<QByteArray>{
             QByteArray(), QByteArray("version=381\nfile=Setup.exe\nsize=12\n"),
             body + "version=382\n", QByteArray(body).replace("381", "38x"),
             QByteArray(body).replace("size=12", "size=-12"),
             QByteArray(body).replace("size=12", "size="),
             QByteArray(body).replace(hash, hash.toUpper()),
             QByteArray(body).replace(hash, hash.left(62)), body + "no equals sign\n",
             QByteArray(body).replace("file=Setup.exe", "file=")})
        EXPECT_FALSE(ParseUpdateManifest(bad.toStdString(), m)) << bad.toStdString();
}

// A link planted where the installer goes: the download replaces it and
// leaves what it points to alone; a link handed to the start is refused
// even when it points at the genuine installer.
TEST_F(UpdateCheckTest, PlantedLinksAreNeitherWrittenThroughNorRun) {
    const QString victim = tmp_.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(WriteFile(victim, "keep me"));
    ASSERT_TRUE(QFile::link(victim, InstallerPath()));
    RunSigned();
    ASSERT_EQ(ready_.load(), 1);
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(InstallerPath()).isSymLink());

    const QString genuine = tmp_.filePath(QStringLiteral("genuine"));
    ASSERT_TRUE(QFile::rename(InstallerPath(), genuine));
    ASSERT_TRUE(QFile::link(genuine, InstallerPath()));
    EXPECT_FALSE(StartInstaller(offer_, key_.publicKey));
    EXPECT_FALSE(QFileInfo::exists(InstallerPath()) || QFileInfo(InstallerPath()).isSymLink());
    ProcessUntilQuiet();
    EXPECT_FALSE(QFile::exists(mark_));
}

// Another program keeps swapping the download for an unsigned one while
// installers are started: the unsigned one never runs.
TEST_F(UpdateCheckTest, ASwapAfterTheCheckNeverRunsTheSwappedProgram) {
    RunSigned();
    ASSERT_EQ(ready_.load(), 1);
    const QString badMark = tmp_.filePath(QStringLiteral("unsigned-ran"));
    const QByteArray unsignedProgram = "#!/bin/sh\necho bad > '" + badMark.toUtf8() + "'\n";
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const QString next = tmp_.filePath(QStringLiteral("Temp/next"));
        for (int i = 0; !stop; ++i) {
            if (!WriteFile(next, i % 2 ? unsignedProgram : installer_))
                continue;
            QFile::setPermissions(next, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            std::rename(QFile::encodeName(next).constData(),
                        QFile::encodeName(InstallerPath()).constData());
        }
    });
    int started = 0;
    for (int i = 0; i < 30; ++i) {
        started += StartInstaller(offer_, key_.publicKey);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    swapper.join();
    EXPECT_GT(started, 0);
    EXPECT_FALSE(RanFrom().isEmpty());
    ProcessUntilQuiet();
    EXPECT_FALSE(QFile::exists(badMark));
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

// The release step and the program agree on the manifest and its signature.
TEST(UpdateManifest, TheReleaseScriptsManifestIsAccepted) {
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        GTEST_SKIP() << "no openssl";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString script = QStringLiteral(TICKWELL_TEST_DATA "/../../scripts/sign-update.sh");
    const QString keyFile = tmp.filePath(QStringLiteral("release.pem"));
    const QString installer = tmp.filePath(QStringLiteral("tickwell-setup.run"));
    const QByteArray bytes = "#!/bin/sh\nexit 0\n" + QByteArray(1000, '\x7f');
    ASSERT_TRUE(WriteFile(installer, bytes));
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("bash"), QStringList{script} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        return QString::fromLatin1(lines.back());
    };
    const QByteArray key = UpdatePublicKey(run({QStringLiteral("--new-key"), keyFile}));
    ASSERT_EQ(key.size(), 32);
    EXPECT_EQ(UpdatePublicKey(run({keyFile, installer, QStringLiteral("381")})), key);
    QFile manifest(installer + QStringLiteral(".manifest"));
    QFile sig(installer + QStringLiteral(".manifest.sig"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly) && sig.open(QIODevice::ReadOnly));
    const QByteArray m = manifest.readAll(), s = sig.readAll();
    EXPECT_EQ(m, ManifestFor(381, bytes));
    EXPECT_EQ(CheckInstaller(bytes, m, s, key, 380), TInstallerCheck::Accepted);
    EXPECT_EQ(CheckInstaller(bytes, m, s, key, 381), TInstallerCheck::NotNewer);
}

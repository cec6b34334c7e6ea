#include "settingsfixture.h"

#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/servicesetup.h"
#include "store/settings.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Rows = std::set<std::tuple<std::string, std::string, std::string>>;

class StartupTest : public SettingsFixture {};

TEST_F(StartupTest, FirstRunWritesTheDefaultWatchedListOnce) {
    EXPECT_TRUE(QFileInfo(paths_.DataDir).isDir());
    EXPECT_TRUE(QFileInfo(paths_.TempDir).isDir());
    EXPECT_EQ(DataDir(), tmp_.path() + QStringLiteral("/Data/"));
    ASSERT_FALSE(QFile::exists(Db()));

    const TStartupContents first = PrepareSettingsStore(paths_);
    EXPECT_TRUE(first.CreatedFirstRun);
    EXPECT_FALSE(first.ImportedStocks || first.ImportedOptions);
    EXPECT_EQ(Db(), tmp_.path() + QStringLiteral("/tickwell.db"));
    const Rows expected = {
        {"000001", "CodeEX", "sz000001"},  {"000001", "Name", "深发展Ａ"},
        {"600000", "CodeEX", "sh600000"},  {"600000", "Name", "浦发银行"},
        {"000002", "CodeEX", "sz000002"},  {"000002", "Name", "万  科Ａ"},
        {"300001", "CodeEX", "sz300001"},  {"300001", "Name", "特锐德"},
        {"ZSFix", "sh000001", "上证指数"}, {"ZSFix", "sz399001", "深证成指"},
        {"Stocks", "000001000", ""},       {"Stocks", "000002001", ""},
        {"Stocks", "600000002", ""},       {"Stocks", "300001003", ""},
    };
    EXPECT_EQ(TableRows("Stocks"), expected);

    // A user's change survives the next start.
    Write("Stocks", "600000", "Name", QStringLiteral("改过的名字"));
    const TStartupContents second = PrepareSettingsStore(paths_);
    EXPECT_FALSE(second.CreatedFirstRun);
    EXPECT_EQ(Read("Stocks", "600000", "Name"), QStringLiteral("改过的名字"));
}

TEST_F(StartupTest, NewStoreStartsWithTodaysFeesAnOlderOneKeepsItsOwn) {
    Clock::SetNowForTesting([] { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)); });
    ASSERT_TRUE(PrepareSettingsStore(paths_).CreatedFirstRun);
    Clock::SetNowForTesting(nullptr);
    const TFeeParams fresh = LoadSettings(Db()).ServiceFee;
    EXPECT_TRUE(fresh.OneWay);
    EXPECT_FLOAT_EQ(fresh.StampPerMille, 0.5f);
    EXPECT_FLOAT_EQ(fresh.CommissionPerMille, 0.25f);
    EXPECT_FLOAT_EQ(fresh.CommissionMin, 5.0f);
    EXPECT_FLOAT_EQ(fresh.TransferPerThousand, 0.01f);
    EXPECT_FLOAT_EQ(fresh.TransferMin, 0.0f);
    EXPECT_TRUE(fresh.TransferByAmount);
    EXPECT_EQ(Read("Option", "ServiceFee", "GHFMode"), QStringLiteral("1"));

    // A store without fee keys (made by an older version) charges what it
    // always did; one that holds its own rates keeps them.
    QFile::remove(Db());
    CopyFixture("Stocks.ini", paths_.StocksIniPath);
    ASSERT_FALSE(PrepareSettingsStore(paths_).CreatedFirstRun);
    const TFeeParams older = LoadSettings(Db()).ServiceFee;
    EXPECT_FLOAT_EQ(older.StampPerMille, 1.0f);
    EXPECT_FLOAT_EQ(older.TransferPerThousand, 1.0f);
    EXPECT_FLOAT_EQ(older.TransferMin, 1.0f);
    EXPECT_FALSE(older.TransferByAmount);
    Write("Option", "ServiceFee", "GHF", QStringLiteral("0.02"));
    Write("Option", "ServiceFee", "GHFMode", QStringLiteral("1"));
    PrepareSettingsStore(paths_);
    const TFeeParams own = LoadSettings(Db()).ServiceFee;
    EXPECT_FLOAT_EQ(own.TransferPerThousand, 0.02f);
    EXPECT_TRUE(own.TransferByAmount);
}

// The index choice of a new store needs no server; one the user already
// has (downloaded or old) is left alone.
TEST_F(StartupTest, AStoreWithoutIndicesGetsTheShippedOnes) {
    const Rows shipped = {
        {"sh", "000001", "上证指数"}, {"sh", "000016", "上证50"},
        {"sh", "000300", "沪深300"},  {"sh", "000688", "科创50"},
        {"sh", "000905", "中证500"},  {"sh", "000852", "中证1000"},
        {"sz", "399001", "深证成指"}, {"sz", "399006", "创业板指"},
        {"sz", "399330", "深证100"},  {"hk", "HSI", "恒生指数"},
        {"hk", "HSCEI", "国企指数"},  {"hk", "HSTECH", "恒生科技指数"},
    };
    EXPECT_TRUE(PrepareSettingsStore(paths_).ShippedIndices);
    EXPECT_EQ(TableRows("zs"), shipped);

    // A catalogue with rows, however few, stays as it is.
    {
        TSQLiteIniFile ini(Db());
        ini.ClearTable(QStringLiteral("zs"));
    }
    Write("zs", "sh", "sh000001", QStringLiteral("上证综指"));
    EXPECT_FALSE(PrepareSettingsStore(paths_).ShippedIndices);
    EXPECT_EQ(TableRows("zs"), (Rows{{"sh", "sh000001", "上证综指"}}));

    // A store made by importing old files has none yet: it gets them too.
    QFile::remove(Db());
    CopyFixture("Stocks.ini", paths_.StocksIniPath);
    const TStartupContents imported = PrepareSettingsStore(paths_);
    EXPECT_FALSE(imported.CreatedFirstRun);
    EXPECT_TRUE(imported.ShippedIndices);
    EXPECT_EQ(TableRows("zs"), shipped);
}

TEST_F(StartupTest, FailedFirstRunLeavesNoStoreBehind) {
    // A folder in the store's place: the file cannot be made.
    ASSERT_TRUE(QDir().mkpath(Db() + QStringLiteral(".d")));
    const QString blocked = Db() + QStringLiteral(".d/sub/x.db");
    EXPECT_THROW(WriteFirstRunContents(blocked), std::runtime_error);
    EXPECT_FALSE(QFile::exists(blocked));
}

TEST_F(StartupTest, LegacyFilesAreImportedOnceAndKeptAsBak) {
    CopyFixture("Stocks.ini", paths_.StocksIniPath);
    CopyFixture("tickwell.ini", paths_.OptionsIniPath);
    // An older backup is replaced.
    {
        QFile old(paths_.StocksIniPath + QStringLiteral(".bak"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stale");
    }
    const QByteArray stocksBytes = FileBytes(paths_.StocksIniPath);
    const QByteArray optionsBytes = FileBytes(paths_.OptionsIniPath);

    const TStartupContents done = PrepareSettingsStore(paths_);
    EXPECT_TRUE(done.ImportedStocks);
    EXPECT_TRUE(done.ImportedOptions);
    EXPECT_FALSE(done.CreatedFirstRun);  // the import made the store
    EXPECT_FALSE(QFile::exists(paths_.StocksIniPath));
    EXPECT_FALSE(QFile::exists(paths_.OptionsIniPath));
    EXPECT_EQ(FileBytes(paths_.StocksIniPath + QStringLiteral(".bak")), stocksBytes);

    const Rows stocks = {
        {"Stocks", "600036000", ""},      {"Stocks", "00700001", ""},
        {"600036", "CodeEX", "sh600036"}, {"600036", "Name", "招商银行"},
        {"600036", "Buy", "15.20"},       {"600036", "Count", "500"},
        {"00700", "Name", "腾讯控股"},    {"ZSFix", "sh000001", "上证指数"},
    };
    EXPECT_EQ(TableRows("Stocks"), stocks);
    EXPECT_EQ(Read("Option", "Interface", "TrayIconHint"), QStringLiteral("我的行情"));
    EXPECT_EQ(Read("Option", "Net", "ProxyUser"), QStringLiteral("张三"));

    // The password is never stored in the clear: not in the store, not in
    // the backup, whose other lines stay byte for byte.
    const QString scrambled = ScramblePassword(QStringLiteral("密码pw"));
    EXPECT_EQ(Read("Option", "Net", "ProxyPass"), scrambled);
    EXPECT_EQ(LoadSettings(Db()).Net.Proxy.Pass, QStringLiteral("密码pw"));
    const QByteArray bak = FileBytes(paths_.OptionsIniPath + QStringLiteral(".bak"));
    const QByteArray plain = QByteArray::fromStdString(EncodeGbk("密码pw"));
    EXPECT_FALSE(bak.contains(plain));
    QByteArray expectedBak = optionsBytes;
    const QByteArray plainLine = "ProxyPass=" + plain;
    const QByteArray scrambledLine = "ProxyPass=" + scrambled.toLatin1();
    expectedBak.replace(plainLine, scrambledLine);
    EXPECT_EQ(bak, expectedBak);

    // Next start: nothing to import, the user's changes stay.
    Write("Stocks", "600036", "Name", QStringLiteral("新名字"));
    const TStartupContents again = PrepareSettingsStore(paths_);
    EXPECT_FALSE(again.ImportedStocks || again.ImportedOptions || again.CreatedFirstRun);
    EXPECT_EQ(Read("Stocks", "600036", "Name"), QStringLiteral("新名字"));
}

TEST_F(StartupTest, UnreadableLegacyFileIsNotMovedAway) {
    // A folder where the file should be: the import fails and the "file"
    // stays for the next start.
    ASSERT_TRUE(QDir().mkpath(paths_.StocksIniPath));
    EXPECT_THROW(PrepareSettingsStore(paths_), std::runtime_error);
    EXPECT_TRUE(QFileInfo(paths_.StocksIniPath).isDir());
    EXPECT_FALSE(QFile::exists(paths_.StocksIniPath + QStringLiteral(".bak")));
}

TEST(SettingsPathTest, FallsBackToTheUserFolderWhenTheProgramFolderTakesNoFile) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString user = tmp.filePath(QStringLiteral("user/data"));
    QFile plainFile(tmp.filePath(QStringLiteral("afile")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();

    struct Case {
        QString ExeFolder;
        bool Beside;
    };
    for (const Case& c :
         {Case{tmp.path(), true}, Case{tmp.filePath(QStringLiteral("missing")), false},
          Case{tmp.filePath(QStringLiteral("afile")), false}}) {
        SCOPED_TRACE(c.ExeFolder.toStdString());
        const TSettingsPaths p =
            ResolveSettingsPaths(c.ExeFolder + QStringLiteral("/tickwell.exe"), user);
        EXPECT_EQ(p.BesideExecutable, c.Beside);
        const QString folder = (c.Beside ? c.ExeFolder : user) + u'/';
        EXPECT_EQ(p.Folder, folder);
        EXPECT_EQ(p.SettingsPath, folder + QStringLiteral("tickwell.db"));
        EXPECT_EQ(p.OptionsIniPath, folder + QStringLiteral("tickwell.ini"));
        EXPECT_EQ(p.StocksIniPath, folder + QStringLiteral("Stocks.ini"));
        EXPECT_EQ(p.DataDir, folder + QStringLiteral("Data/"));
        EXPECT_EQ(p.TempDir, folder + QStringLiteral("Temp/"));
    }
    // No probe file is left behind in the program folder.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("afile")});

    // The fallback folder is made with its parents, and a store can live there.
    const TSettingsPaths p = ResolveSettingsPaths(tmp.filePath(QStringLiteral("afile/tw")), user);
    PrepareFolders(p);
    EXPECT_TRUE(PrepareSettingsStore(p).CreatedFirstRun);
    EXPECT_TRUE(QFile::exists(user + QStringLiteral("/tw.db")));
    EXPECT_TRUE(QFileInfo(user + QStringLiteral("/Data")).isDir());

    // A folder that cannot be made is said in the user's language.
    const TSettingsPaths blocked = ResolveSettingsPaths(tmp.filePath(QStringLiteral("afile/x/tw")),
                                                        tmp.filePath(QStringLiteral("afile/y")));
    try {
        PrepareFolders(blocked);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("无法创建文件夹“")))
            << e.what();
    }
}

// Another local user who makes the store first in a shared program folder
// chooses the update host and the key updates are checked against: only a
// folder of the user's own, that no one else may write to, holds it.
TEST(SettingsPathTest, AFolderOthersCanWriteToIsNeverTrusted) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString user = tmp.filePath(QStringLiteral("user"));
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
        bool beside;
    };
    const Case cases[] = {
        {"private", 0755, false, true},
        {"world-writable", 0777, false, false},
        {"shared like /tmp", 01777, false, false},
        {"group-writable", 0775, false, false},
        {"another user's", 0755, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = tmp.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        if (c.otherOwner) {
            // Only root can give a folder away and still write in it.
            if (::geteuid() != 0)
                continue;
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }
        const TSettingsPaths p = ResolveSettingsPaths(folder + QStringLiteral("/tickwell"), user);
        EXPECT_EQ(p.BesideExecutable, c.beside);
        EXPECT_EQ(p.Folder, (c.beside ? folder : user) + u'/');
        EXPECT_EQ(p.TempDir, (c.beside ? folder : user) + QStringLiteral("/Temp/"));
        EXPECT_EQ(p.Notice.isEmpty(), c.beside);
        if (!c.beside) {
            EXPECT_TRUE(p.Notice.contains(user)) << p.Notice.toStdString();
        }
    }
    // Said once: when the store in the user's folder exists, nothing more.
    const QString shared = tmp.filePath(QStringLiteral("world-writable/tickwell"));
    const TSettingsPaths first = ResolveSettingsPaths(shared, user);
    PrepareFolders(first);
    PrepareSettingsStore(first);
    const TSettingsPaths again = ResolveSettingsPaths(shared, user);
    EXPECT_FALSE(again.BesideExecutable);
    EXPECT_TRUE(again.Notice.isEmpty());
    // Nothing of the program's was made in the shared folder.
    EXPECT_TRUE(QDir(tmp.filePath(QStringLiteral("world-writable")))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

class LoadSettingsTest : public SettingsFixture {
protected:
    void TearDown() override { UseScrambleKey(QString::fromLatin1(kDefaultScrambleKey)); }
};

TEST_F(LoadSettingsTest, EmptyStoreGivesTheCatalogueDefaults) {
    const TSettings s = LoadSettings(Db());
    EXPECT_EQ(s.Interface.AlphaBlendValue, 200);
    EXPECT_EQ(s.Interface.FontName, QStringLiteral("Tahoma"));
    EXPECT_EQ(s.Interface.TrayIconHint, QStringLiteral("Tickwell"));
    EXPECT_EQ(s.Interface.Fields,
              QStringLiteral(",0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,"));
    EXPECT_TRUE(s.Interface.ShowDetail && s.Interface.ShowTitle && s.Interface.ShowDP);
    EXPECT_FALSE(s.Interface.Transparent);
    EXPECT_EQ(s.TimerIntervalMs(), 3000);
    EXPECT_EQ(s.TimerDPIntervalMs(), 3000);
    EXPECT_TRUE(s.Other.RememberPosition && s.Other.AllowMulti && s.Other.AutoCheckUpdate);
    EXPECT_FALSE(s.Other.MiniStart || s.Other.AutoRun);
    EXPECT_EQ(s.Other.ScrambleKey, QString::fromLatin1(kDefaultScrambleKey));
    EXPECT_FALSE(s.Position.Left.has_value());
    EXPECT_EQ(s.Net.ProxyAccess, 0);
    EXPECT_EQ(s.Net.Proxy.Kind, 0);
    EXPECT_EQ(s.ColorSet.Zhang, 255u);
    EXPECT_EQ(s.ColorSet.Die, 32768u);
    EXPECT_EQ(s.ColorSet.Volume, 8421376u);
    EXPECT_EQ(s.Hosts.Quote, QStringLiteral("hq.sinajs.cn"));
    EXPECT_EQ(s.Hosts.Chart, QStringLiteral("image.sinajs.cn"));
    EXPECT_EQ(s.Hosts.Minute, QStringLiteral("data.gtimg.cn"));
    EXPECT_EQ(s.Hosts.MinuteQuery, QStringLiteral("web.ifzq.gtimg.cn"));
    EXPECT_TRUE(s.Hosts.Lookup.isEmpty() && s.Hosts.Update.isEmpty() && s.Hosts.SMS.isEmpty() &&
                s.Hosts.Web.isEmpty() && s.Hosts.Rank.isEmpty());
    // Centred when no position is stored: integer division of the margins.
    EXPECT_EQ(StartPosition(s.Position, QSize(1920, 1080), QSize(301, 201)), QPoint(809, 439));
}

TEST_F(LoadSettingsTest, InstallationIdIsMadeOnceAndKept) {
    const QString first = LoadSettings(Db()).Other.Ver;
    EXPECT_TRUE(IsInstallationId(first)) << first.toStdString();
    EXPECT_EQ(Read("Option", "Other", "Ver"), first);
    EXPECT_EQ(LoadSettings(Db()).Other.Ver, first);
    // A value that is not an identifier is replaced like a missing one.
    Write("Option", "Other", "Ver", QStringLiteral("1&x=2"));
    const QString replaced = LoadSettings(Db()).Other.Ver;
    EXPECT_TRUE(IsInstallationId(replaced));
    EXPECT_NE(replaced, first);
}

TEST_F(LoadSettingsTest, ValuesNotOfTheirTypeReadAsDefaults) {
    struct Case {
        const char* Section;
        const char* Key;
        const char* Stored;
        std::function<int(const TSettings&)> Field;
        int Expected;
    };
    const Case cases[] = {
        {"Other", "Interval", "10", [](const TSettings& s) { return s.Other.Interval; }, 10},
        {"Other", "Interval", "0", [](const TSettings& s) { return s.Other.Interval; }, 3},
        {"Other", "Interval", "2.5", [](const TSettings& s) { return s.Other.Interval; }, 3},
        {"Other", "DPInterval", "-1", [](const TSettings& s) { return s.Other.DPInterval; }, 3},
        {"Interface", "AlphaBlendValue", "255",
         [](const TSettings& s) { return s.Interface.AlphaBlendValue; }, 255},
        {"Interface", "AlphaBlendValue", "256",
         [](const TSettings& s) { return s.Interface.AlphaBlendValue; }, 200},
        {"Interface", "IconIndex", "13", [](const TSettings& s) { return s.Interface.IconIndex; },
         0},
        {"Interface", "ShowDP", "0", [](const TSettings& s) { return int(s.Interface.ShowDP); }, 0},
        {"Interface", "ShowDP", "yes", [](const TSettings& s) { return int(s.Interface.ShowDP); },
         0},
        {"Interface", "Transparent", "1",
         [](const TSettings& s) { return int(s.Interface.Transparent); }, 1},
        {"Other", "AlertType", "3", [](const TSettings& s) { return s.Other.AlertType; }, 3},
        {"Other", "AlertType", "4", [](const TSettings& s) { return s.Other.AlertType; }, 0},
        {"Push", "Service", "7", [](const TSettings& s) { return s.Push.Service; }, 7},
        {"Push", "Service", "8", [](const TSettings& s) { return s.Push.Service; }, 0},
        {"Push", "Desktop", "1", [](const TSettings& s) { return int(s.Push.Desktop); }, 1},
        {"Other", "HotKey", "16449", [](const TSettings& s) { return s.Other.HotKey; }, 16449},
        {"Other", "HotKey", "65536", [](const TSettings& s) { return s.Other.HotKey; }, 0},
        {"ColorSet", "Zhang", "16777216", [](const TSettings& s) { return int(s.ColorSet.Zhang); },
         255},
        {"ColorSet", "Die", "16711680", [](const TSettings& s) { return int(s.ColorSet.Die); },
         16711680},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Stored);
        Write("Option", c.Section, c.Key, QString::fromUtf8(c.Stored));
        EXPECT_EQ(c.Field(LoadSettings(Db())), c.Expected);
    }
}

TEST_F(LoadSettingsTest, StoredEmptyTrayHintMeansNoHint) {
    Write("Option", "Interface", "ShowDP", QStringLiteral("1"));
    EXPECT_EQ(LoadSettings(Db()).Interface.TrayIconHint, QStringLiteral("Tickwell"));
    Write("Option", "Interface", "TrayIconHint", QString());
    EXPECT_EQ(LoadSettings(Db()).Interface.TrayIconHint, QString());
}

TEST_F(LoadSettingsTest, UserAgentIsReadAndOneWithControlCharactersIsDropped) {
    EXPECT_TRUE(LoadSettings(Db()).Other.UserAgent.isEmpty());
    const struct {
        QString stored;
        QString read;
    } cases[] = {
        {QStringLiteral("  Mozilla/5.0 (X11; Linux x86_64) Firefox/140.0 "),
         QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) Firefox/140.0")},
        {QStringLiteral("Mozilla/5.0\r\nX-Injected: 1"), QString()},
        {QStringLiteral("Mozilla/5.0\tTab"), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        Write("Option", "Other", "UserAgent", c.stored);
        const TSettings s = LoadSettings(Db());
        EXPECT_EQ(s.Other.UserAgent, c.read) << c.stored.toStdString();
        EXPECT_EQ(MakeServiceSetup(s, {}).UserAgent, c.read) << c.stored.toStdString();
    }
}

TEST_F(LoadSettingsTest, PositionIsReadOnlyWhenRemembered) {
    Write("Option", "Position", "Left", QStringLiteral("-20"));
    Write("Option", "Position", "Top", QStringLiteral("35"));
    TSettings s = LoadSettings(Db());
    EXPECT_EQ(StartPosition(s.Position, QSize(800, 600), QSize(200, 100)), QPoint(-20, 35));
    Write("Option", "Other", "RememberPosition", QStringLiteral("0"));
    s = LoadSettings(Db());
    EXPECT_EQ(StartPosition(s.Position, QSize(800, 600), QSize(200, 100)), QPoint(300, 250));
}

TEST_F(LoadSettingsTest, ProxyChoiceMapsToAccessAndKind) {
    TSettings inForce;
    inForce.Net.ProxyAccess = 1;
    inForce.Net.Proxy.Kind = 2;
    struct Case {
        const char* Stored;
        int Access;
        int Kind;
    };
    for (const Case& c :
         {Case{"0", 0, 0}, {"1", 1, 0}, {"2", 3, 1}, {"3", 3, 2}, {"4", 1, 2}, {"-1", 1, 2}}) {
        SCOPED_TRACE(c.Stored);
        Write("Option", "Net", "ProxyIndex", QString::fromLatin1(c.Stored));
        const TSettings s = LoadSettings(Db(), inForce);
        EXPECT_EQ(s.Net.ProxyAccess, c.Access);
        EXPECT_EQ(s.Net.Proxy.Kind, c.Kind);
    }
    Write("Option", "Net", "ProxyIP", QStringLiteral("127.0.0.1"));
    Write("Option", "Net", "ProxyPort", QStringLiteral("3128"));
    Write("Option", "Net", "ProxyUser", QStringLiteral("u"));
    Write("Option", "Net", "ProxyDomain", QStringLiteral("d"));
    const TmoxProxy p = LoadSettings(Db()).Net.Proxy;
    EXPECT_EQ(p.IP + u'|' + p.Port + u'|' + p.User + u'|' + p.Domain,
              QStringLiteral("127.0.0.1|3128|u|d"));
}

TEST_F(LoadSettingsTest, PlainTextProxyPassIsReadAndStoredScrambled) {
    Write("Option", "Net", "ProxyPass", QStringLiteral("Top Secret!"));
    EXPECT_EQ(LoadSettings(Db()).Net.Proxy.Pass, QStringLiteral("Top Secret!"));
    const QString stored = Read("Option", "Net", "ProxyPass");
    EXPECT_EQ(stored, ScramblePassword(QStringLiteral("Top Secret!")));
    EXPECT_TRUE(IsScrambledText(stored));
    // Read back through the scrambled form, and left as it is.
    EXPECT_EQ(LoadSettings(Db()).Net.Proxy.Pass, QStringLiteral("Top Secret!"));
    EXPECT_EQ(Read("Option", "Net", "ProxyPass"), stored);

    for (const char* plain : {"abc", "ABCD", "12g4", "1a2b3"})
        EXPECT_FALSE(IsScrambledText(QString::fromLatin1(plain))) << plain;
}

TEST_F(LoadSettingsTest, PushKeysAreReadPlainOrScrambledAndKeptScrambled) {
    Write("Option", "Push", "Key", QStringLiteral("tk_plain"));
    Write("Option", "Push", "Secret", ScramblePassword(QStringLiteral("SECabc")));
    const TPushSettings push = LoadSettings(Db()).Push;
    EXPECT_EQ(push.Key, QStringLiteral("tk_plain"));
    EXPECT_EQ(push.Secret, QStringLiteral("SECabc"));
    EXPECT_EQ(Read("Option", "Push", "Key"), ScramblePassword(QStringLiteral("tk_plain")));
    EXPECT_EQ(Read("Option", "Push", "Secret"), ScramblePassword(QStringLiteral("SECabc")));
    EXPECT_EQ(LoadSettings(Db()).Push.Key, QStringLiteral("tk_plain"));
}

TEST_F(LoadSettingsTest, PlainPasswordsOfHexDigitsAreNotTakenAsScrambled) {
    // Old plain passwords that happen to be lower-case hex digits of even
    // length: each is read as it stands and stored scrambled.
    for (const char* plain : {"123456", "20110922", "13800138000a", "00", "0a1b2c"}) {
        const QString pass = QString::fromLatin1(plain);
        Write("Option", "Net", "ProxyPass", pass);
        EXPECT_EQ(LoadSettings(Db()).Net.Proxy.Pass, pass) << plain;
        EXPECT_EQ(Read("Option", "Net", "ProxyPass"), ScramblePassword(pass)) << plain;
        EXPECT_EQ(LoadSettings(Db()).Net.Proxy.Pass, pass) << plain;
    }
    // What this program stores keeps reading back unchanged, whatever the
    // password: digits, letters and marks, Chinese, nothing.
    for (const QString& pass : {QStringLiteral("123456"), QStringLiteral("p@ss w0rd~"),
                                QStringLiteral("代理密码"), QString()}) {
        const QString scrambled = ScramblePassword(pass);
        EXPECT_TRUE(IsScrambledText(scrambled)) << pass.toStdString();
        Write("Option", "Net", "ProxyPass", scrambled);
        EXPECT_EQ(LoadSettings(Db()).Net.Proxy.Pass, pass) << pass.toStdString();
        EXPECT_EQ(Read("Option", "Net", "ProxyPass"), scrambled) << pass.toStdString();
    }
}

TEST_F(LoadSettingsTest, PasswordsReadWithTheStoredScrambleKey) {
    Write("Option", "Feition", "PhoneNum", QStringLiteral("13800000000"));
    Write("Option", "Feition", "Password", ScramblePassword(QStringLiteral("短信pw")));
    TSettings s = LoadSettings(Db());
    EXPECT_EQ(s.Feition.PhoneNum, QStringLiteral("13800000000"));
    EXPECT_EQ(s.Feition.Password, QStringLiteral("短信pw"));

    // Another key in the store: passwords scrambled with it read back.
    const QString key = QStringLiteral("abcdefghijklmnop");
    UseScrambleKey(key);
    const QString withKey = ScramblePassword(QStringLiteral("短信pw"));
    UseScrambleKey(QString::fromLatin1(kDefaultScrambleKey));
    ASSERT_NE(withKey, ScramblePassword(QStringLiteral("短信pw")));
    Write("Option", "Other", "ScrambleKey", key);
    Write("Option", "Feition", "Password", withKey);
    s = LoadSettings(Db());
    EXPECT_EQ(s.Other.ScrambleKey, key);
    EXPECT_EQ(s.Feition.Password, QStringLiteral("短信pw"));

    // A malformed key gives the built-in one, not the previous store's.
    Write("Option", "Other", "ScrambleKey", QStringLiteral("short"));
    UseScrambleKey(QString::fromLatin1(kDefaultScrambleKey));
    Write("Option", "Feition", "Password", ScramblePassword(QStringLiteral("x")));
    EXPECT_EQ(LoadSettings(Db()).Feition.Password, QStringLiteral("x"));
}

TEST_F(LoadSettingsTest, ColoursDefaultToThoseInForce) {
    TSettings inForce;
    inForce.ColorSet.Zhang = 0;  // black-and-white scheme in force
    inForce.ColorSet.Die = 0;
    Write("Option", "ColorSet", "Die", QStringLiteral("8421376"));
    const TSettings s = LoadSettings(Db(), inForce);
    EXPECT_EQ(s.ColorSet.Zhang, 0u);
    EXPECT_EQ(s.ColorSet.Die, 8421376u);
    // Red + 256 x green + 65536 x blue, turned into 0xAARRGGBB and back.
    EXPECT_EQ(WindowsColorToRgb(255), 0xffff0000u);
    EXPECT_EQ(WindowsColorToRgb(8421376), 0xff008080u);
    EXPECT_EQ(RgbToWindowsColor(0xff0000ffu), 16711680u);
}

TEST_F(LoadSettingsTest, FeeParametersAreRead) {
    Write("Option", "ServiceFee", "DanXiang", QStringLiteral("0"));
    Write("Option", "ServiceFee", "YJ", QStringLiteral("2.5"));
    const TFeeParams fees = LoadSettings(Db()).ServiceFee;
    EXPECT_FALSE(fees.OneWay);
    EXPECT_FLOAT_EQ(fees.CommissionPerMille, 2.5f);
    EXPECT_FLOAT_EQ(fees.CommissionMin, 5.0f);
}

TEST_F(LoadSettingsTest, HostsAreSettings) {
    Write("Option", "Hosts", "Quote", QStringLiteral(" 127.0.0.1:8080 "));
    Write("Option", "Hosts", "Update", QStringLiteral("http://127.0.0.1:8081/tw"));
    Write("Option", "Hosts", "Rank", QStringLiteral(" 127.0.0.1:8082\t"));
    const THostSettings h = LoadSettings(Db()).Hosts;
    EXPECT_EQ(h.Rank, QStringLiteral("127.0.0.1:8082"));
    EXPECT_EQ(ServiceUrl(h.Quote, QStringLiteral("/list=")),
              QStringLiteral("http://127.0.0.1:8080/list="));
    EXPECT_EQ(ServiceUrl(h.Update, QStringLiteral("/down/zs.txt")),
              QStringLiteral("http://127.0.0.1:8081/tw/down/zs.txt"));
    EXPECT_EQ(ServiceUrl(h.SMS, QStringLiteral("/fetion.php")), QString());
    EXPECT_EQ(h.Search, QStringLiteral("smartbox.gtimg.cn"));  // the live lookup's default
    Write("Option", "Hosts", "Search", QStringLiteral("127.0.0.1:8082"));
    EXPECT_EQ(LoadSettings(Db()).Hosts.Search, QStringLiteral("127.0.0.1:8082"));
}

TEST(ServiceUrlTest, HostValuesToAddresses) {
    struct Case {
        const char* Host;
        const char* Path;
        const char* Url;
    };
    for (const Case& c : {
             Case{"hq.sinajs.cn", "/list=", "http://hq.sinajs.cn/list="},
             {"127.0.0.1:8080", "/list=", "http://127.0.0.1:8080/list="},
             {"127.0.0.1:8080/", "/list=", "http://127.0.0.1:8080/list="},
             {"127.0.0.1:8080", "list=", "http://127.0.0.1:8080/list="},
             {"http://127.0.0.1:8080", "/down/zs.txt", "http://127.0.0.1:8080/down/zs.txt"},
             {"https://example.test/base/", "/fetion.php", "https://example.test/base/fetion.php"},
             {"HTTP://Host", "/x?a=1", "HTTP://Host/x?a=1"},
             {"127.0.0.1", "", "http://127.0.0.1/"},
             {"", "/list=", ""},
             {"   ", "/list=", ""},
             {"ftp://127.0.0.1", "/x", ""},
             {"file:///etc", "/passwd", ""},
             {"http://", "/x", ""},
         }) {
        EXPECT_EQ(ServiceUrl(QString::fromUtf8(c.Host), QString::fromUtf8(c.Path)),
                  QString::fromUtf8(c.Url))
            << c.Host << " " << c.Path;
    }
}

}  // namespace

// The main window's service entries and start-up workers, against the
// simulated market.

#include "../market/markettesting.h"
#include "../quote/processuntil.h"
#include "mainwin/alertdesk.h"
#include "mainwin/mainform.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "releasetesting.h"
#include "services/servicehub.h"
#include "store/firstrun.h"
#include "store/settings.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>

namespace {

struct TShown {
    QString Text, Caption;
    QMessageBox::Icon Icon;
};

class ServiceWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        ASSERT_GE(sodium_init(), 0);
        paths_ = ResolveSettingsPaths(tmp_.filePath(QStringLiteral("tickwell")),
                                      tmp_.filePath(QStringLiteral("user")));
        PrepareFolders(paths_);
        PrepareSettingsStore(paths_);
        mark_ = tmp_.filePath(QStringLiteral("installer-ran"));
    }
    void TearDown() override { form_.reset(); }

    void Write(const char* table, const char* section, const char* key, const QString& value) {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(table));
        ini.WriteString(QString::fromUtf8(section), QString::fromUtf8(key), value);
    }
    // A market whose newest version is 381, serving a signed stand-in.
    void StartSignedMarket() {
        const TReleaseKey release;
        const QByteArray installer = "#!/bin/sh\necho ran > '" + mark_.toUtf8() + "'\n";
        const QByteArray manifest = ManifestFor(381, installer);
        const QString file = tmp_.filePath(QStringLiteral("served"));
        const QString manifestFile = file + QStringLiteral(".manifest");
        ASSERT_TRUE(WriteFile(file, installer) && WriteFile(manifestFile, manifest) &&
                    WriteFile(manifestFile + QStringLiteral(".sig"), release.Sign(manifest)));
        TMarketOptions options = PinnedAt("10:30:00");
        options.latestVersion = "381";
        options.installerFile = file.toStdString();
        options.manifestFile = manifestFile.toStdString();
        options.manifestSignatureFile =
            QString(manifestFile + QStringLiteral(".sig")).toStdString();
        market_ = StartMarket(options);
        const QString base = QString::fromStdString(market_->BaseUrl());
        for (const char* key : {"Quote", "Chart", "Update", "SMS"})
            Write("Option", "Hosts", key, base);
        Write("Option", "Hosts", "UpdateKey", release.KeyHex());
        Write("Stocks", "Stocks", "600000000", QString());
    }
    TMainForm& Open(bool startWork) {
        TMainFormOptions options;
        options.ExecutablePath = tmp_.filePath(QStringLiteral("tickwell"));
        options.UserDataFolder = tmp_.filePath(QStringLiteral("user"));
        options.LockFolder = tmp_.path();
        options.StartWork = startWork;
        options.ShowMessage = [this](const QString& text, const QString& caption,
                                     QMessageBox::Icon icon) {
            shown_.push_back({text, caption, icon});
        };
        form_ = std::make_unique<TMainForm>(std::move(options));
        return *form_;
    }
    size_t Asked(std::string_view path) const {
        size_t n = 0;
        for (const THttpRequest& r : market_->Requests())
            n += r.Path() == path;
        return n;
    }

    QTemporaryDir tmp_;
    TSettingsPaths paths_;
    QString mark_;
    std::unique_ptr<TSimMarket> market_;
    std::unique_ptr<TMainForm> form_;
    std::vector<TShown> shown_;
};

}  // namespace

TEST_F(ServiceWindowsTest, StartUpFetchesFloatSharesCatalogueAndAVerifiedUpdate) {
    StartSignedMarket();
    TMainForm& form = Open(true);
    bool closed = false;
    QObject::connect(&form, &TMainForm::Closed, [&] { closed = true; });
    ASSERT_TRUE(ProcessUntil([&] { return closed; }));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].Text, QStringLiteral("新版本已经下载完成，点击确定按钮开始升级。"));
    EXPECT_EQ(shown_[0].Caption, QStringLiteral("自动升级"));
    EXPECT_TRUE(ProcessUntil([&] { return QFile::exists(mark_); }));
    EXPECT_EQ(Asked("/getnewver.php"), 1u);
    EXPECT_EQ(Asked("/down/zs.txt"), 1u);

    // The float shares reached the record and were saved with it.
    TSQLiteIniFile ini(paths_.SettingsPath);
    ini.SetOptionName(QStringLiteral("Stocks"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("600000"), QStringLiteral("LTGB"), QString()),
              QString::number(market_->Catalogue().Find("sh600000")->floatShares));
    ini.SetOptionName(QStringLiteral("zs"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("sh"), QStringLiteral("sh000001"), QString()),
              QStringLiteral("上证指数"));
}

TEST_F(ServiceWindowsTest, AutoCheckUpdateOffAsksForFloatSharesOnly) {
    StartSignedMarket();
    Write("Option", "Other", "AutoCheckUpdate", QStringLiteral("0"));
    TMainForm& form = Open(true);
    ASSERT_TRUE(
        ProcessUntil([&] { return Asked("/php/getltgb.php") == 1 && Asked("/down/zs.txt") == 1; }));
    form.Services().StartFloatShareUpdate();
    ASSERT_TRUE(ProcessUntil([&] { return Asked("/php/getltgb.php") == 2; }));
    ProcessUntil([] { return false; }, 300);
    EXPECT_EQ(Asked("/getnewver.php"), 0u);
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(form.isVisible());
}

TEST_F(ServiceWindowsTest, SmsAlertNeedsPhoneAndPasswordAndHongKongHasNoPictures) {
    StartSignedMarket();
    Write("Option", "Feition", "PhoneNum", QStringLiteral("13800138000"));
    Write("Option", "Other", "AlertType", QStringLiteral("2"));
    TMainForm& form = Open(false);
    form.Alerts().Deliver(QStringLiteral("600000"),
                          QStringLiteral("浦发银行已经达到警戒价位:10.50"));
    Write("Option", "Feition", "Password", ScramblePassword(QStringLiteral("s3cret&")));
    form.LoadSettings();
    form.Alerts().Deliver(QStringLiteral("600000"),
                          QStringLiteral("浦发银行已经高于警戒价位:10.80"));
    ASSERT_TRUE(ProcessUntil([&] { return !market_->SmsMessages().empty(); }));
    ProcessUntil([] { return false; }, 200);
    const auto sent = market_->SmsMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, "浦发银行已经高于警戒价位:10.80");
    EXPECT_EQ(sent[0].password, "s3cret&");
    EXPECT_EQ(sent[0].sendto, "13800138000");

    form.Commands().ExecPictureDialog(QStringLiteral("hk00700"));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].Text, QStringLiteral("抱歉，港股暂不支持此功能！"));
    EXPECT_EQ(shown_[0].Caption, QStringLiteral("提示信息"));
    EXPECT_EQ(shown_[0].Icon, QMessageBox::Information);
}

TEST_F(ServiceWindowsTest, ClosingStopsWorkersThatAreStillWaiting) {
    StartSignedMarket();
    TFaultSwitches stall;
    stall.stall = true;
    market_->SetFaults(stall);
    Write("Option", "Feition", "PhoneNum", QStringLiteral("13800138000"));
    Write("Option", "Feition", "Password", ScramblePassword(QStringLiteral("pw")));
    Write("Option", "Other", "AlertType", QStringLiteral("2"));
    TMainForm& form = Open(true);
    form.Alerts().Deliver(QStringLiteral("600000"), QStringLiteral("x"));
    ASSERT_TRUE(
        ProcessUntil([&] { return Asked("/php/getltgb.php") == 1 && Asked("/fetion.php") == 1; }));
    const auto start = std::chrono::steady_clock::now();
    form.close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// Desktop notifications on a private session bus: one reaches the
// notification service there, and without one the fallback shows it.
#include "services/desktopnotifier.h"

#include "tests/quote/processuntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Takes notifications the way a desktop's notification daemon does.
class TFakeNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct TNote {
        QString App, Summary, Body;
        int Timeout = 0;
    };
    std::vector<TNote> Notes;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int timeout) {
        Notes.push_back({app, summary, body, timeout});
        return static_cast<uint>(Notes.size());
    }
};

// A session bus of the test's own, ended with it.
class PrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        ASSERT_FALSE(daemon.isEmpty()) << "dbus-daemon is needed (scripts/install-deps.sh)";
        daemon_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon_.waitForStarted(5000));
        ASSERT_TRUE(ProcessUntil([this] { return daemon_.canReadLine(); }, 10000));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
    }
    void TearDown() override {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    QDBusConnection Connect(const QString& name) {
        names_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }

    QProcess daemon_;
    QString address_;
    QStringList names_;
};

struct TFallbackLog {
    int Calls = 0;
    QString Title, Text;
};

std::unique_ptr<TDesktopNotifier> MakeNotifier(const QDBusConnection& bus, TFallbackLog& log) {
    return std::make_unique<TDesktopNotifier>(bus,
                                              [&log](const QString& title, const QString& text) {
                                                  ++log.Calls;
                                                  log.Title = title;
                                                  log.Text = text;
                                              });
}

}  // namespace

TEST_F(PrivateBusTest, NotificationReachesTheServiceOnTheBus) {
    QDBusConnection serviceBus = Connect(QStringLiteral("service"));
    ASSERT_TRUE(serviceBus.isConnected());
    TFakeNotifications service;
    ASSERT_TRUE(serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                          &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    TFallbackLog fallback;
    auto notifier = MakeNotifier(Connect(QStringLiteral("client")), fallback);
    std::vector<uint> delivered;
    QObject::connect(notifier.get(), &TDesktopNotifier::Delivered,
                     [&](uint id) { delivered.push_back(id); });
    notifier->Notify(QStringLiteral("Tickwell"), QStringLiteral("浦发银行已经高于警戒价位:10"));
    notifier->Notify(QStringLiteral("Tickwell"), QStringLiteral("平安银行已经低于警戒价位:9.8"));
    ASSERT_TRUE(ProcessUntil([&] { return delivered.size() == 2; }, 10000));
    EXPECT_EQ(delivered, (std::vector<uint>{1, 2}));
    ASSERT_EQ(service.Notes.size(), 2u);
    EXPECT_EQ(service.Notes[0].App, QStringLiteral("Tickwell"));
    EXPECT_EQ(service.Notes[0].Summary, QStringLiteral("Tickwell"));
    EXPECT_EQ(service.Notes[0].Body, QStringLiteral("浦发银行已经高于警戒价位:10"));
    EXPECT_EQ(service.Notes[0].Timeout, -1);
    EXPECT_EQ(service.Notes[1].Body, QStringLiteral("平安银行已经低于警戒价位:9.8"));
    EXPECT_EQ(fallback.Calls, 0);
}

TEST_F(PrivateBusTest, WithoutANotificationServiceTheFallbackShowsIt) {
    TFallbackLog fallback;
    auto notifier = MakeNotifier(Connect(QStringLiteral("client")), fallback);
    bool fellBack = false;
    bool delivered = false;
    QObject::connect(notifier.get(), &TDesktopNotifier::FellBack, [&] { fellBack = true; });
    QObject::connect(notifier.get(), &TDesktopNotifier::Delivered, [&] { delivered = true; });
    notifier->Notify(QStringLiteral("Tickwell"), QStringLiteral("浦发银行已经高于警戒价位:10"));
    ASSERT_TRUE(ProcessUntil([&] { return fellBack; }, 10000));
    EXPECT_FALSE(delivered);
    EXPECT_EQ(fallback.Calls, 1);
    EXPECT_EQ(fallback.Title, QStringLiteral("Tickwell"));
    EXPECT_EQ(fallback.Text, QStringLiteral("浦发银行已经高于警戒价位:10"));
}

TEST(DesktopNotifier, WithoutABusTheFallbackShowsItAtOnce) {
    TFallbackLog fallback;
    auto notifier =
        MakeNotifier(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                   QStringLiteral("nowhere")),
                     fallback);
    notifier->Notify(QStringLiteral("Tickwell"), QStringLiteral("x"));
    EXPECT_EQ(fallback.Calls, 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

#include "test_desktopnotifier.moc"

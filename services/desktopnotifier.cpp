#include "services/desktopnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kExpireDefault = -1;  // the service's own time
}  // namespace

TDesktopNotifier::TDesktopNotifier(QDBusConnection bus, TFallback fallback, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), fallback_(std::move(fallback)) {}

void TDesktopNotifier::Notify(const QString& title, const QString& text) {
    if (!bus_.isConnected()) {
        FallBack(title, text);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    call << QStringLiteral("Tickwell") << 0u << QStringLiteral("tickwell") << title << text
         << QStringList() << QVariantMap() << kExpireDefault;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, title, text](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError())
                    FallBack(title, text);
                else
                    emit Delivered(reply.value());
            });
}

void TDesktopNotifier::FallBack(const QString& title, const QString& text) {
    if (fallback_)
        fallback_(title, text);
    emit FellBack();
}

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

// Desktop notifications through the freedesktop notification service on
// the session bus. Where no service answers (no bus, no notification
// daemon, an error), the fallback shows the text instead, so a
// notification is never lost. Lives on the GUI thread.
class TDesktopNotifier final : public QObject {
    Q_OBJECT

public:
    using TFallback = std::function<void(const QString& title, const QString& text)>;
    static constexpr int kCallTimeoutMs = 3000;

    TDesktopNotifier(QDBusConnection bus, TFallback fallback, QObject* parent = nullptr);

    // Returns at once; the service's answer or its absence comes later.
    void Notify(const QString& title, const QString& text);

signals:
    // The service took the notification and gave it this number.
    void Delivered(uint id);
    // Nobody answered; the fallback has shown the text.
    void FellBack();

private:
    void FallBack(const QString& title, const QString& text);

    QDBusConnection bus_;
    TFallback fallback_;
};

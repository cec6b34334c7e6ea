#pragma once

#include "services/push.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// Pushes alerts to the phone, each retried once after a pause when it
// fails; what fails twice is kept as a line for the tray's tooltip, so no
// alert is lost without a word. Lives on the GUI thread.
class TPushDesk final : public QObject {
    Q_OBJECT

public:
    // Starts one push in the background; `done` must be called on this
    // object's thread with the result.
    using TStarter = std::function<void(const QString& title, const QString& text, QObject* context,
                                        std::function<void(const TPushResult&)> done)>;
    static constexpr std::chrono::milliseconds kDefaultRetryDelay{30000};

    explicit TPushDesk(TStarter start, QObject* parent = nullptr);

    void SetRetryDelay(std::chrono::milliseconds delay) { retryDelay_ = delay; }
    void Send(const QString& title, const QString& text);
    // The last alert that could not be pushed and why; empty once a push
    // went out again.
    const QString& Failure() const { return failure_; }

signals:
    void FailureChanged(const QString& failure);

private:
    void Attempt(const QString& title, const QString& text, bool retry);
    void SetFailure(const QString& failure);

    TStarter start_;
    std::chrono::milliseconds retryDelay_ = kDefaultRetryDelay;
    QString failure_;
};

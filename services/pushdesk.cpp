#include "services/pushdesk.h"

#include <QTimer>

#include <utility>

TPushDesk::TPushDesk(TStarter start, QObject* parent) : QObject(parent), start_(std::move(start)) {}

void TPushDesk::Send(const QString& title, const QString& text) {
    Attempt(title, text, false);
}

void TPushDesk::Attempt(const QString& title, const QString& text, bool retry) {
    if (!start_)
        return;
    start_(title, text, this, [this, title, text, retry](const TPushResult& result) {
        if (result.Ok) {
            SetFailure(QString());
        } else if (!retry) {
            // A service that is busy or a network that is down for a
            // moment: one more try a little later.
            QTimer::singleShot(retryDelay_, this,
                               [this, title, text] { Attempt(title, text, true); });
        } else {
            SetFailure(QStringLiteral("推送失败：") + text + QStringLiteral("（") + result.Answer +
                       QStringLiteral("）"));
        }
    });
}

void TPushDesk::SetFailure(const QString& failure) {
    if (failure_ == failure)
        return;
    failure_ = failure;
    emit FailureChanged(failure_);
}

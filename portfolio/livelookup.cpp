#include "portfolio/livelookup.h"

#include "portfolio/stockcatalogue.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <utility>

TLiveLookup::TLiveLookup(const TStockCatalogue& catalogue, TLookupStarter starter, QObject* parent)
    : QObject(parent), catalogue_(catalogue), starter_(std::move(starter)) {
    pause_.setSingleShot(true);
    pause_.setInterval(kPauseMs);
    connect(&pause_, &QTimer::timeout, this, &TLiveLookup::AskNow);
}

void TLiveLookup::Type(const QString& text) {
    text_ = text;
    candidates_ = catalogue_.Match(text);
    asked_ = false;
    unreachable_ = false;
    pending_ = Live() && !text.trimmed().isEmpty();
    if (pending_)
        pause_.start();
    else
        pause_.stop();
}

void TLiveLookup::AskNow() {
    pause_.stop();
    if (!pending_ || asked_)
        return;
    asked_ = true;
    const uint64_t serial = ++serial_;
    // The worker's thread must not touch this object: the answer is handed
    // to the GUI thread, where the guard tells whether it still exists.
    QPointer<TLiveLookup> guard(this);
    starter_(text_, [guard, serial](TLookupAnswer answer) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [guard, serial, answer = std::move(answer)] {
                if (guard)
                    guard->Answer(serial, answer);
            },
            Qt::QueuedConnection);
    });
}

void TLiveLookup::Answer(uint64_t serial, const TLookupAnswer& answer) {
    // A newer question was asked, or the text changed since: not ours to show.
    if (serial != serial_ || !asked_ || !pending_)
        return;
    pending_ = false;
    if (!answer.Answered) {
        unreachable_ = catalogue_.Size() == 0;
    } else {
        for (const TLookupEntry& e : answer.Entries) {
            if (candidates_.size() >= kCandidateLimit)
                break;
            // An index code is a different security on the other exchange
            // (sh000001 is not sz000001): the code boxes take stocks only.
            if (e.Kind != TLookupKind::Stock)
                continue;
            const bool listed = std::any_of(
                candidates_.begin(), candidates_.end(),
                [&e](const QString& shown) { return shown.left(shown.indexOf(u' ')) == e.Code; });
            if (!listed)
                candidates_.append(e.Display());
        }
    }
    emit Updated();
}

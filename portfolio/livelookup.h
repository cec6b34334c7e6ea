#pragma once

#include "portfolio/searchthread.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdint>

class TStockCatalogue;

// What a code box lists while the user types: the offline catalogue's
// matches at once, joined by the live lookup service's answer once the
// user pauses. Lives on the GUI thread; the service is asked through the
// starter and its answer comes back by a queued call, so typing never
// waits on the network. Only the answer to the newest question counts:
// an older one arriving late is dropped.
class TLiveLookup final : public QObject {
    Q_OBJECT

public:
    static constexpr int kPauseMs = 300;
    // The message the candidate lists show when nothing answers.
    static constexpr const char* kUnreachable = "无法连接查询服务";

    // Without a starter the catalogue alone answers.
    TLiveLookup(const TStockCatalogue& catalogue, TLookupStarter starter,
                QObject* parent = nullptr);

    void SetPauseMs(int ms) { pause_.setInterval(ms); }
    bool Live() const { return static_cast<bool>(starter_); }

    // The typed text changed.
    void Type(const QString& text);
    // Asks the service about the current text now, unless it was asked
    // already (Enter need not wait for the pause).
    void AskNow();

    const QString& Text() const { return text_; }
    // Display texts "code name": the catalogue's matches first, then the
    // service's stocks that are not among them, at most kCandidateLimit.
    const QStringList& Candidates() const { return candidates_; }
    // The service's answer to the current text is still to come.
    bool Pending() const { return pending_; }
    // Neither the service nor a catalogue answered the current text.
    bool Unreachable() const { return unreachable_; }

signals:
    // The service's answer (or its failure) changed what the current text lists.
    void Updated();

private:
    void Answer(uint64_t serial, const TLookupAnswer& answer);

    const TStockCatalogue& catalogue_;
    TLookupStarter starter_;
    QTimer pause_;
    QString text_;
    QStringList candidates_;
    uint64_t serial_ = 0;  // of the newest question asked
    bool asked_ = false;   // the current text was put to the service
    bool pending_ = false;
    bool unreachable_ = false;
};

#pragma once

#include "portfolio/searchthread.h"
#include "quote/servicesetup.h"
#include "quote/webthread.h"
#include "quote/workerthread.h"
#include "services/push.h"
#include "services/updatethread.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class TMinuteFixer;
class TQuoteSourcePolicy;
class TRecordLists;
class TRefreshCycle;
class TStockCatalogue;

// The one door to the remote services. It keeps the description of how to
// reach them and hands a copy to every worker it starts: the refresh, the
// minute-history downloads, the lookup catalogue and the live lookup, the
// update check and float shares, the index catalogue, the SMS alerts and
// the pushes. Dialogs that fetch
// for themselves (market overview, K-line pictures) take their copy from
// Setup() when they open. Lives on the GUI thread.
//
// Shutdown() (or destruction) stops and joins every worker; do it before
// the records they read go.
class TServiceHub final {
public:
    TServiceHub(TRecordLists& lists, TStockCatalogue& catalogue);
    ~TServiceHub();
    TServiceHub(const TServiceHub&) = delete;
    TServiceHub& operator=(const TServiceHub&) = delete;

    // For every worker started from now on, the refresh's next one included.
    void SetSetup(TServiceSetup setup);
    const TServiceSetup& Setup() const { return setup_; }

    TRefreshCycle& Refresh() { return *refresh_; }
    // False while no watched market is in session (and "PollAlways" is
    // off): the refresh asks nothing then, and the rolling line rests.
    bool MarketsOpen() const;
    // Empty while a market is open; else "休市" and when the next opens,
    // for the tray's tooltip.
    QString MarketStateHint() const;
    // How long the refresh timer may sleep before its next tick can start a
    // refresh (0: tick as set), at most capMs.
    qint64 RefreshSleepMs(qint64 capMs) const;
    // Why the user's holiday file was ignored, once per reason; else empty.
    QString TakeCalendarError();
    // Which quote service the refreshes ask; its mode follows the setup's.
    TQuoteSourcePolicy& QuoteSources() { return *quoteSources_; }
    // The name of the quote service whose quotes are on screen, for the
    // tray's hint ("新浪", "腾讯").
    QString QuoteSourceName() const;
    TMinuteFixer& MinuteFixer() { return *fixer_; }

    // Code lists as TFixHQThread takes them ("ALL" for every one).
    void StartMinuteFix(const std::string& codes, const std::string& indexCodes);
    void StartLookupCatalogue();
    // One question to the live lookup service; `done` gets the answer on
    // the worker's thread unless the hub shuts down first.
    void StartLookup(const QString& key, TLookupDone done);
    // StartLookup in the form the code boxes take; valid while the hub lives.
    TLookupStarter LookupStarter();
    // Float shares, and the version check when `check` is set; a verified
    // installer goes to `ready` on the worker's thread.
    void StartUpdateCheck(bool check, const QString& installId,
                          TUpdateThread::TInstallerReady ready);
    void StartFloatShareUpdate();
    void StartIndexCatalogue();
    // Nothing is sent without a phone number and a password.
    void SendSmsAlert(const QString& phoneNumber, const QString& password, const QString& text);
    // The options dialog's test: blocks for the request, returns the reply.
    QString SendSmsNow(const QString& user, const QString& password, const QString& destination,
                       const QString& message) const;

    // One push in the background; `done` runs on the GUI thread with the
    // result, unless `context` is gone by then or the hub shut down.
    void StartPush(const TPushSettings& push, const QString& title, const QString& text,
                   QObject* context, std::function<void(const TPushResult&)> done);

    void Shutdown();
    bool IsShutDown() const { return shutDown_; }

private:
    TRecordLists& lists_;
    TStockCatalogue& catalogue_;
    TServiceSetup setup_;
    QString calendarError_;
    QString reportedCalendarError_;
    std::shared_ptr<TQuoteSourcePolicy> quoteSources_;
    bool shutDown_ = false;
    std::unique_ptr<TRefreshCycle> refresh_;
    std::unique_ptr<TMinuteFixer> fixer_;
    std::unique_ptr<TBackgroundWork> lookup_;  // one catalogue download at a time
    TWorkerSet workers_;
};

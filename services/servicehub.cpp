#include "services/servicehub.h"

#include "intraday/fixhqthread.h"
#include "portfolio/getcodethread.h"
#include "quote/pollschedule.h"
#include "quote/quoteservices.h"
#include "quote/refreshcycle.h"
#include "quote/sourcepolicy.h"
#include "services/getzsthread.h"
#include "services/sms.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

TServiceHub::TServiceHub(TRecordLists& lists, TStockCatalogue& catalogue)
    : lists_(lists),
      catalogue_(catalogue),
      quoteSources_(std::make_shared<TQuoteSourcePolicy>()),
      refresh_(std::make_unique<TRefreshCycle>(lists, TWebThread::ServicesFactory())),
      fixer_(std::make_unique<TMinuteFixer>(lists)) {
    SetSetup(setup_);
}

TServiceHub::~TServiceHub() {
    Shutdown();
}

void TServiceHub::SetSetup(TServiceSetup setup) {
    setup_ = std::move(setup);
    quoteSources_->SetMode(static_cast<TQuoteSourcePolicy::TMode>(setup_.QuoteSource));
    setup_.QuoteSources = quoteSources_;
    refresh_->SetServicesFactory([setup = setup_](const std::atomic<bool>& abort) {
        return MakeQuoteServices(setup, &abort);
    });
    if (!refresh_->Schedule())
        refresh_->SetSchedule(std::make_unique<TPollSchedule>());
    TPollSchedule& schedule = *refresh_->Schedule();
    schedule.SetPollAlways(setup_.PollAlways);
    if (setup_.PollAlways)
        return;
    QString error;
    schedule.SetCalendar(TTradingCalendar::Standard(
        setup_.DataDir.isEmpty() ? QString() : setup_.DataDir + QStringLiteral("holidays.txt"),
        &error));
    if (!error.isEmpty() && error != reportedCalendarError_)
        calendarError_ = reportedCalendarError_ = error;
}

bool TServiceHub::MarketsOpen() const {
    const TPollSchedule* schedule = refresh_->Schedule();
    return !schedule || schedule->Trading();
}

QString TServiceHub::MarketStateHint() const {
    if (MarketsOpen())
        return {};
    const QDateTime next = refresh_->Schedule()->NextOpen();
    if (!next.isValid())
        return QStringLiteral("休市");
    return QStringLiteral("休市，%1开市").arg(next.toString(QStringLiteral("M月d日 HH:mm")));
}

qint64 TServiceHub::RefreshSleepMs(qint64 capMs) const {
    const TPollSchedule* schedule = refresh_->Schedule();
    return schedule ? schedule->SleepMs(capMs) : 0;
}

QString TServiceHub::TakeCalendarError() {
    return std::exchange(calendarError_, QString());
}

QString TServiceHub::QuoteSourceName() const {
    return quoteSources_->InUse() == TQuoteSource::Tencent ? QStringLiteral("腾讯")
                                                           : QStringLiteral("新浪");
}

void TServiceHub::StartMinuteFix(const std::string& codes, const std::string& indexCodes) {
    if (!shutDown_)
        fixer_->Start(setup_, codes, indexCodes);
}

void TServiceHub::StartLookupCatalogue() {
    if (shutDown_)
        return;
    lookup_.reset();  // a download still running ends first: both write the same file
    lookup_ = std::make_unique<TGetCodeThread>(catalogue_, setup_);
}

void TServiceHub::StartLookup(const QString& key, TLookupDone done) {
    if (!shutDown_)
        workers_.Add(std::make_unique<TSearchThread>(setup_, key, std::move(done)));
}

TLookupStarter TServiceHub::LookupStarter() {
    return [this](const QString& key, TLookupDone done) { StartLookup(key, std::move(done)); };
}

void TServiceHub::StartUpdateCheck(bool check, const QString& installId,
                                   TUpdateThread::TInstallerReady ready) {
    if (!shutDown_)
        workers_.Add(std::make_unique<TUpdateThread>(check, false, installId, lists_, setup_,
                                                     std::move(ready)));
}

void TServiceHub::StartFloatShareUpdate() {
    if (!shutDown_)
        workers_.Add(std::make_unique<TUpdateThread>(false, true, QString(), lists_, setup_));
}

void TServiceHub::StartIndexCatalogue() {
    if (!shutDown_)
        workers_.Add(std::make_unique<TGetZSThread>(setup_));
}

void TServiceHub::SendSmsAlert(const QString& phoneNumber, const QString& password,
                               const QString& text) {
    if (shutDown_ || phoneNumber.isEmpty() || password.isEmpty())
        return;
    workers_.Add(std::make_unique<TSMSThread>(setup_, phoneNumber, password, text));
}

QString TServiceHub::SendSmsNow(const QString& user, const QString& password,
                                const QString& destination, const QString& message) const {
    return SendSms(setup_, user, password, destination, message);
}

void TServiceHub::StartPush(const TPushSettings& push, const QString& title, const QString& text,
                            QObject* context, std::function<void(const TPushResult&)> done) {
    if (shutDown_)
        return;
    // The guard is only looked at on the GUI thread, where the context dies.
    QPointer<QObject> guard(context);
    auto report = [guard, done = std::move(done)](const TPushResult& result) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, result] {
                if (guard && done)
                    done(result);
            },
            Qt::QueuedConnection);
    };
    workers_.Add(std::make_unique<TPushThread>(setup_, push, title, text, std::move(report)));
}

void TServiceHub::Shutdown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    // The refresh first: its worker writes the records the others read.
    refresh_->Shutdown();
    fixer_->Shutdown();
    lookup_.reset();
    workers_.StopAll();
}

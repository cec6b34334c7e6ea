#include "mainwin/alertdesk.h"

#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "store/settings.h"
#include "store/sqliteinifile.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// Table "Stocks", section "AlertFired": key code + "/Up" or "/Down", value
// the day and time of the last firing and the levels (hundredths of a
// percent) that fired that day: "2026-12-16 10:31:05 500,300".
const QString kFiredSection = QStringLiteral("AlertFired");

// Section "AlertLog" of the same table: key the time to the millisecond,
// a blank and the code; value the delivery, a tab and the text. Only the
// day's entries are kept.
const QString kLogSection = QStringLiteral("AlertLog");
const QString kLogTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

QString FiredKey(const QString& code, bool up) {
    return code + (up ? QStringLiteral("/Up") : QStringLiteral("/Down"));
}

struct TFiredValue {
    QDate Day;
    QString When;  // "yyyy-MM-dd HH:mm:ss"
    QStringList Levels;
};

TFiredValue ParseFired(const QString& value) {
    const QStringList parts = value.split(u' ', Qt::SkipEmptyParts);
    TFiredValue v;
    if (parts.size() == 3) {
        v.Day = QDate::fromString(parts[0], Qt::ISODate);
        v.When = parts[0] + u' ' + parts[1];
        v.Levels = parts[2].split(u',', Qt::SkipEmptyParts);
    }
    return v;
}

}  // namespace

TAlertDesk::TAlertDesk(TAlertDeskHooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), windows_(std::make_unique<TAlertWindows>()) {}

TAlertDesk::~TAlertDesk() = default;

bool TAlertDesk::Flashing() const {
    return hooks_.TrayFlashing && hooks_.TrayFlashing();
}

void TAlertDesk::SetDelivery(int alertType, int alphaBlendValue, bool desktop) {
    alertType_ = alertType;
    alphaBlendValue_ = alphaBlendValue;
    desktop_ = desktop;
}

void TAlertDesk::Test(const TMainInfo& record, const TQuoteData& q) {
    const QDate today = Clock::Today();
    const QString code = QString::fromStdString(record.Code);
    std::array<bool, 2> priceFired{};
    const QString text = tester_.Test(record.Code, q.Name, q.LastPriceMilli, q.PriceMilli,
                                      record.Alert1Milli, record.Alert2Milli, today, &priceFired);
    if (!text.isEmpty()) {
        if (priceFired[0])
            Fired(code, TAlertLevel::Price1);
        if (priceFired[1])
            Fired(code, TAlertLevel::Price2);
        Deliver(code, text);
    }
    if (record.AlertUpPct <= 0 && record.AlertDownPct <= 0)
        return;
    RestoreFired();
    const auto fired =
        changeTester_.Test(record.Code, q.Name, q.PriceMilli, PriceToMilli(q.PrevClose.View()),
                           record.AlertUpPct, record.AlertDownPct, today);
    if (!fired)
        return;
    StoreFired(record.Code, fired->Up, fired->Level);
    Fired(code, fired->Up ? TAlertLevel::UpPct : TAlertLevel::DownPct);
    Deliver(code, fired->Text);
}

void TAlertDesk::Fired(const QString& code, TAlertLevel level) {
    fired_[code][static_cast<size_t>(level)] = Clock::Now();
}

QDateTime TAlertDesk::LastFired(const QString& code, TAlertLevel level) const {
    const auto found = fired_.find(code);
    if (found == fired_.end())
        return {};
    const QDateTime& when = found->second[static_cast<size_t>(level)];
    return when.isValid() && when.date() == Clock::Today() ? when : QDateTime();
}

void TAlertDesk::ForgetFired(const QString& code, TAlertLevel level) {
    const auto found = fired_.find(code);
    if (found != fired_.end())
        found->second[static_cast<size_t>(level)] = QDateTime();
}

void TAlertDesk::RestoreFired() {
    if (firedRestored_ || hooks_.SettingsPath.isEmpty())
        return;
    firedRestored_ = true;
    try {
        TSQLiteIniFile ini(hooks_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kStocksTable));
        QStringList keys;
        ini.ReadSection(kFiredSection, keys);
        const QDate today = Clock::Today();
        for (const QString& key : keys) {
            const qsizetype slash = key.lastIndexOf(u'/');
            if (slash <= 0)
                continue;
            const QString side = key.mid(slash + 1);
            const TFiredValue v = ParseFired(ini.ReadString(kFiredSection, key, QString()));
            if (v.Day != today || (side != u"Up" && side != u"Down"))
                continue;
            const QString code = key.left(slash);
            for (const QString& level : v.Levels)
                changeTester_.Remember(code.toStdString(), side == u"Up", level.toLongLong(),
                                       today);
            fired_[code]
                  [static_cast<size_t>(side == u"Up" ? TAlertLevel::UpPct : TAlertLevel::DownPct)] =
                      QDateTime::fromString(v.When, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
    } catch (const std::exception&) {
        // Without the store the levels fire again after a restart; the
        // alerts themselves go on.
    }
}

void TAlertDesk::StoreFired(const std::string& code, bool up, int64_t level) {
    if (hooks_.SettingsPath.isEmpty())
        return;
    try {
        TSQLiteIniFile ini(hooks_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kStocksTable));
        const QString key = FiredKey(QString::fromStdString(code), up);
        const QDateTime now = Clock::Now();
        TFiredValue v = ParseFired(ini.ReadString(kFiredSection, key, QString()));
        if (v.Day != now.date())
            v.Levels.clear();
        const QString text = QString::number(level);
        if (!v.Levels.contains(text))
            v.Levels.append(text);
        ini.WriteString(kFiredSection, key,
                        now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + v.Levels.join(u','));
    } catch (const std::exception&) {
        // Unwritten, the level may fire once more after a restart; the
        // alert itself still goes out.
    }
}

const std::vector<TAlertEvent>& TAlertDesk::History() {
    RestoreHistory();
    return history_;
}

void TAlertDesk::RestoreHistory() {
    if (historyRestored_ || hooks_.SettingsPath.isEmpty())
        return;
    historyRestored_ = true;
    try {
        TSQLiteIniFile ini(hooks_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kStocksTable));
        QStringList keys;
        ini.ReadSection(kLogSection, keys);
        const QDate today = Clock::Today();
        const qsizetype timeLength = kLogTimeFormat.size();
        std::vector<TAlertEvent> restored;
        TStoreTransaction batch(ini);
        for (const QString& key : keys) {
            const QDateTime when = QDateTime::fromString(key.left(timeLength), kLogTimeFormat);
            if (!when.isValid() || when.date() != today) {
                ini.DeleteKey(kLogSection, key);
                continue;
            }
            const QString value = ini.ReadString(kLogSection, key, QString());
            const qsizetype tab = value.indexOf(u'\t');
            restored.push_back({when, key.mid(timeLength + 1), value.mid(tab + 1),
                                value.left(std::max<qsizetype>(tab, 0))});
        }
        batch.Commit();
        // Keys sort as their times do; whatever went out before this
        // came later.
        history_.insert(history_.begin(), restored.begin(), restored.end());
    } catch (const std::exception&) {
        // The day's list starts empty; the alerts go on.
    }
}

void TAlertDesk::StoreEvent(const TAlertEvent& event) {
    if (hooks_.SettingsPath.isEmpty())
        return;
    try {
        TSQLiteIniFile ini(hooks_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kStocksTable));
        ini.WriteString(kLogSection, event.When.toString(kLogTimeFormat) + u' ' + event.Code,
                        event.Delivery + u'\t' + event.Text);
    } catch (const std::exception&) {
        // Only the list after a restart misses it.
    }
}

void TAlertDesk::Deliver(const QString& code, const QString& text) {
    RestoreHistory();  // before anything is added, so nothing is listed twice
    const bool hold = alertType_ == 0 && hooks_.HoldAll && hooks_.HoldAll();
    TAlertEvent event{Clock::Now(), code, text, QStringLiteral("弹出窗口")};
    if (alertType_ == 2)
        event.Delivery = QStringLiteral("短信");
    else if (alertType_ == 3)
        event.Delivery = QStringLiteral("推送");
    switch (hold ? 1 : alertType_) {
        case 0:
            Show(code, text, true);
            break;
        case 1:
            if (hooks_.CanHold && !hooks_.CanHold()) {
                Show(code, text, true);
                break;
            }
            event.Delivery = QStringLiteral("闪动图标");
            Show(code, text, false);
            if (!Flashing() && hooks_.SetTrayFlashing)
                hooks_.SetTrayFlashing(true);
            break;
        case 2:
            if (hooks_.SendSms)
                hooks_.SendSms(text);
            break;
        case 3:
            if (hooks_.SendPush)
                hooks_.SendPush(text);
            break;
        default:
            return;
    }
    if (desktop_ && hooks_.NotifyDesktop) {
        hooks_.NotifyDesktop(text);
        event.Delivery += QStringLiteral("、桌面通知");
    }
    StoreEvent(event);
    history_.push_back(std::move(event));
}

void TAlertDesk::Show(const QString& code, const QString& message, bool showNow) {
    if (TFormAlert* open = windows_->Find(code)) {
        // New text in place; a held-back window stays held back.
        open->SetMessage(message);
        return;
    }
    auto* window = new TFormAlert(message, code, *windows_, PrimaryAlertScreen(), alphaBlendValue_);
    // Queued: the set-up dialog is modal, and the alert window may slide out
    // and be deleted while it is open, so none of its frames may be on the
    // stack.
    connect(
        window, &TFormAlert::SetupRequested, this,
        [this](const QString& c) {
            if (hooks_.SetupRequested)
                hooks_.SetupRequested(c);
        },
        Qt::QueuedConnection);
    if (showNow)
        window->show();
}

bool TAlertDesk::ReleaseHeld() {
    if (!Flashing())
        return false;
    if (hooks_.SetTrayFlashing)
        hooks_.SetTrayFlashing(false);
    for (const TAlertWindows::TSlot& slot : windows_->Slots())
        if (!slot.Code.isEmpty() && slot.Window && !slot.Window->isVisible())
            slot.Window->show();
    return true;
}

void TAlertDesk::CloseAll() {
    windows_ = std::make_unique<TAlertWindows>();
}

#include "mainwin/alertlogic.h"

#include <algorithm>

QString AlertPriceText(int64_t milli) {
    const bool negative = milli < 0;
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(milli) : static_cast<uint64_t>(milli);
    QString text = QString::number(magnitude / 1000);
    uint64_t fraction = magnitude % 1000;
    if (fraction != 0) {
        int digits = 3;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        text += u'.' + QStringLiteral("%1").arg(fraction, digits, 10, QLatin1Char('0'));
    }
    return negative ? u'-' + text : text;
}

namespace {

QString AlertPhrase(int64_t last, int64_t price, int64_t alert) {
    if (price == alert)
        return QStringLiteral("已经达到警戒价位:");
    if (last > alert && price < alert)
        return QStringLiteral("已经低于警戒价位:");
    if (last < alert && price > alert)
        return QStringLiteral("已经高于警戒价位:");
    return {};
}

}  // namespace

QString AlertText(const QString& name, int64_t lastMilli, int64_t priceMilli, int64_t alert1Milli,
                  int64_t alert2Milli) {
    // No previous price (the first refresh after start) or no move.
    if (lastMilli == 0 || priceMilli == lastMilli)
        return {};
    QString text;
    for (const int64_t alert : {alert1Milli, alert2Milli}) {
        if (alert == 0)
            continue;
        const QString phrase = AlertPhrase(lastMilli, priceMilli, alert);
        if (!phrase.isEmpty())
            text = name + phrase + AlertPriceText(alert);
    }
    return text;
}

QString TAlertTester::Test(const std::string& code, std::string_view name, int64_t lastMilli,
                           int64_t priceMilli, int64_t alert1Milli, int64_t alert2Milli) {
    const std::pair<int64_t, int64_t> pair(lastMilli, priceMilli);
    auto [at, added] = tested_.try_emplace(code, pair);
    if (!added) {
        if (at->second == pair)
            return {};
        at->second = pair;
    }
    // Most securities have no alert price: no text made for them.
    if (alert1Milli == 0 && alert2Milli == 0)
        return {};
    return AlertText(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), lastMilli,
                     priceMilli, alert1Milli, alert2Milli);
}

int TaskbarHeight(const QRect& screen, const QRect& available) {
    if (!available.isValid() || !screen.contains(available))
        return 0;
    return std::max(0, screen.bottom() - available.bottom());
}

TAlertPlace AlertPlace(const QRect& screen, int taskbarHeight, int width, int height, int slot) {
    TAlertPlace place;
    const int screenBottom = screen.top() + screen.height();
    place.StartTop = screenBottom - (height + 5) * slot - taskbarHeight;
    place.TargetTop = place.StartTop - height - 5;
    place.Left = screen.left() + screen.width() - width - 5;
    place.OutTop = screenBottom + 2;
    return place;
}

void TAlertMotion::Start() {
    if (phase_ == TPhase::Held)
        phase_ = TPhase::SlidingIn;
}

void TAlertMotion::Leave() {
    if (phase_ != TPhase::Done)
        phase_ = TPhase::SlidingOut;
}

void TAlertMotion::Elapse(uint32_t ms) {
    pendingMs_ += ms;
    while (pendingMs_ >= kStepMs && phase_ != TPhase::Done) {
        pendingMs_ -= kStepMs;
        Step();
    }
    if (phase_ == TPhase::Done)
        pendingMs_ = 0;
}

void TAlertMotion::Step() {
    switch (phase_) {
        case TPhase::Held:
        case TPhase::Done:
            break;
        case TPhase::SlidingIn:
            // The distance is odd: the last step stops on the target rather
            // than a pixel past it.
            if (top_ > place_.TargetTop) {
                top_ = std::max(place_.TargetTop, top_ - kStepPixels);
            } else {
                phase_ = TPhase::Waiting;
                waited_ = 0;
            }
            break;
        case TPhase::Waiting:
            if (++waited_ < kWaitSteps)
                break;
            phase_ = TPhase::SlidingOut;
            [[fallthrough]];
        case TPhase::SlidingOut:
            if (top_ < place_.OutTop)
                top_ += kStepPixels;
            else
                phase_ = TPhase::Done;
            break;
    }
}

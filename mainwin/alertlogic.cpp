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

bool ClearlyAway(int64_t priceMilli, int64_t levelMilli) {
    const int64_t distance =
        priceMilli > levelMilli ? priceMilli - levelMilli : levelMilli - priceMilli;
    // distance > level / 200, kept in integers.
    return distance * 200 > (levelMilli < 0 ? -levelMilli : levelMilli);
}

QString TAlertTester::Test(const std::string& code, std::string_view name, int64_t lastMilli,
                           int64_t priceMilli, int64_t alert1Milli, int64_t alert2Milli,
                           QDate today, std::array<bool, 2>* fired) {
    if (fired)
        *fired = {false, false};
    const std::pair<int64_t, int64_t> pair(lastMilli, priceMilli);
    auto [at, added] = states_.try_emplace(code);
    TState& state = at->second;
    if (!added && state.Tested == pair)
        return {};
    state.Tested = pair;
    // Most securities have no alert price: no text made for them.
    if (alert1Milli == 0 && alert2Milli == 0)
        return {};
    if (state.Day != today) {
        state.Day = today;
        for (TLatch& latch : state.Latches)
            latch.Fired = false;
    }
    const bool moved = lastMilli != 0 && priceMilli != lastMilli;
    QString text;
    const int64_t levels[2] = {alert1Milli, alert2Milli};
    for (size_t i = 0; i < 2; ++i) {
        TLatch& latch = state.Latches[i];
        if (latch.Level != levels[i])
            latch = TLatch{levels[i], false};
        if (latch.Level == 0)
            continue;
        if (moved && !latch.Fired) {
            const QString phrase = AlertPhrase(lastMilli, priceMilli, latch.Level);
            if (!phrase.isEmpty()) {
                text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                       phrase + AlertPriceText(latch.Level);
                latch.Fired = true;
                if (fired)
                    (*fired)[i] = true;
            }
        }
        if (latch.Fired && ClearlyAway(priceMilli, latch.Level))
            latch.Fired = false;
    }
    return text;
}

std::optional<int64_t> ChangeHundredths(int64_t priceMilli, int64_t prevCloseMilli) {
    if (priceMilli <= 0 || prevCloseMilli <= 0)
        return std::nullopt;
    // Rounded half away from zero, as "%.2f" shows it.
    const int64_t scaled = (priceMilli - prevCloseMilli) * 10000;
    const int64_t half = prevCloseMilli / 2;
    return scaled >= 0 ? (scaled + half) / prevCloseMilli : -((-scaled + half) / prevCloseMilli);
}

QString ChangeAlertText(const QString& name, bool up, int64_t changeHundredths) {
    const int64_t magnitude = changeHundredths < 0 ? -changeHundredths : changeHundredths;
    return name + (up ? QStringLiteral("涨幅已达 ") : QStringLiteral("跌幅已达 ")) +
           QStringLiteral("%1.%2%")
               .arg(magnitude / 100)
               .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

namespace {

bool Contains(const std::vector<int64_t>& levels, int64_t level) {
    return std::find(levels.begin(), levels.end(), level) != levels.end();
}

}  // namespace

void TChangeAlertTester::Remember(const std::string& code, bool up, int64_t level, QDate day) {
    TState& state = states_[code];
    if (state.Day != day) {
        if (day < state.Day)
            return;
        state = TState{day, {}, {}};
    }
    std::vector<int64_t>& fired = up ? state.UpFired : state.DownFired;
    if (!Contains(fired, level))
        fired.push_back(level);
}

std::optional<TChangeAlertTester::TFired> TChangeAlertTester::Test(
    const std::string& code, std::string_view name, int64_t priceMilli, int64_t prevCloseMilli,
    int64_t upLevel, int64_t downLevel, QDate today) {
    if (upLevel <= 0 && downLevel <= 0)
        return std::nullopt;
    const std::optional<int64_t> change = ChangeHundredths(priceMilli, prevCloseMilli);
    if (!change)
        return std::nullopt;
    TState& state = states_[code];
    if (state.Day != today)
        state = TState{today, {}, {}};
    const QString nameText = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (upLevel > 0 && *change >= upLevel && !Contains(state.UpFired, upLevel)) {
        state.UpFired.push_back(upLevel);
        return TFired{true, upLevel, ChangeAlertText(nameText, true, *change)};
    }
    if (downLevel > 0 && *change <= -downLevel && !Contains(state.DownFired, downLevel)) {
        state.DownFired.push_back(downLevel);
        return TFired{false, downLevel, ChangeAlertText(nameText, false, *change)};
    }
    return std::nullopt;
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

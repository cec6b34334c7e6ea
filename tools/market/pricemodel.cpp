#include "tools/market/pricemodel.h"

#include "tools/market/catalogue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace {

constexpr TSessionPlan kMainlandPlan{570, 690, 780, 900};  // 09:30-11:30, 13:00-15:00
constexpr TSessionPlan kHongKongPlan{570, 720, 780, 960};  // 09:30-12:00, 13:00-16:00
constexpr int kAuctionLead = 300;  // the opening auction settles five minutes before the open

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t HashText(std::string_view text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Plain arithmetic only, so a seed gives the same market wherever it runs.
class TRng final {
public:
    explicit TRng(uint64_t seed) : state_(seed) {}
    uint64_t Next() { return Mix(state_++); }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Roughly normal (sum of four uniforms), mean 0, deviation 1.
    double Normal() {
        const double sum = Uniform() + Uniform() + Uniform() + Uniform();
        return (sum - 2.0) * 1.7320508075688772;
    }

private:
    uint64_t state_;
};

int64_t RoundTo(double value, int64_t tick) {
    return std::max<int64_t>(tick, std::llround(value / static_cast<double>(tick)) * tick);
}

int64_t HongKongTick(double price) {
    if (price < 20)
        return 10;
    if (price < 200)
        return 50;
    return 200;
}

}  // namespace

double TSessionPlan::Position(int second) const {
    if (second < open1 * 60)
        return -1;
    if (second < close1 * 60)
        return (second - open1 * 60) / 60.0;
    if (second < open2 * 60)
        return MorningMinutes();
    if (second < close2 * 60)
        return MorningMinutes() + (second - open2 * 60) / 60.0;
    return LabelCount() - 1;
}

struct TPriceModel::TPath {
    TSessionPlan plan{};
    bool index = false;
    bool suspended = false;
    int decimals = 2;
    int64_t tick = 10;
    int64_t prevClose = 0;
    int64_t limitDown = 0, limitUp = 0;
    uint64_t key = 0;  // seeds the order book and the history
    std::vector<int64_t> price, high, low, volume;
    std::vector<double> amount;
};

TPriceModel::~TPriceModel() = default;

TPriceModel::TPriceModel(const TMarketCatalogue& catalogue, uint64_t seed) : seed_(seed) {
    paths_.reserve(catalogue.All().size());
    for (const TSecurity& s : catalogue.All()) {
        TPath p;
        p.key = Mix(seed ^ HashText(s.code));
        TRng rng(p.key);
        p.index = s.IsIndex();
        p.suspended = s.suspended;
        p.plan = s.IsHongKong() ? kHongKongPlan : kMainlandPlan;

        double limit = 0.10, sigma = 0.0015;
        switch (s.kind) {
            case TSecurityClass::AShare:
                p.decimals = 2;
                limit = s.st ? 0.05 : 0.10;
                break;
            case TSecurityClass::ChiNext:
                p.decimals = 2;
                limit = 0.20;
                break;
            case TSecurityClass::BShare:
                p.decimals = s.IsShanghai() ? 3 : 2;
                break;
            case TSecurityClass::Fund:
                p.decimals = 3;
                sigma = 0.0008;
                break;
            case TSecurityClass::Warrant:
                p.decimals = 3;
                limit = 0.5;
                sigma = 0.004;
                break;
            case TSecurityClass::Index:
            case TSecurityClass::HKIndex:
                p.decimals = 3;
                limit = 0;
                sigma = 0.0005;
                break;
            case TSecurityClass::HKStock:
                p.decimals = 3;
                limit = 0;
                break;
        }
        const double level = s.level * (0.85 + 0.3 * rng.Uniform()) * 1000.0;
        if (s.kind == TSecurityClass::HKStock)
            p.tick = HongKongTick(level / 1000.0);
        else
            p.tick = p.decimals == 2 ? 10 : 1;
        p.prevClose = RoundTo(level, p.tick);
        if (limit > 0) {
            p.limitUp = RoundTo(static_cast<double>(p.prevClose) * (1 + limit), p.tick);
            p.limitDown = RoundTo(static_cast<double>(p.prevClose) * (1 - limit), p.tick);
        } else {
            p.limitDown = p.tick;
            p.limitUp = std::numeric_limits<int64_t>::max() / 4;
        }
        // Prices stay a tick inside the limits so that both sides of the
        // book always have a price.
        const double low = static_cast<double>(p.limitDown + p.tick);
        const double high = static_cast<double>(p.limitUp - p.tick);

        const int n = p.plan.LabelCount();
        const double drift = (rng.Uniform() * 2 - 1) * 0.03 / n;
        double x = static_cast<double>(p.prevClose) * (1 + 0.008 * rng.Normal());
        const double turnover = 0.002 + 0.03 * rng.Uniform();
        const double daily = static_cast<double>(s.floatShares) * 10000.0 * turnover;

        std::vector<double> weights(n);
        double total = 0;
        for (int i = 0; i < n; ++i) {
            // Busy at the open and towards the close, quieter at midday.
            weights[i] = (1 + 30.0 / (i + 20) + 20.0 / (n - i + 20)) * (0.5 + rng.Uniform());
            total += weights[i];
        }
        p.price.resize(n);
        p.high.resize(n);
        p.low.resize(n);
        p.volume.resize(n);
        p.amount.resize(n);
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                x *= 1 + drift + sigma * rng.Normal();
            x = std::clamp(x, low, high);
            const int64_t price =
                std::clamp(RoundTo(x, p.tick), p.limitDown + p.tick, p.limitUp - p.tick);
            const int64_t lots =
                std::max<int64_t>(1, std::llround(daily * weights[i] / total / 100));
            p.price[i] = price;
            p.high[i] = i ? std::max(p.high[i - 1], price) : price;
            p.low[i] = i ? std::min(p.low[i - 1], price) : price;
            p.volume[i] = (i ? p.volume[i - 1] : 0) + lots * 100;
            p.amount[i] = (i ? p.amount[i - 1] : 0) +
                          static_cast<double>(lots * 100) * static_cast<double>(price) / 1000.0;
        }
        paths_.push_back(std::move(p));
    }
}

const TPriceModel::TPath& TPriceModel::PathOf(int index) const {
    if (index < 0 || index >= static_cast<int>(paths_.size()))
        throw std::out_of_range("no such simulated security");
    return paths_[index];
}

const TSessionPlan& TPriceModel::Plan(int index) const {
    return PathOf(index).plan;
}
int64_t TPriceModel::Tick(int index) const {
    return PathOf(index).tick;
}
int TPriceModel::Decimals(int index) const {
    return PathOf(index).decimals;
}

TQuoteSnapshot TPriceModel::Quote(int index, int second) const {
    const TPath& p = PathOf(index);
    TQuoteSnapshot q;
    q.prevClose = p.prevClose;
    q.quoteSecond = second;
    const int n = p.plan.LabelCount();
    if (p.suspended || second < p.plan.open1 * 60 - kAuctionLead)
        return q;

    // Stamp: the last moment of trading during the lunch break and after the close.
    if (second >= p.plan.close1 * 60 && second < p.plan.open2 * 60)
        q.quoteSecond = p.plan.close1 * 60;
    else if (second >= p.plan.close2 * 60)
        q.quoteSecond = p.plan.close2 * 60;

    const double x = std::max(0.0, p.plan.Position(second));
    const int i = std::min(n - 1, static_cast<int>(x));
    const double f = x - i;
    q.traded = true;
    q.open = p.price[0];
    q.price = p.price[i];
    q.volume = p.volume[i];
    q.amount = p.amount[i];
    if (i + 1 < n && f > 0) {
        const double step = static_cast<double>(p.price[i + 1] - p.price[i]) * f;
        q.price = p.price[i] + std::llround(step / static_cast<double>(p.tick)) * p.tick;
        const int64_t lots = (p.volume[i + 1] - p.volume[i]) / 100;
        const int64_t part = static_cast<int64_t>(static_cast<double>(lots) * f) * 100;
        q.volume += part;
        q.amount += static_cast<double>(part) * static_cast<double>(q.price) / 1000.0;
    }
    q.high = std::max(p.high[i], q.price);
    q.low = std::min(p.low[i], q.price);
    if (p.index)
        return q;

    // The book: the last trade hit either the bid or the ask, which side
    // changing every few seconds; deeper levels one tick apart, none
    // beyond the daily limits.
    TRng book(p.key ^ Mix(static_cast<uint64_t>(second / 3)));
    const int64_t bid1 = (book.Next() & 1) ? q.price - p.tick : q.price;
    for (int k = 0; k < 5; ++k) {
        const int64_t bid = bid1 - k * p.tick;
        const int64_t ask = bid1 + (k + 1) * p.tick;
        if (bid >= p.limitDown) {
            q.bidPrice[k] = bid;
            q.bidVolume[k] = static_cast<int64_t>(1 + book.Next() % 600) * 100;
        }
        if (ask <= p.limitUp) {
            q.askPrice[k] = ask;
            q.askVolume[k] = static_cast<int64_t>(1 + book.Next() % 600) * 100;
        }
    }
    return q;
}

std::vector<TMinuteBar> TPriceModel::Minutes(int index, int second) const {
    const TPath& p = PathOf(index);
    std::vector<TMinuteBar> bars;
    const double x = p.plan.Position(second);
    if (p.suspended || x < 0)
        return bars;
    const int last = std::min(p.plan.LabelCount() - 1, static_cast<int>(x));
    bars.reserve(last + 1);
    for (int i = 0; i <= last; ++i)
        bars.push_back({p.plan.LabelMinute(i), p.price[i], p.volume[i], p.amount[i]});
    return bars;
}

std::vector<TCandle> TPriceModel::History(int index, int count, int periodDays) const {
    const TPath& p = PathOf(index);
    TRng rng(p.key ^ Mix(0x484953ull + static_cast<uint64_t>(periodDays)));
    const double sigma = (p.index ? 0.008 : 0.02) * std::sqrt(static_cast<double>(periodDays));
    const double dayVolume = static_cast<double>(p.volume.back());
    std::vector<TCandle> candles(std::max(0, count));
    // Walk back from the previous close, so that the newest candle ends
    // where today starts.
    double close = static_cast<double>(p.prevClose);
    for (int k = count - 1; k >= 0; --k) {
        const double open = close / (1 + 0.6 * sigma * rng.Normal());
        TCandle& c = candles[k];
        c.close = RoundTo(close, p.tick);
        c.open = RoundTo(open, p.tick);
        c.high = RoundTo(std::max(open, close) * (1 + std::abs(rng.Normal()) * sigma / 3), p.tick);
        c.low = RoundTo(std::min(open, close) * (1 - std::abs(rng.Normal()) * sigma / 3), p.tick);
        c.high = std::max({c.high, c.open, c.close});
        c.low = std::min({c.low, c.open, c.close});
        c.volume = std::llround(dayVolume * periodDays * (0.5 + rng.Uniform()) / 100) * 100;
        close = open / (1 + 0.4 * sigma * rng.Normal());
    }
    return candles;
}

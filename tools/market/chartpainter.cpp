#include "tools/market/chartpainter.h"

#include "tools/market/pricemodel.h"
#include "tools/market/security.h"
#include "tools/market/textformat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

enum TInk : uint8_t { White, Black, Grid, Up, Down, Blue, Orange, Ink, Purple, Panel, Grey };

std::vector<TIndexedImage::TColor> ChartPalette() {
    return {{255, 255, 255}, {0, 0, 0},       {214, 214, 214}, {224, 0, 0},
            {0, 150, 0},     {0, 64, 200},    {230, 130, 0},   {60, 60, 60},
            {150, 0, 150},   {246, 248, 255}, {128, 128, 128}};
}

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
using TSeries = std::vector<double>;

// A plot area with its value range; x runs over `slotCount` equal slotCount.
struct TPanel {
    int left, top, width, height;
    double low, high;
    int slotCount;

    int X(int slot) const { return left + static_cast<int>((slot + 0.5) * width / slotCount); }
    int Y(double value) const {
        const double span = high > low ? high - low : 1;
        return top + height - 1 -
               static_cast<int>(std::lround((value - low) / span * (height - 1)));
    }
    int SlotWidth() const { return std::max(1, width / slotCount); }
};

void Frame(TIndexedImage& img, const TPanel& p, int decimalsForLabels) {
    img.FillRect(p.left, p.top, p.width, p.height, Panel);
    for (int k = 1; k < 4; ++k)
        img.DashedHLine(p.left, p.left + p.width - 1, p.top + p.height * k / 4, Grid);
    img.Rect(p.left - 1, p.top - 1, p.width + 2, p.height + 2, Grey);
    if (decimalsForLabels >= 0 && p.high > p.low) {
        const auto label = [&](double v, int y) {
            const std::string t = FixedText(v, decimalsForLabels);
            img.Text(std::max(1, p.left - 4 - TIndexedImage::TextWidth(t)), y, t, Ink);
        };
        label(p.high, p.top);
        label((p.high + p.low) / 2, p.top + p.height / 2 - 3);
        label(p.low, p.top + p.height - 7);
    }
}

void Polyline(TIndexedImage& img, const TPanel& p, const TSeries& values, uint8_t ink) {
    bool have = false;
    int px = 0, py = 0;
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        if (std::isnan(values[i])) {
            have = false;
            continue;
        }
        const int x = p.X(i), y = p.Y(values[i]);
        if (have)
            img.Line(px, py, x, y, ink);
        else
            img.Set(x, y, ink);
        px = x;
        py = y;
        have = true;
    }
}

void Range(const TSeries& values, double& low, double& high) {
    for (double v : values) {
        if (!std::isnan(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
}

TSeries MovingAverage(const TSeries& v, int n) {
    TSeries out(v.size(), kNone);
    double sum = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        sum += v[i];
        if (i >= static_cast<size_t>(n))
            sum -= v[i - n];
        if (i + 1 >= static_cast<size_t>(n))
            out[i] = sum / n;
    }
    return out;
}

TSeries Ema(const TSeries& v, int n) {
    TSeries out(v.size(), kNone);
    double e = 0;
    bool started = false;
    for (size_t i = 0; i < v.size(); ++i) {
        if (std::isnan(v[i]))
            continue;
        e = started ? (2 * v[i] + (n - 1) * e) / (n + 1) : v[i];
        started = true;
        out[i] = e;
    }
    return out;
}

TSeries Minus(const TSeries& a, const TSeries& b) {
    TSeries out(a.size(), kNone);
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = a[i] - b[i];  // NaN stays NaN
    return out;
}

double Milli(int64_t v) {
    return static_cast<double>(v) / 1000.0;
}

void Candles(TIndexedImage& img, const TPanel& p, const std::vector<TCandle>& candles) {
    const int half = std::max(0, p.SlotWidth() / 2 - 1);
    for (int i = 0; i < static_cast<int>(candles.size()); ++i) {
        const TCandle& c = candles[i];
        const uint8_t ink = c.close >= c.open ? Up : Down;
        const int x = p.X(i);
        img.Line(x, p.Y(Milli(c.high)), x, p.Y(Milli(c.low)), ink);
        const int y0 = p.Y(Milli(std::max(c.open, c.close)));
        const int y1 = p.Y(Milli(std::min(c.open, c.close)));
        if (c.close >= c.open)
            img.Rect(x - half, y0, 2 * half + 1, std::max(1, y1 - y0 + 1), ink);
        else
            img.FillRect(x - half, y0, 2 * half + 1, std::max(1, y1 - y0 + 1), ink);
    }
}

void VolumeBars(TIndexedImage& img, const TPanel& p, const std::vector<TCandle>& candles) {
    const int half = std::max(0, p.SlotWidth() / 2 - 1);
    for (int i = 0; i < static_cast<int>(candles.size()); ++i) {
        const TCandle& c = candles[i];
        const int x = p.X(i);
        img.FillRect(x - half, p.Y(static_cast<double>(c.volume)), 2 * half + 1,
                     p.top + p.height - p.Y(static_cast<double>(c.volume)),
                     c.close >= c.open ? Up : Down);
    }
}

// Candles of `period` minutes from the day's minute marks.
std::vector<TCandle> MinuteCandles(const std::vector<TMinuteBar>& bars, int period) {
    std::vector<TCandle> out;
    int64_t lastVolume = 0;
    int64_t lastPrice = bars.empty() ? 0 : bars.front().price;
    for (size_t i = 0; i < bars.size(); ++i) {
        if (i % period == 0 || out.empty()) {
            out.push_back({lastPrice, lastPrice, lastPrice, lastPrice, 0});
        }
        TCandle& c = out.back();
        c.high = std::max(c.high, bars[i].price);
        c.low = std::min(c.low, bars[i].price);
        c.close = bars[i].price;
        c.volume += bars[i].volume - lastVolume;
        lastVolume = bars[i].volume;
        lastPrice = bars[i].price;
    }
    return out;
}

std::string KindCaption(std::string_view kind) {
    if (kind == "wr")
        return "W%R";
    if (kind == "min")
        return "INTRADAY";
    if (kind.rfind("mink", 0) == 0)
        return std::string(kind.substr(4)) + " MIN K";
    return std::string(kind);
}

// The indicator panel: one or more lines over the closes of the candles.
std::vector<std::pair<TSeries, uint8_t>> Indicator(std::string_view kind,
                                                   const std::vector<TCandle>& c) {
    const size_t n = c.size();
    TSeries close(n), high(n), low(n), volume(n);
    for (size_t i = 0; i < n; ++i) {
        close[i] = Milli(c[i].close);
        high[i] = Milli(c[i].high);
        low[i] = Milli(c[i].low);
        volume[i] = static_cast<double>(c[i].volume);
    }
    const auto window = [&](size_t i, int len, const TSeries& v, bool wantMax) {
        double r = v[i];
        for (size_t k = i + 1 - std::min<size_t>(i + 1, len); k <= i; ++k)
            r = wantMax ? std::max(r, v[k]) : std::min(r, v[k]);
        return r;
    };
    if (kind == "macd") {
        const TSeries dif = Minus(Ema(close, 12), Ema(close, 26));
        return {{dif, Blue}, {Ema(dif, 9), Orange}};
    }
    if (kind == "kdj") {
        TSeries k(n), d(n), j(n);
        double kv = 50, dv = 50;
        for (size_t i = 0; i < n; ++i) {
            const double hi = window(i, 9, high, true), lo = window(i, 9, low, false);
            const double rsv = hi > lo ? (close[i] - lo) / (hi - lo) * 100 : 50;
            kv = (2 * kv + rsv) / 3;
            dv = (2 * dv + kv) / 3;
            k[i] = kv;
            d[i] = dv;
            j[i] = 3 * kv - 2 * dv;
        }
        return {{k, Blue}, {d, Orange}, {j, Purple}};
    }
    if (kind == "rsi") {
        const auto rsi = [&](int len) {
            TSeries out(n, kNone);
            for (size_t i = len; i < n; ++i) {
                double gain = 0, loss = 0;
                for (size_t k = i + 1 - len; k <= i; ++k) {
                    const double d = close[k] - close[k - 1];
                    (d > 0 ? gain : loss) += std::abs(d);
                }
                out[i] = gain + loss > 0 ? gain / (gain + loss) * 100 : 50;
            }
            return out;
        };
        return {{rsi(6), Blue}, {rsi(12), Orange}};
    }
    if (kind == "wr") {
        TSeries out(n);
        for (size_t i = 0; i < n; ++i) {
            const double hi = window(i, 10, high, true), lo = window(i, 10, low, false);
            out[i] = hi > lo ? (hi - close[i]) / (hi - lo) * 100 : 50;
        }
        return {{out, Blue}};
    }
    if (kind == "obv") {
        TSeries out(n);
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            if (i && close[i] != close[i - 1])
                sum += close[i] > close[i - 1] ? volume[i] : -volume[i];
            out[i] = sum;
        }
        return {{out, Blue}};
    }
    if (kind == "psy") {
        TSeries out(n, kNone);
        for (size_t i = 12; i < n; ++i) {
            int ups = 0;
            for (size_t k = i - 11; k <= i; ++k)
                ups += close[k] > close[k - 1];
            out[i] = ups * 100.0 / 12;
        }
        return {{out, Blue}, {MovingAverage(out, 6), Orange}};
    }
    if (kind == "vr" || kind == "emv" || kind == "wvad") {
        const TSeries ma = MovingAverage(volume, 5);
        return {{Minus(volume, ma), Blue}, {ma, Orange}};
    }
    // Oscillators of the distance from a moving average; the period tells
    // them apart (BIAS 6, ROC 12, CCI 14, DMA 10/50, TRIX 12, ...).
    int len = 6;
    for (char ch : kind)
        len += static_cast<unsigned char>(ch) % 7;
    const TSeries ma = MovingAverage(close, len);
    TSeries osc(n, kNone);
    for (size_t i = 0; i < n; ++i) {
        if (!std::isnan(ma[i]) && ma[i] != 0)
            osc[i] = (close[i] - ma[i]) / ma[i] * 100;
    }
    return {{osc, Blue}, {MovingAverage(osc, 6), Orange}};
}

}  // namespace

const std::vector<std::string>& ChartKinds() {
    static const std::vector<std::string> kinds = {
        "min",   "mink5", "mink15", "mink30", "daily", "weekly", "monthly", "macd", "trix", "dmi",
        "expma", "brar",  "cr",     "vr",     "psy",   "obv",    "asi",     "emv",  "wvad", "rsi",
        "wr",    "kdj",   "roc",    "mike",   "dma",   "boll",   "bias",    "cci"};
    return kinds;
}

bool IsChartKind(std::string_view kind) {
    const auto& kinds = ChartKinds();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

TIndexedImage DrawChart(const TPriceModel& model, int index, const TSecurity& security,
                        std::string_view kind, const TSimTime& now) {
    TIndexedImage img(kChartWidth, kChartHeight, ChartPalette(), White);
    const int d = model.Decimals(index);
    const std::string title = security.code + "  " + KindCaption(kind);
    img.Text(8, 5, title, Black);
    const std::string stamp = now.DateText('-') + " " + now.TimeText().substr(0, 5);
    img.Text(kChartWidth - 8 - TIndexedImage::TextWidth(stamp), 5, stamp, Ink);
    img.Line(0, 16, kChartWidth - 1, 16, Grid);

    const int left = 58, width = kChartWidth - left - 8;
    const TQuoteSnapshot quote = model.Quote(index, now.second);

    if (kind == "min") {
        const std::vector<TMinuteBar> bars = model.Minutes(index, now.second);
        const int slotCount = model.Plan(index).LabelCount();
        const double prev = Milli(quote.prevClose);
        double low = prev, high = prev;
        TSeries price(bars.size()), average(bars.size());
        for (size_t i = 0; i < bars.size(); ++i) {
            price[i] = Milli(bars[i].price);
            average[i] =
                bars[i].volume ? bars[i].amount / static_cast<double>(bars[i].volume) : price[i];
        }
        Range(price, low, high);
        const double swing = std::max({high - prev, prev - low, prev * 0.01});
        const TPanel top{left, 24, width, 180, prev - swing, prev + swing, slotCount};
        Frame(img, top, d);
        img.DashedHLine(top.left, top.left + top.width - 1, top.Y(prev), Grey);
        Polyline(img, top, average, Orange);
        Polyline(img, top, price, Blue);
        TSeries minuteVolume(bars.size());
        double most = 1;
        for (size_t i = 0; i < bars.size(); ++i) {
            minuteVolume[i] = static_cast<double>(bars[i].volume - (i ? bars[i - 1].volume : 0));
            most = std::max(most, minuteVolume[i]);
        }
        const TPanel bottom{left, 216, width, 76, 0, most, slotCount};
        Frame(img, bottom, -1);
        for (size_t i = 0; i < bars.size(); ++i) {
            const bool up = i == 0 || bars[i].price >= bars[i - 1].price;
            img.Line(bottom.X(static_cast<int>(i)), bottom.Y(minuteVolume[i]),
                     bottom.X(static_cast<int>(i)), bottom.top + bottom.height - 1, up ? Up : Down);
        }
        if (bars.empty())
            img.Text(left + width / 2 - 21, 24 + 86, "NO DATA", Grey);
        return img;
    }

    std::vector<TCandle> candles;
    const bool minuteKind = kind.rfind("mink", 0) == 0;
    if (minuteKind) {
        const int period = kind == "mink5" ? 5 : kind == "mink15" ? 15 : 30;
        candles = MinuteCandles(model.Minutes(index, now.second), period);
    } else {
        const int period = kind == "weekly" ? 5 : kind == "monthly" ? 21 : 1;
        const bool indicator = period == 1 && kind != "daily";
        candles = model.History(index, indicator ? 100 : 60, period);
        if (period == 1 && quote.traded)
            candles.push_back({quote.open, quote.high, quote.low, quote.price, quote.volume});
    }

    std::vector<std::pair<TSeries, uint8_t>> lines;
    const bool indicator = !minuteKind && kind != "daily" && kind != "weekly" && kind != "monthly";
    if (indicator)
        lines = Indicator(kind, candles);
    // Show at most the newest 60 candles.
    const size_t first = candles.size() > 60 ? candles.size() - 60 : 0;
    std::vector<TCandle> shown(candles.begin() + static_cast<long>(first), candles.end());
    for (auto& line : lines)
        line.first.erase(line.first.begin(), line.first.begin() + static_cast<long>(first));

    double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
    for (const TCandle& c : shown) {
        low = std::min(low, Milli(c.low));
        high = std::max(high, Milli(c.high));
    }
    const int slotCount = std::max<int>(minuteKind ? 48 : 60, static_cast<int>(shown.size()));
    if (shown.empty()) {
        low = high = Milli(quote.prevClose);
    }
    const double pad = std::max((high - low) * 0.05, 0.001);
    const TPanel top{left, 24, width, 180, low - pad, high + pad, slotCount};
    Frame(img, top, d);
    Candles(img, top, shown);
    TSeries closes(shown.size());
    for (size_t i = 0; i < shown.size(); ++i)
        closes[i] = Milli(shown[i].close);
    Polyline(img, top, MovingAverage(closes, 5), Blue);
    Polyline(img, top, MovingAverage(closes, 10), Orange);
    if (shown.empty())
        img.Text(left + width / 2 - 21, 24 + 86, "NO DATA", Grey);

    if (indicator) {
        double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
        for (const auto& line : lines)
            Range(line.first, lo, hi);
        if (lo > hi)
            lo = hi = 0;
        const TPanel bottom{left, 216, width, 76, lo, hi > lo ? hi : lo + 1, slotCount};
        Frame(img, bottom, 2);
        for (const auto& [series, ink] : lines)
            Polyline(img, bottom, series, ink);
        img.Text(left + 4, 218, KindCaption(kind), Ink);
    } else {
        double most = 1;
        for (const TCandle& c : shown)
            most = std::max(most, static_cast<double>(c.volume));
        const TPanel bottom{left, 216, width, 76, 0, most, slotCount};
        Frame(img, bottom, -1);
        VolumeBars(img, bottom, shown);
        img.Text(left + 4, 218, "VOL", Ink);
    }
    return img;
}

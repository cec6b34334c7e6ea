#include "tools/market/replybuilder.h"

#include "tools/market/catalogue.h"
#include "tools/market/pricemodel.h"
#include "tools/market/textformat.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>

namespace {

uint64_t SmallHash(std::string_view text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string Hhmm(int minute) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02d%02d", minute / 60, minute % 60);
    return buf;
}

// Change in percent of the previous close, 0 when there is none.
double ChangePercent(const TQuoteSnapshot& q) {
    if (!q.traded || q.prevClose == 0)
        return 0;
    return static_cast<double>(q.price - q.prevClose) * 100.0 / static_cast<double>(q.prevClose);
}

struct TRankingList {
    const char* name;
    std::function<bool(const TSecurity&)> member;
    enum class TKey { Up, Down, Volume, Amount } key;
    enum class TShow { Percent, Lots, TenThousands, Change } show;
};

bool IsAShareOf(const TSecurity& s, const char* market) {
    return (s.kind == TSecurityClass::AShare || s.kind == TSecurityClass::ChiNext) &&
           s.code.rfind(market, 0) == 0;
}

const std::vector<TRankingList>& RankingLists() {
    using K = TRankingList::TKey;
    using S = TRankingList::TShow;
    const auto sh = [](const TSecurity& s) { return IsAShareOf(s, "sh"); };
    const auto sz = [](const TSecurity& s) { return IsAShareOf(s, "sz"); };
    const auto warrant = [](const TSecurity& s) { return s.kind == TSecurityClass::Warrant; };
    const auto b = [](const TSecurity& s) { return s.kind == TSecurityClass::BShare; };
    const auto fund = [](const TSecurity& s) { return s.kind == TSecurityClass::Fund; };
    static const std::vector<TRankingList> lists = {
        {"stock_sh_up_d_10", sh, K::Up, S::Percent},
        {"stock_sh_down_d_10", sh, K::Down, S::Percent},
        {"stock_sz_up_d_10", sz, K::Up, S::Percent},
        {"stock_sz_down_d_10", sz, K::Down, S::Percent},
        {"stock_sh_volume_d_10", sh, K::Volume, S::Lots},
        {"stock_sh_amount_d_10", sh, K::Amount, S::TenThousands},
        {"stock_sz_volume_d_10", sz, K::Volume, S::Lots},
        {"stock_sz_amount_d_10", sz, K::Amount, S::TenThousands},
        {"warrant_up_d_10", warrant, K::Up, S::Change},
        {"warrant_down_d_10", warrant, K::Down, S::Change},
        {"stock_b_up_d_10", b, K::Up, S::Percent},
        {"stock_b_down_d_10", b, K::Down, S::Percent},
        {"fund_up_d_10", fund, K::Up, S::Percent},
        {"fund_down_d_10", fund, K::Down, S::Percent},
    };
    return lists;
}

}  // namespace

TReplyBuilder::TReplyBuilder(const TMarketCatalogue& catalogue, const TPriceModel& model)
    : catalogue_(catalogue), model_(model) {
    const auto& all = catalogue_.All();
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        if (!all[i].IsIndex())
            byShortCode_.emplace(all[i].ShortCode(), i);
    }
}

bool TQuoteFaults::Lists(std::string_view codes, std::string_view code) {
    for (std::string_view listed : SplitText(codes, ','))
        if (listed == code)
            return true;
    return false;
}

TSimTime TQuoteFaults::QuoteTime(const TSimTime& now, bool hongKong) const {
    TSimTime at = now;
    if (frozenSecond >= 0)
        at.second = frozenSecond;
    if (hongKong)
        at.second = std::max(0, at.second - hongKongLagSeconds);
    return at;
}

TQuoteSnapshot TReplyBuilder::QuoteOf(int index, const TSimTime& now, bool zeroed) const {
    TQuoteSnapshot q = model_.Quote(index, now.second);
    if (zeroed) {
        const int second = q.quoteSecond;
        q = TQuoteSnapshot{};
        q.quoteSecond = second;
    }
    return q;
}

std::string TReplyBuilder::MainlandValues(int index, const TSimTime& now, bool zeroed) const {
    const TSecurity& s = catalogue_.All()[index];
    const TQuoteSnapshot q = QuoteOf(index, now, zeroed);
    const int d = model_.Decimals(index);
    const auto price = [d](int64_t v) { return MilliText(v, d); };
    std::string v = s.name;
    const auto add = [&v](const std::string& field) {
        v += ',';
        v += field;
    };
    if (s.IsIndex() && !q.traded) {
        // An index before the open stands at the previous close.
        for (int k = 0; k < 5; ++k)
            add(price(q.prevClose));
        add(price(0));
        add(price(0));
        add("0");
        add("0.000");
    } else {
        add(price(q.open));
        add(price(q.prevClose));
        add(price(q.price));
        add(price(q.high));
        add(price(q.low));
        add(price(q.bidPrice[0]));
        add(price(q.askPrice[0]));
        add(std::to_string(q.volume));
        add(FixedText(q.amount, 3));
    }
    for (int k = 0; k < 5; ++k) {
        add(std::to_string(q.bidVolume[k]));
        add(price(q.bidPrice[k]));
    }
    for (int k = 0; k < 5; ++k) {
        add(std::to_string(q.askVolume[k]));
        add(price(q.askPrice[k]));
    }
    add(now.DateText('-'));
    add(TSimTime{now.date, q.quoteSecond}.TimeText());
    add(s.suspended ? "03" : "00");
    return v;
}

std::string TReplyBuilder::HongKongValues(int index, const TSimTime& now, bool zeroed) const {
    const TSecurity& s = catalogue_.All()[index];
    TQuoteSnapshot q = QuoteOf(index, now, zeroed);
    if (s.IsIndex() && !q.traded)
        q.open = q.high = q.low = q.price = q.prevClose;
    const auto price = [](int64_t v) { return MilliText(v, 3); };
    const bool traded = q.traded || s.IsIndex();
    const int64_t change = traded ? q.price - q.prevClose : 0;
    const uint64_t h = SmallHash(s.code);
    const double prev = static_cast<double>(q.prevClose);
    std::string v = s.english;
    const auto add = [&v](const std::string& field) {
        v += ',';
        v += field;
    };
    add(s.name);
    add(price(q.open));
    add(price(q.prevClose));
    add(price(q.high));
    add(price(q.low));
    add(price(q.price));
    add(price(change));
    add(FixedText(traded && q.prevClose ? static_cast<double>(change) * 100.0 / prev : 0.0, 3));
    add(price(q.bidPrice[0]));
    add(price(q.askPrice[0]));
    add(FixedText(q.amount, 3));
    add(std::to_string(s.IsIndex() ? 0 : q.volume));
    add(s.IsIndex() ? "0.000" : FixedText(5 + static_cast<double>(h % 2500) / 100.0, 3));  // P/E
    add(price(static_cast<int64_t>(prev * (1.15 + static_cast<double>(h % 40) / 100.0))));
    add(price(static_cast<int64_t>(prev * (0.65 + static_cast<double>(h / 40 % 25) / 100.0))));
    add(now.DateText('/'));
    const std::string time = TSimTime{now.date, q.quoteSecond}.TimeText();
    add(time.substr(0, 5));
    add(time);
    return v;
}

// The second service's layout (fields separated by "~"): market, name,
// code, price, previous close, open, volume, outer and inner volume, five
// bids and five asks as price/volume pairs, an empty field, the time,
// change, change percent, high, low, "price/volume/amount", volume, amount
// in 10,000, turnover, then valuation figures, the limits and (stocks
// only) float and total shares. Volumes in lots of 100, but in shares for
// STAR (688/689) and Hong Kong codes. A security not yet traded stands at
// its previous close with open and volume 0.
std::string TReplyBuilder::TencentValues(int index, const TSimTime& now, bool zeroed) const {
    const TSecurity& s = catalogue_.All()[index];
    TQuoteSnapshot q = QuoteOf(index, now, zeroed);
    const bool hk = s.IsHongKong();
    const int d = hk ? 3 : model_.Decimals(index);
    const auto price = [d](int64_t v) { return MilliText(v, d); };
    const bool star = s.code.rfind("sh688", 0) == 0 || s.code.rfind("sh689", 0) == 0;
    const int64_t unit = hk || star ? 1 : 100;
    // Lots rounded as a display of shares x 0.01 rounds them.
    const auto volume = [unit](int64_t shares) {
        return std::to_string((shares + unit / 2) / unit);
    };
    if (!q.traded) {
        if (s.IsIndex())
            q.open = q.high = q.low = q.prevClose;
        q.price = q.prevClose;
    }
    const int64_t change = q.traded || s.IsIndex() ? q.price - q.prevClose : 0;
    const double pct =
        q.prevClose ? static_cast<double>(change) * 100.0 / static_cast<double>(q.prevClose) : 0.0;
    std::string v = hk ? "100" : s.IsShanghai() ? "1" : "51";
    const auto add = [&v](const std::string& field) {
        v += '~';
        v += field;
    };
    add(s.name);
    add(s.ShortCode());
    add(price(q.price));
    add(price(q.prevClose));
    add(price(q.open));
    add(volume(q.volume));
    add(volume(q.volume / 2));
    add(volume(q.volume - q.volume / 2));
    for (int k = 0; k < 5; ++k) {
        add(price(q.bidPrice[k]));
        add(volume(q.bidVolume[k]));
    }
    for (int k = 0; k < 5; ++k) {
        add(price(q.askPrice[k]));
        add(volume(q.askVolume[k]));
    }
    add("");
    const std::string time = TSimTime{now.date, q.quoteSecond}.TimeText();
    if (hk) {
        add(now.DateText('/') + ' ' + time);
    } else {
        std::string stamp = now.DateText('-') + time;
        stamp.erase(std::remove(stamp.begin(), stamp.end(), '-'), stamp.end());
        stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
        add(stamp);
    }
    add(price(change));
    add(FixedText(pct, 2));
    add(price(q.high));
    add(price(q.low));
    add(price(q.price) + '/' + volume(q.volume) + '/' + FixedText(q.amount, 0));
    add(volume(q.volume));
    add(FixedText(q.amount / 10000.0, 0));
    const double floatShares = static_cast<double>(s.floatShares) * 10000.0;
    add(s.IsIndex() || floatShares <= 0
            ? std::string()
            : FixedText(static_cast<double>(q.volume) * 100.0 / floatShares, 2));
    add(s.IsIndex() ? "" : "15.20");  // P/E
    add("");
    add(price(q.high));
    add(price(q.low));
    add(FixedText(
        q.prevClose ? static_cast<double>(q.high - q.low) * 100.0 / static_cast<double>(q.prevClose)
                    : 0.0,
        2));
    const double value = floatShares * static_cast<double>(q.price) / 1000.0 / 1e8;
    add(s.IsIndex() ? "" : FixedText(value, 2));
    add(s.IsIndex() ? "" : FixedText(value * 1.25, 2));
    add(s.IsIndex() ? "" : "1.20");  // P/B
    const double limit = s.st ? 0.05 : s.kind == TSecurityClass::ChiNext || star ? 0.2 : 0.1;
    const auto limitPrice = [&](double factor) {
        return price(static_cast<int64_t>(static_cast<double>(q.prevClose) * factor / 10.0 + 0.5) *
                     10);
    };
    add(hk || s.IsIndex() ? "" : limitPrice(1 + limit));
    add(hk || s.IsIndex() ? "" : limitPrice(1 - limit));
    // Indices and funds end here.
    if (s.IsIndex() || s.kind == TSecurityClass::Fund)
        return v;
    for (int k = 49; k < 72; ++k)
        add(k == 49 ? "0.00" : "");
    add(std::to_string(s.floatShares * 10000));
    add(std::to_string(s.floatShares * 12500));
    return v;
}

std::string TReplyBuilder::TencentList(std::string_view codes, const TSimTime& now,
                                       const TQuoteFaults& faults) const {
    std::string reply;
    std::vector<size_t> starts;
    for (std::string_view code : SplitText(codes, ',')) {
        if (!IsPlainCode(code))
            continue;
        std::string_view plain = code;
        if (plain.substr(0, 2) == "r_")
            plain.remove_prefix(2);
        const int i = catalogue_.IndexOf(plain);
        starts.push_back(reply.size());
        if (i < 0 || TQuoteFaults::Lists(faults.absent, plain)) {
            reply += kTencentNoMatch;
            continue;
        }
        reply += "v_";
        reply += code;
        reply += "=\"";
        reply += TencentValues(i, faults.QuoteTime(now, catalogue_.All()[i].IsHongKong()),
                               TQuoteFaults::Lists(faults.zeroed, plain));
        reply += "\";\n";
    }
    if (faults.malformed && !starts.empty()) {
        // Cut the middle statement inside its values: no closing quote, no
        // semicolon.
        const size_t at = starts[starts.size() / 2];
        const size_t end = reply.find('\n', at);
        const size_t quote = reply.find('"', at);
        if (quote < end) {
            const size_t keep = quote + 1 + (end - quote) / 3;
            reply.erase(keep, end - keep);
        }
    }
    return reply;
}

std::string TReplyBuilder::UpDownCounts(const TSecurity& index, const TSimTime& now) const {
    int rising = 0, falling = 0, unchanged = 0;
    const auto& all = catalogue_.All();
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        if (!catalogue_.IsMemberOf(all[i], index))
            continue;
        const TQuoteSnapshot q = model_.Quote(i, now.second);
        if (q.traded && q.price > q.prevClose)
            ++rising;
        else if (q.traded && q.price < q.prevClose)
            ++falling;
        else
            ++unchanged;
    }
    return std::to_string(rising) + ',' + std::to_string(falling) + ',' + std::to_string(unchanged);
}

std::string TReplyBuilder::Statement(std::string_view code, const TSimTime& now,
                                     const TQuoteFaults& faults) const {
    std::string values;
    constexpr std::string_view kCounts = "_zdp";
    if (code.size() > kCounts.size() && code.substr(code.size() - kCounts.size()) == kCounts) {
        const TSecurity* index = catalogue_.Find(code.substr(0, code.size() - kCounts.size()));
        if (index && index->kind == TSecurityClass::Index)
            values = UpDownCounts(*index, faults.QuoteTime(now, false));
    } else if (const int i = catalogue_.IndexOf(code);
               i >= 0 && !TQuoteFaults::Lists(faults.absent, code)) {
        const bool zeroed = TQuoteFaults::Lists(faults.zeroed, code);
        const bool hongKong = catalogue_.All()[i].IsHongKong();
        const TSimTime at = faults.QuoteTime(now, hongKong);
        values = hongKong ? HongKongValues(i, at, zeroed) : MainlandValues(i, at, zeroed);
    }
    std::string line = "var hq_str_";
    line += code;
    line += "=\"";
    line += values;
    line += "\";\n";
    return line;
}

std::string TReplyBuilder::QuoteList(std::string_view codes, const TSimTime& now,
                                     const TQuoteFaults& faults) const {
    std::vector<std::string> statements;
    for (std::string_view code : SplitText(codes, ',')) {
        if (IsPlainCode(code))
            statements.push_back(Statement(code, now, faults));
    }
    if (faults.malformed && !statements.empty()) {
        // Cut the middle statement inside its values: no closing quote, no
        // semicolon.
        std::string& s = statements[statements.size() / 2];
        const size_t quote = s.find('"');
        s = s.substr(0, std::min(s.size() - 3, quote + 1 + (s.size() - quote) / 3)) + "\n";
    }
    size_t size = 0;
    for (const std::string& s : statements)
        size += s.size();
    std::string reply;
    reply.reserve(size);
    for (const std::string& s : statements)
        reply += s;
    return reply;
}

namespace {

// The list service's market filters, as the client spells them.
bool InListMarket(const TSecurity& s, std::string_view market, bool& known) {
    known = true;
    if (market == "m:1 t:2,m:1 t:23")
        return IsAShareOf(s, "sh");
    if (market == "m:0 t:6,m:0 t:80")
        return IsAShareOf(s, "sz");
    if (market == "m:0 t:7,m:1 t:3")
        return s.kind == TSecurityClass::BShare;
    if (market == "m:1 t:23")
        return s.code.rfind("sh688", 0) == 0 || s.code.rfind("sh689", 0) == 0;
    if (market == "b:MK0021,b:MK0022,b:MK0023,b:MK0024,b:MK0404,b:MK0405,b:MK0406,b:MK0407")
        return s.kind == TSecurityClass::Fund;
    known = false;
    return false;
}

std::string JsonText(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

}  // namespace

std::string TReplyBuilder::ListService(const TListAsk& ask, const TSimTime& now) const {
    static const std::string kRefused =
        "{\"rc\":102,\"rt\":4,\"svr\":1,\"lt\":1,\"full\":1,"
        "\"dlmkts\":\"\",\"data\":null}";
    const bool descending = ask.order == "1";
    int size = 0;
    const auto [end, ec] =
        std::from_chars(ask.size.data(), ask.size.data() + ask.size.size(), size);
    if (!ask.plain || (!descending && ask.order != "0") ||
        (ask.field != "f3" && ask.field != "f5" && ask.field != "f6") || ec != std::errc() ||
        end != ask.size.data() + ask.size.size() || size < 1 || size > 100)
        return kRefused;

    const auto& all = catalogue_.All();
    std::vector<int> members;
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        bool known = false;
        if (InListMarket(all[i], ask.market, known))
            members.push_back(i);
        if (!known)
            return kRefused;
    }
    std::vector<TQuoteSnapshot> quotes(all.size());
    for (int i : members)
        quotes[i] = model_.Quote(i, now.second);
    // Nothing traded (suspended, or before the open): every figure "-",
    // ranked after the others whichever the order.
    const auto key = [&](int i) -> double {
        const TQuoteSnapshot& q = quotes[i];
        if (ask.field == "f5")
            return static_cast<double>(q.volume);
        if (ask.field == "f6")
            return q.amount;
        return ChangePercent(q);
    };
    std::stable_sort(members.begin(), members.end(), [&](int a, int b) {
        if (quotes[a].traded != quotes[b].traded)
            return quotes[a].traded;
        return descending ? key(a) > key(b) : key(a) < key(b);
    });
    members.resize(std::min<size_t>(members.size(), static_cast<size_t>(size)));

    std::vector<std::string_view> asked = SplitText(ask.fields, ',');
    const auto wants = [&](std::string_view f) {
        return std::find(asked.begin(), asked.end(), f) != asked.end();
    };
    std::string reply =
        "{\"rc\":0,\"rt\":6,\"svr\":1,\"lt\":1,\"full\":1,\"dlmkts\":\"\","
        "\"data\":{\"total\":" +
        std::to_string(members.size()) + ",\"diff\":[";
    for (size_t r = 0; r < members.size() && !ask.noDiff; ++r) {
        const int i = members[r];
        const TSecurity& s = all[i];
        const TQuoteSnapshot& q = quotes[i];
        const bool middle = r == members.size() / 2;
        const bool none = !q.traded || (ask.dashes && middle);
        std::string row;
        const auto add = [&](const char* name, const std::string& value) {
            if (!wants(name))
                return;
            if (!row.empty())
                row += ',';
            row += std::string("\"") + name + "\":" + value;
        };
        const std::string dash = "\"-\"";
        add("f2", none ? dash : MilliText(q.price, model_.Decimals(i)));
        add("f3", none ? dash : FixedText(ChangePercent(q), 2));
        add("f5", none ? dash : std::to_string(q.volume / 100));  // lots
        add("f6", none ? dash : FixedText(q.amount, 1));          // yuan
        add("f12", JsonText(s.ShortCode()));
        add("f13", s.IsShanghai() ? "1" : "0");
        if (!(ask.malformed && middle))
            add("f14", JsonText(s.name));
        reply += (r ? ",{" : "{") + row + "}";
    }
    return reply + "]}}";
}

std::string TReplyBuilder::Ranking(std::string_view lists, std::string_view func,
                                   const TSimTime& now, bool malformed) const {
    const auto& all = catalogue_.All();
    std::vector<TQuoteSnapshot> quotes(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        quotes[i] = model_.Quote(static_cast<int>(i), now.second);

    std::string reply = "var StockListData={";
    bool first = true;
    for (std::string_view name : SplitText(lists, ',')) {
        if (name.empty())
            continue;
        if (!first)
            reply += ',';
        first = false;
        reply += '"';
        // Echo only a name that needs no escaping.
        const bool plain = name.size() <= 64 && IsPlainCode(name.substr(0, 16)) &&
                           (name.size() <= 16 || IsPlainCode(name.substr(16)));
        reply += plain ? std::string(name) : std::string("?");
        reply += "\":[";
        const auto& known = RankingLists();
        const auto list = std::find_if(known.begin(), known.end(),
                                       [&](const TRankingList& l) { return name == l.name; });
        if (list != known.end()) {
            std::vector<int> members;
            for (int i = 0; i < static_cast<int>(all.size()); ++i) {
                if (list->member(all[i]))
                    members.push_back(i);
            }
            const auto key = [&](int i) -> double {
                switch (list->key) {
                    case TRankingList::TKey::Up:
                        return -ChangePercent(quotes[i]);
                    case TRankingList::TKey::Down:
                        return ChangePercent(quotes[i]);
                    case TRankingList::TKey::Volume:
                        return -static_cast<double>(quotes[i].volume);
                    case TRankingList::TKey::Amount:
                        return -quotes[i].amount;
                }
                return 0;
            };
            std::stable_sort(members.begin(), members.end(),
                             [&](int a, int b) { return key(a) < key(b); });
            members.resize(std::min<size_t>(members.size(), 10));
            for (size_t r = 0; r < members.size(); ++r) {
                const int i = members[r];
                const TQuoteSnapshot& q = quotes[i];
                const int d = model_.Decimals(i);
                const int64_t shown = q.traded ? q.price : q.prevClose;
                std::string third;
                switch (list->show) {
                    case TRankingList::TShow::Percent:
                        third = FixedText(ChangePercent(q), 2);
                        break;
                    case TRankingList::TShow::Lots:
                        third = std::to_string(q.volume / 100);
                        break;
                    case TRankingList::TShow::TenThousands:
                        third = FixedText(q.amount / 10000.0, 2);
                        break;
                    case TRankingList::TShow::Change:
                        third = MilliText(q.traded ? q.price - q.prevClose : 0, d);
                        break;
                }
                if (r)
                    reply += ',';
                if (malformed && r == members.size() / 2) {
                    reply += "[\"" + all[i].code + "\"]";  // a row with one field
                    continue;
                }
                reply += "[\"" + all[i].code + "\",\"" + all[i].name + "\",\"" + third + "\",\"" +
                         MilliText(shown, d) + "\"]";
            }
        }
        reply += ']';
    }
    reply += "};\n";
    bool plainFunc = !func.empty();
    for (char c : func) {
        if (!(IsPlainCode(std::string_view(&c, 1)) || c == '.' || c == '(' || c == ')' || c == ';'))
            plainFunc = false;
    }
    if (plainFunc)
        reply += std::string(func) + "\n";
    return reply;
}

std::string TReplyBuilder::MinuteData(std::string_view code, const TSimTime& now,
                                      bool malformed) const {
    const int i = catalogue_.IndexOf(code);
    if (i < 0 || catalogue_.All()[i].IsHongKong())
        return kMinuteNotFound;
    const int d = model_.Decimals(i);
    std::vector<std::string> lines;
    for (const TMinuteBar& bar : model_.Minutes(i, now.second))
        lines.push_back(Hhmm(bar.minute) + ' ' + MilliText(bar.price, d) + ' ' +
                        std::to_string(bar.volume / 100));
    if (malformed && !lines.empty())
        lines[lines.size() / 2] = lines[lines.size() / 2].substr(0, 4) + " ?";
    std::string reply = "min_data=\"\\n\\\n";
    reply += "date:" + now.DateText('-').substr(2, 2) + now.DateText('-').substr(5, 2) +
             now.DateText('-').substr(8, 2) + "\\n\\\n";
    for (const std::string& line : lines)
        reply += line + "\\n\\\n";
    reply += "\";\n";
    return reply;
}

std::string TReplyBuilder::MinuteQuery(std::string_view code, const TSimTime& now,
                                       bool malformed) const {
    const int i = catalogue_.IndexOf(code);
    if (i < 0 || catalogue_.All()[i].IsHongKong())
        return "{\"code\":-1,\"msg\":\"param error\",\"data\":[]}";
    const TSecurity& s = catalogue_.All()[i];
    const bool star = s.code.rfind("sh688", 0) == 0 || s.code.rfind("sh689", 0) == 0;
    const int d = model_.Decimals(i);
    std::vector<std::string> lines;
    for (const TMinuteBar& bar : model_.Minutes(i, now.second))
        lines.push_back(Hhmm(bar.minute) + ' ' + MilliText(bar.price, d) + ' ' +
                        std::to_string(star ? bar.volume : bar.volume / 100) + ' ' +
                        FixedText(bar.amount, 2));
    if (malformed && !lines.empty())
        lines[lines.size() / 2] = lines[lines.size() / 2].substr(0, 4) + " ?";
    std::string reply =
        "{\"code\":0,\"msg\":\"\",\"data\":{\"" + s.code + "\":{\"data\":{\"data\":[";
    for (size_t n = 0; n < lines.size(); ++n)
        reply += (n ? ",\"" : "\"") + lines[n] + '"';
    const std::string date = now.DateText('-');
    reply += "],\"date\":\"" + date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2) +
             "\"},\"qt\":{\"market\":[\"" + date + ' ' + now.TimeText() + "\"]}}}}";
    return reply;
}

std::string TReplyBuilder::LookupCatalogue() const {
    std::string reply = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<suggest><![CDATA[\n";
    reply += "var suggestvalue=[\n";
    for (const TSecurity& s : catalogue_.All())
        reply += "{text:'" + s.ShortCode() + ' ' + s.name + '\t' + s.initials + "',value:'" +
                 s.code + "'},\n";
    reply += "];\n]]></suggest>\n";
    return reply;
}

namespace {

// The lookup service's name for a kind of security.
const char* LookupType(const TSecurity& s) {
    switch (s.kind) {
        case TSecurityClass::Index:
        case TSecurityClass::HKIndex:
            return "ZS";
        case TSecurityClass::ChiNext:
            return s.IsShanghai() ? "GP-A-KCB" : "GP-A-CYB";
        case TSecurityClass::BShare:
            return "GP-B";
        case TSecurityClass::Fund:
            return s.name.find("ETF") != std::string::npos ? "ETF" : "LOF";
        case TSecurityClass::Warrant:
            return "QZ";
        case TSecurityClass::HKStock:
            return "GP";
        default:
            return "GP-A";
    }
}

// Every UTF-16 unit of the text as \uXXXX, as the service writes names.
std::string EscapedName(const std::string& utf8) {
    std::string out;
    char unit[8];
    for (const QChar c : QString::fromUtf8(utf8)) {
        std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned>(c.unicode()));
        out += unit;
    }
    return out;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string TReplyBuilder::LookupHint(std::string_view key, bool malformed) const {
    struct TForeign {
        const char *market, *code, *name, *initials, *type;
    };
    // Listings elsewhere that the real service mixes in.
    static const TForeign kForeign[] = {{"us", "TME", "腾讯音乐", "txyy", "GP"}};
    constexpr int kMatches = 10;
    const std::string wanted = Lower(key);
    const auto matches = [&wanted](const std::string& code, const std::string& name,
                                   const std::string& initials) {
        return Lower(code).rfind(wanted, 0) == 0 || Lower(initials).rfind(wanted, 0) == 0 ||
               Lower(name).find(wanted) != std::string::npos;
    };
    std::string records;
    int found = 0;
    const auto add = [&](const std::string& market, const std::string& code,
                         const std::string& name, const std::string& initials, const char* type) {
        if (!records.empty())
            records += '^';
        records += market + '~' + code + '~' + EscapedName(name) + '~' + initials + '~' + type;
        ++found;
    };
    if (!wanted.empty()) {
        for (const TSecurity& s : catalogue_.All()) {
            if (found == kMatches)
                break;
            if (matches(s.ShortCode(), s.name, s.initials))
                add(s.code.substr(0, 2), s.ShortCode(), s.name, s.initials, LookupType(s));
        }
        for (const TForeign& f : kForeign)
            if (found < kMatches && matches(f.code, f.name, f.initials))
                add(f.market, f.code, f.name, f.initials, f.type);
    }
    std::string reply = "v_hint=\"" + (records.empty() ? std::string("N") : records) + "\";\n";
    if (malformed)
        reply.resize(reply.size() / 2);  // no closing quote: a reply cut short
    return reply;
}

std::string TReplyBuilder::IndexCatalogue() const {
    std::string reply;
    for (const char* market : {"sh", "sz", "hk"}) {
        reply += std::string("[") + market + "]\r\n";
        for (const TSecurity& s : catalogue_.All()) {
            if (s.IsIndex() && s.code.rfind(market, 0) == 0)
                reply += s.code + '=' + s.name + "\r\n";
        }
    }
    return reply;
}

std::string TReplyBuilder::FloatShares(std::string_view codes) const {
    std::string reply;
    for (std::string_view code : SplitText(codes, ',')) {
        const auto it = byShortCode_.find(std::string(code));
        if (it == byShortCode_.end())
            continue;
        if (!reply.empty())
            reply += '|';
        reply += std::string(code) + '=' + std::to_string(catalogue_.All()[it->second].floatShares);
    }
    return reply;
}

// The quote service of the simulated market, read with the program's own
// quote parser.

#include "intraday/realtimedata.h"
#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/getwebdata.h"
#include "quote/moxhttp.h"
#include "quote/recordlists.h"
#include "tests/market/markettesting.h"
#include "tools/market/catalogue.h"
#include "tools/market/pricemodel.h"

#include <QTemporaryDir>

#include <map>
#include <set>

namespace {

using FieldTexts = std::vector<std::string>;

// code -> fields (field 0 the code), split exactly as the quote parser splits.
std::map<std::string, FieldTexts> ParseReply(std::string utf8, bool joinShortCodes = false) {
    // The vector holds views, which own no text. The fields are therefore copied into strings
    // before utf8, the function's own copy of the reply, goes away.
    std::vector<std::string_view> lines;
    TGetWebData::SplitReply(utf8, lines, joinShortCodes);
    std::map<std::string, FieldTexts> parsed;
    for (std::string_view line : lines) {
        TFields f;
        TGetWebData::SplitFields(line, f);
        // A line that yields no fields is left out, so a code with an empty value is simply
        // missing from the map. Tests use count() to tell that apart from a real quote. If a code
        // came twice, the later line would win.
        if (!f.empty())
            parsed[std::string(f[0])] = FieldTexts(f.begin(), f.end());
    }
    return parsed;
}

int Decimals(const std::string& price) {
    // Counts the characters after the point: "10.50" has size 5 and its point at 2, giving 5 - 2 -
    // 1 = 2. Text without a point gives 0.
    const size_t dot = price.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(price.size() - dot - 1);
}

bool IsWholeNumber(const std::string& text) {
    // Digits only: an empty text, a sign or a decimal point makes this false, so a volume that
    // passes can go to std::stoll.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

int64_t Milli(const std::string& text) {
    // Prices become integers here, so the tests can compare them exactly instead of allowing for
    // floating-point error.
    return PriceToMilli(text);
}

double LimitFor(const TSecurity& s) {
    // The ST test comes first, so such a share gets 5% whatever its kind. Kinds not named below
    // fall through to 10%.
    if (s.st)
        return 0.05;
    if (s.kind == TSecurityClass::ChiNext)
        return 0.20;
    if (s.kind == TSecurityClass::Warrant)
        return 0.5;
    return 0.10;
}

}  // namespace

TEST(MarketQuotes, OneStatementPerCodeInTheServicesForm) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const std::string raw =
        Fetch(*market, "/list=sh600000,hk00700,sh000001_zdp,sz600000,bad%22code,");
    // Five codes are asked for but only four statements come back: the last code contains an
    // encoded quotation mark and gets no statement at all, not even an empty one. Each statement
    // ends in a newline, so the split leaves an empty fifth piece.
    const std::vector<std::string> lines = SplitOn(raw, '\n');
    ASSERT_EQ(lines.size(), 5u) << raw;  // four statements, then the end of the text
    EXPECT_EQ(lines[4], "");
    const char* codes[] = {"sh600000", "hk00700", "sh000001_zdp", "sz600000"};
    for (int i = 0; i < 4; ++i) {
        const std::string head = std::string("var hq_str_") + codes[i] + "=\"";
        EXPECT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
        // The last two characters must close the string and the statement, which holds for the
        // empty value as well as for a full quote.
        EXPECT_EQ(lines[i].substr(lines[i].size() - 2), "\";") << lines[i];
    }
    EXPECT_EQ(lines[3], "var hq_str_sz600000=\"\";");  // right number, wrong market
}

TEST(MarketQuotes, UnknownCodesGetTheEmptyValue) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    // The cases are a number in the wrong market, an upper-case prefix, codes one digit short, an
    // unused number, and the _zdp suffix on a Hong Kong index, on a stock and on its own. The
    // reply must repeat the code exactly as it was asked.
    for (const char* code : {"sz600000", "sh000024", "SH600000", "sh60000", "hk0700", "sh999999",
                             "hkHSI_zdp", "sh600000_zdp", "zdp"}) {
        const std::string reply = FetchUtf8(*market, std::string("/list=") + code + ",");
        EXPECT_EQ(reply, std::string("var hq_str_") + code + "=\"\";\n");
        // The parser must see no fields in an empty value, so the code never reaches the map.
        EXPECT_TRUE(ParseReply(reply).empty()) << code;
    }
}

TEST(MarketQuotes, MainlandStatementsAreConsistentThroughTheDay) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const TMarketCatalogue& catalogue = market->Catalogue();
    // Each row pairs the pinned time with the time the quotes must carry. The stamp stands still
    // outside the sessions: 11:45 still shows 11:30:00, and 15:30 shows 15:00:00.
    const struct {
        const char* time;
        const char* stamp;
        bool stocksTraded;
    } moments[] = {
        {"09:00:00", "09:00:00", false}, {"09:27:00", "09:27:00", true},
        {"10:30:00", "10:30:00", true},  {"11:45:00", "11:30:00", true},
        {"14:59:30", "14:59:30", true},  {"15:30:00", "15:00:00", true},
    };
    std::string codes;
    for (const TSecurity& s : catalogue.All()) {
        if (!s.IsHongKong())
            codes += s.code + ',';
    }
    for (const auto& m : moments) {
        SCOPED_TRACE(m.time);
        // The server keeps running and only its clock is moved, so the same market is read at
        // every moment of the table.
        Fetch(*market, std::string("/_control?pin=") + m.time);
        const auto parsed = ParseReply(FetchUtf8(*market, "/list=" + codes));
        int checked = 0;
        for (const TSecurity& s : catalogue.All()) {
            if (s.IsHongKong())
                continue;
            SCOPED_TRACE(s.code);
            // These two checks must be ASSERTs: at() would throw for a missing code, and the
            // fields up to f[33] are read without a further range check.
            ASSERT_EQ(parsed.count(s.code), 1u);
            const FieldTexts& f = parsed.at(s.code);
            ASSERT_EQ(f.size(), 34u);  // the code and 33 values
            ++checked;
            EXPECT_EQ(f[1], s.name);
            EXPECT_EQ(f[31], "2024-03-15");
            // A suspended share carries the clock's own time, not the session's. At 11:45 it shows
            // 11:45:00 while the others show 11:30:00, and its status is 03 instead of 00.
            EXPECT_EQ(f[32], s.suspended ? m.time : m.stamp);
            EXPECT_EQ(f[33], s.suspended ? "03" : "00");
            const int64_t prev = Milli(f[3]), price = Milli(f[4]);
            const int64_t open = Milli(f[2]), high = Milli(f[5]), low = Milli(f[6]);
            EXPECT_GT(prev, 0);
            EXPECT_TRUE(IsWholeNumber(f[9])) << f[9];
            // A shares, ChiNext shares and Shenzhen B shares are quoted with two decimals;
            // everything else, such as indices and Shanghai B shares, with three.
            const int decimals = s.kind == TSecurityClass::AShare ||
                                         s.kind == TSecurityClass::ChiNext ||
                                         (s.kind == TSecurityClass::BShare && s.IsShenzhen())
                                     ? 2
                                     : 3;
            EXPECT_EQ(Decimals(f[4]), decimals) << f[4];
            // An index has no bid or ask. Before trading it stands at its previous close instead
            // of 0, so it must be dealt with before the rule for untraded stocks below.
            if (s.IsIndex()) {
                EXPECT_EQ(f[7], "0.000");
                EXPECT_EQ(f[8], "0.000");
                if (!m.stocksTraded) {
                    EXPECT_EQ(price, prev);
                }
                EXPECT_TRUE(low <= price && price <= high);
                continue;
            }
            if (s.suspended || !m.stocksTraded) {
                // Not traded: every price 0, as the parser's "0.00" rule expects.
                EXPECT_EQ(f[4], decimals == 2 ? "0.00" : "0.000");
                // One sum covers five prices: as none of them is negative, it is 0 only when each
                // of them is.
                EXPECT_EQ(open + high + low + Milli(f[7]) + Milli(f[8]), 0);
                EXPECT_EQ(f[9], "0");
                continue;
            }
            EXPECT_TRUE(low <= price && price <= high) << low << " " << price << " " << high;
            EXPECT_TRUE(low <= open && open <= high);
            const double limit = LimitFor(s);
            // The slack of 10 thousandths is one cent, for limits rounded to a whole cent. With a
            // previous close of 10000 and a 10% limit, a high of up to 11010 passes.
            EXPECT_LE(high, prev * (1 + limit) + 10);
            EXPECT_GE(low, prev * (1 - limit) - 10);
            // The book: field 7/8 repeat level 1; bids fall, asks rise, the
            // price lies between the best bid and the best ask.
            EXPECT_EQ(f[7], f[12]);
            EXPECT_EQ(f[8], f[22]);
            const int64_t bid1 = Milli(f[12]), ask1 = Milli(f[22]);
            EXPECT_LT(bid1, ask1);
            EXPECT_TRUE(bid1 <= price && price <= ask1);
            for (int side = 0; side < 2; ++side) {
                // Starting one step beyond level 1 lets the strict comparison below accept level 1
                // itself: with bid1 at 10000, last is 10001 and 10000 < 10001 holds.
                int64_t last = side == 0 ? bid1 + 1 : ask1 - 1;
                for (int k = 0; k < 5; ++k) {
                    // Volume and price alternate, five pairs a side: bids fill fields 11 to 20 and
                    // asks 21 to 30. For the fifth ask k is 4, so the volume is field 29 and the
                    // price field 30.
                    const std::string& vol = f[(side == 0 ? 11 : 21) + 2 * k];
                    const int64_t p = Milli(f[(side == 0 ? 12 : 22) + 2 * k]);
                    ASSERT_TRUE(IsWholeNumber(vol)) << vol;
                    // An absent level leaves last unchanged, so any level after it is still
                    // compared with the last real price.
                    if (p == 0) {  // beyond the daily limit: no level
                        EXPECT_EQ(vol, "0");
                        continue;
                    }
                    // Volumes in the book are whole lots of 100 shares, and a level that has a
                    // price must also have a volume.
                    EXPECT_EQ(std::stoll(vol) % 100, 0);
                    EXPECT_GT(std::stoll(vol), 0);
                    EXPECT_TRUE(side == 0 ? p < last : p > last) << k;
                    last = p;
                }
            }
        }
        // Guards against a pass without content: a catalogue with few mainland codes would
        // otherwise skip through the loop and check almost nothing.
        EXPECT_GT(checked, 250);
    }
}

TEST(MarketQuotes, HongKongStatementsInTheirOwnLayout) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    // Hong Kong keeps its own hours: at 12:40 the stamp stays at 12:00:00, and at 15:00, when the
    // mainland stops, it still moves on until 16:00:00.
    const struct {
        const char* time;
        const char* stamp;
        bool traded;
    } moments[] = {
        {"09:10:00", "09:10:00", false}, {"10:30:00", "10:30:00", true},
        {"12:40:00", "12:00:00", true},  // Hong Kong lunch
        {"15:00:00", "15:00:00", true},  {"16:30:00", "16:00:00", true},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.time);
        Fetch(*market, std::string("/_control?pin=") + m.time);
        std::string codes;
        for (const TSecurity& s : market->Catalogue().All()) {
            if (s.IsHongKong())
                codes += s.code + ',';
        }
        const auto parsed = ParseReply(FetchUtf8(*market, "/list=" + codes));
        int count = 0;
        for (const TSecurity& s : market->Catalogue().All()) {
            if (!s.IsHongKong())
                continue;
            SCOPED_TRACE(s.code);
            ++count;
            ASSERT_EQ(parsed.count(s.code), 1u);
            const FieldTexts& f = parsed.at(s.code);
            // The code and 19 values. The positions differ from the mainland layout: the price is
            // field 7 here and field 4 there, so the checks of the two tests cannot be shared.
            ASSERT_EQ(f.size(), 20u);
            EXPECT_EQ(f[1], s.english);
            EXPECT_EQ(f[2], s.name);
            EXPECT_EQ(f[17], "2024/03/15");
            EXPECT_EQ(f[19], m.stamp);
            EXPECT_EQ(f[18], std::string(m.stamp).substr(0, 5));
            const int64_t prev = Milli(f[4]), price = Milli(f[7]);
            EXPECT_GT(prev, 0);
            for (int n : {3, 4, 5, 6, 7, 8, 10, 11})
                EXPECT_EQ(Decimals(f[n]), 3) << n;
            // An untraded stock has price 0, so the change and range checks below would fail for
            // it. Indices go on through them even before trading.
            if (!m.traded && !s.IsIndex()) {
                EXPECT_EQ(f[7], "0.000");  // the parser's not-traded text
                continue;
            }
            // The change must match the two printed prices exactly. The percentage is itself a
            // rounded text, hence the tolerance: from 300000 to 303000 it is 3000 * 100.0 / 300000
            // = 1.0.
            EXPECT_EQ(Milli(f[8]), price - prev);
            EXPECT_NEAR(std::stod(f[9]), (price - prev) * 100.0 / prev, 0.001);
            EXPECT_TRUE(Milli(f[6]) <= price && price <= Milli(f[5]));
            if (!s.IsIndex()) {
                // Fields 10 and 11 are the best bid and ask. They must enclose the price and may
                // not be equal.
                EXPECT_TRUE(Milli(f[10]) <= price && price <= Milli(f[11]));
                EXPECT_LT(Milli(f[10]), Milli(f[11]));
                EXPECT_TRUE(IsWholeNumber(f[13]));
            }
        }
        EXPECT_GE(count, 15);
    }
}

TEST(MarketQuotes, UpDownCountsAgreeWithTheQuotes) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const TMarketCatalogue& catalogue = market->Catalogue();
    for (const char* time : {"09:00:00", "10:30:00", "14:00:00"}) {
        SCOPED_TRACE(time);
        Fetch(*market, std::string("/_control?pin=") + time);
        // The quotes and the counts come from separate requests, which is sound only because the
        // clock is pinned: both describe the same second.
        const auto quotes = ParseReply(FetchUtf8(*market, "/list=" + AllCodes(*market)));
        for (const TSecurity& index : catalogue.All()) {
            // Only mainland indices may get past this line. The _zdp form of hkHSI is answered
            // with the empty value, so the ASSERT on its counts would fail.
            if (index.kind != TSecurityClass::Index)
                continue;
            SCOPED_TRACE(index.code);
            const auto counts =
                ParseReply(FetchUtf8(*market, "/list=" + index.code + "_zdp,"), true);
            ASSERT_EQ(counts.count(index.code + "_zdp"), 1u);
            const FieldTexts& f = counts.at(index.code + "_zdp");
            // A _zdp statement holds just the code and three numbers, in the order rising,
            // falling, unchanged.
            ASSERT_EQ(f.size(), 4u);
            // Recount from the stocks' own statements.
            int rising = 0, falling = 0, unchanged = 0;
            for (const TSecurity& s : catalogue.All()) {
                if (!catalogue.IsMemberOf(s, index))
                    continue;
                const FieldTexts& q = quotes.at(s.code);
                const int64_t price = Milli(q[4]), prev = Milli(q[3]);
                // The test for 0 matters: an untraded or suspended stock is quoted at 0, which is
                // below its previous close and would otherwise count as falling. It belongs to the
                // unchanged ones.
                if (price != 0 && price > prev)
                    ++rising;
                else if (price != 0 && price < prev)
                    ++falling;
                else
                    ++unchanged;
            }
            EXPECT_EQ(f[1], std::to_string(rising));
            EXPECT_EQ(f[2], std::to_string(falling));
            EXPECT_EQ(f[3], std::to_string(unchanged));
            // An index without members would agree with its counts as 0, 0, 0, so at least one
            // member is required.
            EXPECT_GT(rising + falling + unchanged, 0);
            if (std::string(time) == "09:00:00") {
                EXPECT_EQ(rising + falling, 0);
            }
        }
    }
    // The composite index covers the whole Shanghai market, and after the
    // open it moves both ways.
    const auto counts = ParseReply(FetchUtf8(*market, "/list=sh000001_zdp,"), true);
    // The clock still stands at 14:00:00 from the last round of the loop.
    EXPECT_GT(std::stoi(counts.at("sh000001_zdp")[1]), 0);
    EXPECT_GT(std::stoi(counts.at("sh000001_zdp")[2]), 0);
}

TEST(MarketQuotes, CatalogueCoversEveryKindOfCode) {
    TMarketCatalogue catalogue;
    EXPECT_GE(catalogue.All().size(), 250u);
    EXPECT_LE(catalogue.All().size(), 500u);
    const std::pair<const char*, int> prefixes[] = {
        {"sh60", 60},  {"sz00", 30}, {"sz30", 30}, {"sh900", 5}, {"sz200", 5}, {"sh510", 5},
        {"sz1599", 5}, {"sz18", 5},  {"sh500", 5}, {"sz03", 5},  {"sh580", 5}, {"hk0", 12},
    };
    for (const auto& [prefix, least] : prefixes) {
        int n = 0;
        // rfind with position 0 matches only at the start of the code, and each match adds 1.
        // Indices are left out so that they cannot make up the numbers of a board.
        for (const TSecurity& s : catalogue.All())
            n += s.code.rfind(prefix, 0) == 0 && !s.IsIndex();
        EXPECT_GE(n, least) << prefix;
    }
    const std::pair<const char*, const char*> named[] = {
        {"sh000001", "上证指数"}, {"sz399001", "深证成指"}, {"sh000300", "沪深300"},
        {"sz399107", "深证Ａ指"}, {"hkHSI", "恒生指数"},    {"hk00700", "腾讯控股"},
        {"sh600000", "浦发银行"}, {"sz002752", "昇兴股份"},
    };
    for (const auto& [code, name] : named) {
        // Find returns a null pointer for an unknown code, so this check must stop the test before
        // the next line reads through it.
        ASSERT_NE(catalogue.Find(code), nullptr) << code;
        EXPECT_EQ(catalogue.Find(code)->name, name);
    }
    int st = 0, suspended = 0;
    std::set<std::string> names, initials;
    for (const TSecurity& s : catalogue.All()) {
        st += s.name.find("ST") != std::string::npos;
        suspended += s.suspended;
        names.insert(s.name);
        EXPECT_FALSE(s.initials.empty()) << s.code;
        // Initials may hold digits as well as lower-case letters here, while those of the extra
        // stocks are checked for letters only.
        EXPECT_EQ(s.initials.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"),
                  std::string::npos)
            << s.code;
    }
    EXPECT_GE(st, 2);
    EXPECT_EQ(suspended, 1);
    EXPECT_EQ(names.size(), catalogue.All().size());  // no name twice
}

TEST(MarketQuotes, RareCharactersTravelAsGb18030) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    // The raw bytes are searched before decoding, because decoded text would no longer show which
    // encoding the server had used.
    const std::string raw = Fetch(*market, "/list=sz002752,sz002999,");
    EXPECT_NE(raw.find("\x95\x4E"), std::string::npos);  // 昇, outside GB2312
    EXPECT_NE(raw.find(EncodeGbk("宝𫖯科技")), std::string::npos);
    EXPECT_EQ(EncodeGbk("𫖯").size(), 4u);  // needs the four-byte form
    const auto parsed = ParseReply(DecodeGbk(raw));
    EXPECT_EQ(parsed.at("sz002752")[1], "昇兴股份");
    EXPECT_EQ(parsed.at("sz002999")[1], "宝𫖯科技");
}

TEST(MarketQuotes, SameSeedAndClockGiveTheSameMarket) {
    // Two separate servers with seed 7 must agree byte for byte, and a third with seed 8 must
    // differ, so nothing in a quote may depend on the process or the real time.
    auto a = StartMarket(PinnedAt("10:30:00", 7));
    auto b = StartMarket(PinnedAt("10:30:00", 7));
    auto other = StartMarket(PinnedAt("10:30:00", 8));
    const std::string target = "/list=" + AllCodes(*a);
    const std::string first = Fetch(*a, target);
    EXPECT_EQ(first, Fetch(*b, target));
    // Asking the same server twice must change nothing: a reply may not depend on how many
    // requests came before it.
    EXPECT_EQ(first, Fetch(*a, target));
    EXPECT_NE(first, Fetch(*other, target));
    // With the seed unchanged, one minute on the clock must be enough to change the reply.
    Fetch(*a, "/_control?pin=10:31:00");
    EXPECT_NE(first, Fetch(*a, target));
}

TEST(MarketQuotes, VolumeAndAmountRiseThroughTheDay) {
    auto market = StartMarket(PinnedAt("09:30:00"));
    // Keeps the volume and amount of the previous round for each code. A code seen for the first
    // time starts at 0 and 0.0, so the first round only requires that neither is negative.
    std::map<std::string, std::pair<int64_t, double>> last;
    for (const char* time : {"09:30:00", "10:00:00", "11:29:59", "12:00:00", "13:30:00", "14:30:00",
                             "15:00:00", "16:00:00"}) {
        SCOPED_TRACE(time);
        Fetch(*market, std::string("/_control?pin=") + time);
        const auto parsed = ParseReply(FetchUtf8(*market, "/list=" + AllCodes(*market)));
        for (const TSecurity& s : market->Catalogue().All()) {
            // Hong Kong statements have another layout, in which field 9 is the percentage change
            // and not a volume.
            if (s.suspended || s.IsHongKong())
                continue;
            const FieldTexts& f = parsed.at(s.code);
            const int64_t volume = std::stoll(f[9]);
            const double amount = std::stod(f[10]);
            // The names are bound by reference to the map entry, so the assignments at the end of
            // the loop store the values for the next round.
            auto& [lastVolume, lastAmount] = last[s.code];
            // Equal values must pass, since nothing trades between 15:00 and 16:00.
            EXPECT_GE(volume, lastVolume) << s.code;
            EXPECT_GE(amount, lastAmount) << s.code;
            if (std::string(time) == "14:30:00") {
                EXPECT_GT(volume, lastVolume) << s.code;  // trading since 13:30
            }
            lastVolume = volume;
            lastAmount = amount;
        }
    }
}

TEST(MarketClock, RunsAtItsSpeedPinsAndStopsAtMidnight) {
    // The clock reads real milliseconds through the lambda, so adding to this variable moves time
    // on and the test never has to wait.
    int64_t real = 1000000;
    TMarketClock clock(kTestDate, 9 * 3600 + 30 * 60, 20, false, [&real] { return real; });
    EXPECT_EQ(clock.Now().TimeText(), "09:30:00");
    real += 30000;  // 30 real seconds at 20x: ten simulated minutes
    EXPECT_EQ(clock.Now().TimeText(), "09:40:00");
    EXPECT_EQ(clock.Now().DateText('-'), "2024-03-15");
    // A pinned clock ignores real time: a further minute passes and it still shows 11:29:00.
    clock.Pin(11 * 3600 + 29 * 60);
    real += 60000;
    EXPECT_EQ(clock.Now().TimeText(), "11:29:00");
    // Starts the clock again at 23:59:00 and 60x. The 120 real seconds stand for two simulated
    // hours, yet the clock must stop at the last second of its day and keep its date.
    clock.Run(23 * 3600 + 59 * 60, 60);
    real += 120000;
    EXPECT_EQ(clock.Now().TimeText(), "23:59:59");
    EXPECT_EQ(clock.Now().date, kTestDate);

    // A valid time gives seconds since midnight: 09:30 is 9 * 3600 + 30 * 60 = 34200. Hours need
    // two digits, 24:00 is out of range, and trailing characters or an empty text also give -1.
    const std::pair<const char*, int> times[] = {
        {"09:30", 34200}, {"09:30:15", 34215}, {"23:59:59", 86399}, {"24:00", -1},
        {"9:30", -1},     {"09:60", -1},       {"09:30:15x", -1},   {"", -1},
    };
    for (const auto& [text, second] : times)
        EXPECT_EQ(TMarketClock::ParseTimeOfDay(text), second) << text;
}

TEST(MarketClock, QuotesFollowARunningClockAcrossTheLunchBreak) {
    int64_t real = 0;
    // PinnedAt supplies the starting time; the lines below then release the clock and let it run
    // at 60x, so one real second is one simulated minute.
    TMarketOptions options = PinnedAt("11:29:00");
    options.pinned = false;
    options.speed = 60;
    // The lambda refers to real, which is declared before the market and therefore outlives it.
    options.realMillis = [&real] { return real; };
    auto market = StartMarket(std::move(options));
    const auto timeOf = [&](const char* code) {
        // Field 32 is the time of a mainland quote. at() throws if the code or the field is
        // missing instead of reading past the end.
        return ParseReply(FetchUtf8(*market, std::string("/list=") + code + ",")).at(code).at(32);
    };
    EXPECT_EQ(timeOf("sh600000"), "11:29:00");
    // 30 real seconds are 30 simulated minutes, so the clock shows 11:59 while the quote stays at
    // the end of the morning session.
    real += 30000;  // to 11:59
    EXPECT_EQ(timeOf("sh600000"), "11:30:00");
    // 66 more minutes lead from 11:59 to 13:05, and the stamp follows the clock again.
    real += 66000;  // to 13:05
    EXPECT_EQ(timeOf("sh600000"), "13:05:00");
}

// The refresh's own parser and HTTP client, fed by the simulated market.
TEST(MarketQuotes, TheQuoteParserReadsARefresh) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("Data")));
    // Must come before the index records are made, since their series take their file paths from
    // DataDir().
    SetDataDirs(tmp.path() + QStringLiteral("/Data/"), tmp.path() + QStringLiteral("/Temp/"));
    auto market = StartMarket(PinnedAt("10:30:00"));

    TRecordLists lists;
    // Stocks are added by their bare number, without a market. The refresh has to find out the
    // market, which the checks on CodeEx below rely on.
    for (const char* code : {"600000", "002752", "300059", "000024", "00700"})
        ASSERT_TRUE(lists.AddStock(code, ""));
    for (const char* code : {"sh000001", "sz399001", "sh000300", "sz399107", "hkHSI"}) {
        auto r = std::make_unique<TMainInfo>();
        r->Code = code;
        r->Series = std::make_unique<TRealTimeData>(DataDir() + QString::fromLatin1(code) +
                                                    QStringLiteral(".dat"));
        lists.AppendIndex(std::move(r));
    }
    std::vector<std::tuple<std::string, std::string, std::string>> saved;
    TQuoteServices services;
    services.QuoteListUrl = market->BaseUrl() + "/list=";
    // The request goes through the program's own HTTP client to the simulated market, so the
    // encoding and the transport are tested along with the parser.
    services.Get = [](const std::string& url, std::string& reply, QString& error) {
        HttpGetText(QString::fromStdString(url), reply, 0, error, TmoxProxy());
    };
    // Values to be saved are collected in a vector, so the test can look up afterwards what the
    // refresh wanted to keep.
    services.Save = [&](const std::string& code, const char* key, const std::string& value) {
        saved.emplace_back(code, key, value);
    };
    TGetWebData(lists, services)
        .GetData("sh600000,sz002752,sz300059,sh300059,sz000024,hk00700,",
                 "sh000001,sz399001,sh000300,sz399107,hkHSI,");

    // Both helpers return a copy of the record's quote, so the values checked below do not depend
    // on the record any longer.
    const auto stock = [&](const char* code) {
        return lists.Stock(lists.FindStockByCode(code))->Quote();
    };
    const auto index = [&](const char* code) {
        return lists.IndexRecord(lists.FindIndexByCode(code))->Quote();
    };
    const TMarketCatalogue& catalogue = market->Catalogue();
    // Must be the same time as the pin above, as the model is asked for its price at this second
    // to compare with the parsed one.
    const int second = 10 * 3600 + 30 * 60;
    const TQuoteData pf = stock("600000");
    EXPECT_EQ(pf.CodeEx, "sh600000");
    EXPECT_EQ(pf.Name, "浦发银行");
    // The expected price comes from the model and not from a fixed number, so the check does not
    // depend on what the seed happens to produce.
    EXPECT_EQ(pf.PriceMilli, market->Model().Quote(catalogue.IndexOf("sh600000"), second).price);
    EXPECT_NE(pf.Change, "-");
    EXPECT_EQ(pf.QuoteTime, "10:30:00");
    EXPECT_EQ(stock("002752").Name, "昇兴股份");
    // A code of unknown market is asked in both; only Shenzhen answers.
    EXPECT_EQ(stock("300059").CodeEx, "sz300059");
    const auto wasSaved = [&](const char* code, const char* key, const char* value) {
        return std::find(saved.begin(), saved.end(),
                         std::make_tuple(std::string(code), std::string(key),
                                         std::string(value))) != saved.end();
    };
    EXPECT_TRUE(wasSaved("300059", "CodeEX", "sz300059"));
    EXPECT_TRUE(wasSaved("600000", "Name", "浦发银行"));
    const std::vector<MinutePoint> points =
        lists.Stock(lists.FindStockByCode("600000"))->Series->Lock().Points();
    // back() on an empty vector is undefined, so the test has to stop here if the refresh recorded
    // no point.
    ASSERT_FALSE(points.empty());
    // Minutes count from midnight: 10 * 60 + 30 = 630.
    EXPECT_EQ(points.back().Minute, 630);

    const TQuoteData suspended = stock("000024");
    // The statement gives price 0 for a share that has not traded. The parser shows the previous
    // close in its place and a dash for both changes.
    EXPECT_EQ(suspended.Price, suspended.PrevClose);
    EXPECT_EQ(suspended.Change, "-");
    EXPECT_EQ(suspended.ChangePct, "-");

    const TQuoteData hk = stock("00700");
    EXPECT_EQ(hk.Name, "腾讯控股");
    // The parser fills in a dash for the bid volume and the order ratio of a Hong Kong stock.
    EXPECT_EQ(hk.BidVol, "-");
    EXPECT_EQ(hk.OrderRatio, "-");
    EXPECT_EQ(hk.PriceMilli, market->Model().Quote(catalogue.IndexOf("hk00700"), second).price);

    // sz399001 shows the counts of sz399107 and the amount of sh000300.
    const TQuoteData composite = index("sz399001"), a = index("sz399107");
    // Checked first, because the comparisons that follow would also succeed if both texts were
    // empty.
    EXPECT_FALSE(a.BidPrice.empty());
    EXPECT_EQ(composite.BidPrice, a.BidPrice);
    EXPECT_EQ(composite.AskPrice, a.AskPrice);
    EXPECT_EQ(composite.BidVol, a.BidVol);
    EXPECT_EQ(composite.AmountText, index("sh000300").AmountText);
    EXPECT_EQ(index("sh000001").PriceMilli,
              market->Model().Quote(catalogue.IndexOf("sh000001"), second).price);
    EXPECT_EQ(index("hkHSI").QuoteTime, "10:30:00");
    // Drops the records while the temporary directory that their series point into still exists.
    lists.Clear();
}

TEST(MarketQuotes, ExtraStocksAndIndicesAreListedEverywhere) {
    TMarketOptions options = PinnedAt("10:30:00");
    options.extraStocks = 1000;
    options.extraIndices = 20;
    auto market = StartMarket(options);
    const TMarketCatalogue& catalogue = market->Catalogue();
    const TMarketCatalogue usual;
    const size_t base = usual.All().size();
    // 1000 extra stocks and 20 extra indices come on top of the usual catalogue.
    ASSERT_EQ(catalogue.All().size(), base + 1020);
    // The usual entries keep their places at the front, so everything from position base on is an
    // extra. The loops below depend on that.
    for (size_t i = 0; i < base; ++i) {
        EXPECT_EQ(catalogue.All()[i].code, usual.All()[i].code);
        EXPECT_EQ(catalogue.All()[i].name, usual.All()[i].name);
    }

    // The largest catalogue still finds free codes and names.
    const TMarketCatalogue largest(TMarketCatalogue::kMaxExtraStocks,
                                   TMarketCatalogue::kMaxExtraIndices);
    EXPECT_EQ(largest.All().size(),
              base + TMarketCatalogue::kMaxExtraStocks + TMarketCatalogue::kMaxExtraIndices);
    // One stock above the maximum must be refused with an exception, not cut down to the limit.
    EXPECT_THROW(TMarketCatalogue(TMarketCatalogue::kMaxExtraStocks + 1), std::invalid_argument);

    std::set<std::string> codes, names;
    for (const TSecurity& s : catalogue.All()) {
        codes.insert(s.code);
        names.insert(s.name);
    }
    EXPECT_EQ(codes.size(), catalogue.All().size());
    EXPECT_EQ(names.size(), catalogue.All().size());

    // Names the board of an extra from its market, number and kind, which must all agree. Any
    // contradiction gives "bad", a key that the comparison of the whole map further down does not
    // allow.
    const auto boardOf = [](const TSecurity& s) -> std::string {
        const std::string number = s.ShortCode();
        // A mainland code is two letters and six digits, eight characters in all.
        if (s.code.size() != 8 || !IsWholeNumber(number))
            return "bad";
        if (s.IsIndex())
            return s.code.rfind("sh000", 0) == 0 || s.code.rfind("sz399", 0) == 0 ? "index" : "bad";
        if (s.IsShanghai() && number.rfind("60", 0) == 0 && s.kind == TSecurityClass::AShare)
            return "sh";
        if (s.IsShenzhen() && number.rfind("00", 0) == 0 && s.kind == TSecurityClass::AShare)
            return "sz";
        if (s.IsShenzhen() && number.rfind("30", 0) == 0 && s.kind == TSecurityClass::ChiNext)
            return "chinext";
        return "bad";
    };
    std::map<std::string, int> boards;
    std::string list;
    for (size_t i = base; i < catalogue.All().size(); ++i) {
        const TSecurity& s = catalogue.All()[i];
        SCOPED_TRACE(s.code);
        ++boards[boardOf(s)];
        // The name must survive the service's encoding unchanged, or the name in the parsed quote
        // could not equal the one in the catalogue.
        EXPECT_EQ(DecodeGbk(EncodeGbk(s.name)), s.name);
        // QString counts UTF-16 units, so the length is not the number of UTF-8 bytes that
        // s.name.size() would give.
        const qsizetype characters = QString::fromStdString(s.name).size();
        EXPECT_TRUE(characters >= 4 && characters <= 5) << s.name;
        // One pinyin initial per character.
        EXPECT_EQ(static_cast<qsizetype>(s.initials.size()), characters) << s.initials;
        EXPECT_EQ(s.initials.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
        list += s.code + ',';
    }
    // Comparing the whole map checks the shares of the boards, 400 + 400 + 200 = 1000 stocks and
    // 20 indices, and also that no other key turned up.
    EXPECT_EQ(boards, (std::map<std::string, int>{
                          {"sh", 400}, {"sz", 400}, {"chinext", 200}, {"index", 20}}));

    const auto parsed = ParseReply(FetchUtf8(*market, "/list=" + list));
    // The lookup list is searched without decoding, as it must contain the UTF-8 names directly,
    // unlike the quote reply. It is fetched once and searched for each extra.
    const std::string lookup = Fetch(*market, "/searchFile/ajax.xml");
    for (size_t i = base; i < catalogue.All().size(); ++i) {
        const TSecurity& s = catalogue.All()[i];
        SCOPED_TRACE(s.code);
        ASSERT_EQ(parsed.count(s.code), 1u);
        const FieldTexts& f = parsed.at(s.code);
        ASSERT_EQ(f.size(), 34u);
        EXPECT_EQ(f[1], s.name);
        // At 10:30 a price above 0 means the entry has traded, so no extra stock may be suspended.
        EXPECT_GT(Milli(f[4]), 0);
        EXPECT_EQ(f[32], "10:30:00");
        // An entry shows the bare number, a space, the name, a tab and the initials, while its
        // value is the full code with the market.
        EXPECT_NE(lookup.find("text:'" + s.ShortCode() + ' ' + s.name + '\t' + s.initials +
                              "',value:'" + s.code + "'"),
                  std::string::npos);
    }
    // The new indices count rising and falling stocks of their market.
    const std::string firstIndex = catalogue.All()[base + 1000].code;
    const auto counts = ParseReply(FetchUtf8(*market, "/list=" + firstIndex + "_zdp,"), true);
    ASSERT_EQ(counts.count(firstIndex + "_zdp"), 1u);
    EXPECT_GT(std::stoi(counts.at(firstIndex + "_zdp")[1]), 0);

    const std::string& extra = catalogue.All()[base].code;
    // The searched text is a backslash and n, then a backslash at the end of a line, then the
    // minute as HHMM. The file is a script whose string runs over several lines, and it must reach
    // the pinned 10:30.
    EXPECT_NE(Fetch(*market, "/flashdata/hushen/minute/" + extra + ".js").find("\\n\\\n1030 "),
              std::string::npos);
    // Most A shares are now extras, so they lead the rankings too.
    const std::string ranking =
        FetchUtf8(*market, "/?page=1&num=10&list=stock_sh_up_d_10,stock_sz_up_d_10&func=show()");
    // Counts the extra stocks that open a row in either ranking. With two lists of ten asked for,
    // at least five of the codes must be extras.
    int ranked = 0;
    for (size_t i = base; i < base + 1000; ++i)
        ranked += ranking.find("[\"" + catalogue.All()[i].code + "\"") != std::string::npos;
    EXPECT_GE(ranked, 5);
}

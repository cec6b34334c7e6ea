// The other simulated services: minute data, rankings, chart pictures,
// lookup and index catalogues, float shares, version check, installer,
// SMS gateway, and the request log.

#include "intraday/fixhqthread.h"
#include "intraday/minutequery.h"
#include "intraday/realtimedata.h"
#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/getwebdata.h"
#include "tests/market/markettesting.h"
#include "tools/market/chartpainter.h"
#include "tools/market/gifwriter.h"
#include "tools/market/indexedimage.h"
#include "tools/market/pricemodel.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The minute reply turned into the history text, step by step as the
// minute-history download does it; nullopt for a reply it would skip.
std::optional<std::string> HistoryText(const std::string& reply, std::string* dateLine = nullptr) {
    if (reply == "http_status=\"404\";")
        return std::nullopt;
    std::vector<std::string> lines;
    for (const std::string& line : SplitOn(ReplaceAll(reply, "\\n\\", ""), '\n')) {
        if (!line.empty())
            lines.push_back(line.back() == '\r' ? line.substr(0, line.size() - 1) : line);
    }
    if (lines.empty() || lines.front() != "min_data=\"")
        return std::nullopt;
    lines.erase(lines.begin());
    if (dateLine && !lines.empty())
        *dateLine = lines.front();
    if (!lines.empty())
        lines.erase(lines.begin());
    if (!lines.empty())
        lines.pop_back();
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return ReplaceAll(ReplaceAll(text, " ", ","), "\r\n", ";");
}

// The ranking reply cut into groups and rows as the market dialog does.
std::vector<std::string> Groups(std::string text) {
    std::vector<std::string> groups;
    for (;;) {
        const size_t open = text.find("[[");
        if (open == std::string::npos)
            break;
        const size_t close = text.find("]]", open);
        if (close == std::string::npos)
            break;
        groups.push_back(text.substr(open + 1, close + 1 - open));
        text = text.substr(close + 2);
    }
    return groups;
}

std::vector<std::vector<std::string>> Rows(std::string group) {
    std::vector<std::vector<std::string>> rows;
    for (;;) {
        const size_t open = group.find('[');
        if (open == std::string::npos)
            break;
        const size_t close = group.find(']', open);
        if (close == std::string::npos)
            break;
        std::string row = group.substr(open + 1, close - open - 1);
        group = group.substr(close + 1);
        row.erase(std::remove(row.begin(), row.end(), '"'), row.end());
        std::vector<std::string> columns;
        size_t start = 0;
        for (int k = 0; k < 3; ++k) {
            const size_t comma = row.find(',', start);
            if (comma == std::string::npos)
                break;
            columns.push_back(row.substr(start, comma - start));
            start = comma + 1;
        }
        columns.push_back(row.substr(start));
        rows.push_back(columns);
    }
    return rows;
}

std::map<std::string, std::vector<std::string>> Quotes(const TSimMarket& market,
                                                       const std::string& codes) {
    std::string reply = FetchUtf8(market, "/list=" + codes);
    std::vector<std::string_view> lines;
    TGetWebData::SplitReply(reply, lines, false);
    std::map<std::string, std::vector<std::string>> quotes;
    for (std::string_view line : lines) {
        TFields f;
        TGetWebData::SplitFields(line, f);
        quotes[std::string(f[0])] = std::vector<std::string>(f.begin(), f.end());
    }
    return quotes;
}

QImage LoadGif(const std::string& bytes) {
    return QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "GIF");
}

constexpr const char* kRankingQuery =
    "/?format=text&rn=@&func=StockList.fill1();StockList.refresh();&list=stock_sh_up_d_10,"
    "stock_sh_down_d_10,stock_sz_up_d_10,stock_sz_down_d_10,stock_sh_volume_d_10,"
    "stock_sh_amount_d_10,stock_sz_volume_d_10,stock_sz_amount_d_10,warrant_up_d_10,"
    "warrant_down_d_10,stock_b_up_d_10,stock_b_down_d_10,fund_up_d_10,fund_down_d_10";

}  // namespace

class MarketMinutes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        SetDataDirs(tmp_.path() + QStringLiteral("/"), tmp_.path() + QStringLiteral("/"));
    }
    QTemporaryDir tmp_;
};

TEST_F(MarketMinutes, TheDaysMinutesSoFarFollowTheClock) {
    auto market = StartMarket(PinnedAt("10:00:00"));
    const struct {
        const char* time;
        size_t minutes;
        const char* last;
    } cases[] = {
        {"09:20:00", 0, ""},       {"09:30:00", 1, "0930"},   {"10:00:00", 31, "1000"},
        {"10:00:59", 31, "1000"},  {"12:00:00", 121, "1130"}, {"13:05:30", 126, "1305"},
        {"16:00:00", 241, "1500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        Fetch(*market, std::string("/_control?pin=") + c.time);
        const std::string reply = Fetch(*market, "/flashdata/hushen/minute/sh600000.js");
        EXPECT_EQ(reply.rfind("min_data=\"\\n\\\n", 0), 0u);
        EXPECT_EQ(reply.substr(reply.size() - 3), "\";\n");
        std::string date;
        const auto history = HistoryText(reply, &date);
        ASSERT_TRUE(history.has_value());
        EXPECT_EQ(date, "date:240315");
        const std::vector<std::string> records = SplitOn(*history, ';');
        ASSERT_EQ(records.size(), c.minutes + 1);  // each record ends in ";"
        EXPECT_EQ(records.back(), "");
        if (c.minutes == 0)
            continue;
        EXPECT_EQ(records[c.minutes - 1].substr(0, 4), c.last);
        if (c.minutes > 121) {  // the lunch break is skipped
            EXPECT_EQ(records[120].substr(0, 4), "1130");
            EXPECT_EQ(records[121].substr(0, 4), "1301");
        }
        // The series takes the text as it comes.
        TRealTimeData series(tmp_.path() + QStringLiteral("/sh600000.dat"));
        series.ReplaceWithHistory(*history);
        const std::vector<MinutePoint> points = series.Lock().Points();
        ASSERT_EQ(points.size(), c.minutes);
        for (size_t i = 1; i < points.size(); ++i) {
            EXPECT_GT(points[i].Minute, points[i - 1].Minute);
            EXPECT_GE(points[i].Volume, points[i - 1].Volume);
        }
    }
}

TEST_F(MarketMinutes, TheLastMinuteMatchesTheQuote) {
    auto market = StartMarket(PinnedAt("10:00:00"));
    for (const char* code : {"sh600000", "sz000001", "sz300059", "sh000001", "sh510050"}) {
        SCOPED_TRACE(code);
        const auto quote = Quotes(*market, std::string(code) + ",").at(code);
        const auto history =
            HistoryText(Fetch(*market, std::string("/flashdata/hushen/minute/") + code + ".js"));
        ASSERT_TRUE(history.has_value());
        const std::vector<std::string> records = SplitOn(*history, ';');
        ASSERT_GE(records.size(), 2u);
        const std::vector<std::string> last = SplitOn(records[records.size() - 2], ',');
        ASSERT_EQ(last.size(), 3u);
        EXPECT_EQ(last[0], "1000");
        EXPECT_EQ(PriceToMilli(last[1]), PriceToMilli(quote[4]));
        EXPECT_EQ(std::stoll(last[2]), std::stoll(quote[9]) / 100);  // lots
    }
}

TEST_F(MarketMinutes, ARunningClockAddsMinutes) {
    int64_t real = 0;
    TMarketOptions options = PinnedAt("10:00:00");
    options.pinned = false;
    options.speed = 60;
    options.realMillis = [&real] { return real; };
    auto market = StartMarket(std::move(options));
    const auto count = [&] {
        return SplitOn(*HistoryText(Fetch(*market, "/flashdata/hushen/minute/sz000001.js")), ';')
                   .size() -
               1;
    };
    EXPECT_EQ(count(), 31u);
    real += 60000;  // one real minute: a simulated hour
    EXPECT_EQ(count(), 91u);
}

TEST(MarketServices, MinuteServiceDoesNotKnowEveryCode) {
    auto market = StartMarket(PinnedAt("10:00:00"));
    for (const char* code : {"hk00700", "hkHSI", "sz600000", "sh999999", "SH600000"}) {
        const std::string reply =
            Fetch(*market, std::string("/flashdata/hushen/minute/") + code + ".js");
        EXPECT_EQ(reply, "http_status=\"404\";") << code;
        EXPECT_EQ(reply.size(), 18u);
    }
    // A suspended stock exists but has no minutes.
    const auto history = HistoryText(Fetch(*market, "/flashdata/hushen/minute/sz000024.js"));
    ASSERT_TRUE(history.has_value());
    EXPECT_EQ(*history, "");
}

// The JSON query and the minute file tell the same minutes of the same
// day; the query counts STAR volumes in shares, the file in lots, so the
// two read alike only when each keeps to its unit.
TEST(MarketServices, MinuteQueryTellsWhatTheMinuteFileTells) {
    auto market = StartMarket(PinnedAt("10:00:00"));
    const std::string kQuery = "/appstock/app/minute/query?code=";
    for (const char* code : {"sh600000", "sz300059", "sh688981", "sh000001", "sh510050"}) {
        SCOPED_TRACE(code);
        const std::string reply = Fetch(*market, kQuery + code);
        const auto query = ParseMinuteQueryReply(reply, code);
        const auto file = ParseMinuteReply(
            Fetch(*market, std::string("/flashdata/hushen/minute/") + code + ".js"));
        ASSERT_TRUE(query && file);
        EXPECT_EQ(query->Text, file->Text);
        EXPECT_EQ(query->Day, kTestDate);
        EXPECT_EQ(SplitOn(query->Text, ';').size(), 32u);  // 09:30 to 10:00, and the last ";"
    }
    // What the service does not have: "code" other than 0, and nothing read.
    for (const char* code : {"hk00700", "sz600000", "sh999999", ""}) {
        const std::string reply = Fetch(*market, kQuery + code);
        const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
        EXPECT_TRUE(root.contains(QLatin1String("code"))) << code;
        EXPECT_NE(root.value(QLatin1String("code")).toInt(), 0) << code;
        EXPECT_FALSE(ParseMinuteQueryReply(reply, code).has_value()) << code;
    }
    // The malformed switch breaks one line, so the whole reply goes unread.
    TFaultSwitches faults;
    faults.malformed = true;
    market->SetFaults(faults);
    EXPECT_FALSE(ParseMinuteQueryReply(Fetch(*market, kQuery + "sh600000"), "sh600000"));
}

TEST(MarketServices, RankingsFourteenGroupsOfTenRankedRows) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const std::string reply = FetchUtf8(*market, kRankingQuery);
    const auto quotes = Quotes(*market, AllCodes(*market));
    const std::vector<std::string> groups = Groups(reply);
    ASSERT_EQ(groups.size(), 14u);
    const TMarketCatalogue& catalogue = market->Catalogue();
    // list index -> who may appear, and how column 3 orders the rows
    enum TOrder { Descending, Ascending };
    // Shanghai's A shares, the STAR market's among them.
    const auto shanghai = [](const TSecurity& s) {
        return s.IsShanghai() &&
               (s.kind == TSecurityClass::AShare || s.kind == TSecurityClass::ChiNext);
    };
    const struct {
        std::function<bool(const TSecurity&)> member;
        TOrder order;
        int column3;  // 0 percent, 1 lots, 2 ten thousands, 3 change
    } lists[] = {
        {shanghai, Descending, 0},
        {shanghai, Ascending, 0},
        {[](const TSecurity& s) {
             return s.IsShenzhen() &&
                    (s.kind == TSecurityClass::AShare || s.kind == TSecurityClass::ChiNext);
         },
         Descending, 0},
        {[](const TSecurity& s) {
             return s.IsShenzhen() &&
                    (s.kind == TSecurityClass::AShare || s.kind == TSecurityClass::ChiNext);
         },
         Ascending, 0},
        {shanghai, Descending, 1},
        {shanghai, Descending, 2},
        {[](const TSecurity& s) {
             return s.IsShenzhen() &&
                    (s.kind == TSecurityClass::AShare || s.kind == TSecurityClass::ChiNext);
         },
         Descending, 1},
        {[](const TSecurity& s) {
             return s.IsShenzhen() &&
                    (s.kind == TSecurityClass::AShare || s.kind == TSecurityClass::ChiNext);
         },
         Descending, 2},
        {[](const TSecurity& s) { return s.kind == TSecurityClass::Warrant; }, Descending, 3},
        {[](const TSecurity& s) { return s.kind == TSecurityClass::Warrant; }, Ascending, 3},
        {[](const TSecurity& s) { return s.kind == TSecurityClass::BShare; }, Descending, 0},
        {[](const TSecurity& s) { return s.kind == TSecurityClass::BShare; }, Ascending, 0},
        {[](const TSecurity& s) { return s.kind == TSecurityClass::Fund; }, Descending, 0},
        {[](const TSecurity& s) { return s.kind == TSecurityClass::Fund; }, Ascending, 0},
    };
    for (size_t g = 0; g < groups.size(); ++g) {
        SCOPED_TRACE(g);
        const auto rows = Rows(groups[g]);
        ASSERT_EQ(rows.size(), 10u);
        double previous = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), 4u);
            // The dialog shows the code without its prefix; find the full one.
            const TSecurity* s = nullptr;
            for (const TSecurity& candidate : catalogue.All()) {
                if (candidate.ShortCode() == rows[r][0].substr(2) && candidate.code == rows[r][0])
                    s = &candidate;
            }
            ASSERT_NE(s, nullptr) << rows[r][0];
            EXPECT_TRUE(lists[g].member(*s)) << s->code;
            EXPECT_EQ(rows[r][1], s->name);
            const auto& q = quotes.at(s->code);
            EXPECT_EQ(rows[r][3], q[4]) << "price";
            const int64_t price = PriceToMilli(q[4]), prev = PriceToMilli(q[3]);
            double key = 0;
            switch (lists[g].column3) {
                case 0:
                    key = std::stod(rows[r][2]);
                    EXPECT_NEAR(key, (price - prev) * 100.0 / prev, 0.0051);
                    break;
                case 1:
                    key = std::stod(rows[r][2]);
                    EXPECT_EQ(std::stoll(rows[r][2]), std::stoll(q[9]) / 100);
                    break;
                case 2:
                    key = std::stod(rows[r][2]);
                    EXPECT_NEAR(key, std::stod(q[10]) / 10000, 0.0051);
                    break;
                case 3:  // ranked by gain, showing the change in yuan
                    key = (price - prev) * 100.0 / prev;
                    EXPECT_EQ(PriceToMilli(rows[r][2]), price - prev);
                    break;
            }
            if (r > 0) {
                if (lists[g].order == Descending)
                    EXPECT_LE(key, previous);
                else
                    EXPECT_GE(key, previous);
            }
            previous = key;
        }
    }
    // Up lists lead with gains, down lists with losses.
    EXPECT_GT(std::stod(Rows(groups[0])[0][2]), 0);
    EXPECT_LT(std::stod(Rows(groups[1])[0][2]), 0);

    // Only the lists asked for, in the order asked.
    const auto some =
        Groups(FetchUtf8(*market, "/?list=fund_down_d_10,nosuchlist,stock_b_up_d_10"));
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0], groups[13]);
    EXPECT_EQ(some[1], groups[10]);
}

TEST(MarketServices, ChartPicturesOfEveryKindAreGifsOfTheRightSize) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    ASSERT_EQ(ChartKinds().size(), 28u);
    for (const std::string& kind : ChartKinds()) {
        for (const char* code : {"sh600000", "sz399001"}) {
            SCOPED_TRACE(kind + " " + code);
            const TProbeReply r =
                ProbeGet(market->Port(), "/newchart/" + kind + "/n/" + code + ".gif");
            ASSERT_TRUE(r.Ok());
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.Header("Content-Type"), "image/gif");
            const QImage image = LoadGif(r.body);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.width(), 545);
            EXPECT_EQ(image.height(), 301);
            std::set<QRgb> colours;
            for (int y = 0; y < image.height(); y += 3) {
                for (int x = 0; x < image.width(); x += 3)
                    colours.insert(image.pixel(x, y));
            }
            EXPECT_GE(colours.size(), 5u);  // drawn, not blank
        }
    }
    // The intraday picture moves with the clock.
    const std::string before = Fetch(*market, "/newchart/min/n/sh600000.gif");
    Fetch(*market, "/_control?pin=11:00:00");
    EXPECT_NE(Fetch(*market, "/newchart/min/n/sh600000.gif"), before);

    for (const char* path : {"/newchart/yearly/n/sh600000.gif", "/newchart/daily/n/hk00700.gif",
                             "/newchart/daily/n/sz600000.gif", "/newchart/daily/sh600000.gif",
                             "/newchart/daily/n/sh600000.png"}) {
        EXPECT_EQ(ProbeGet(market->Port(), path).status, 404) << path;
    }
}

TEST(GifWriter, EveryPixelSurvivesTheRoundTrip) {
    std::mt19937 random(42);
    const auto palette = [](int n) {
        std::vector<TIndexedImage::TColor> colours;
        for (int i = 0; i < n; ++i)
            colours.push_back({static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i),
                               static_cast<uint8_t>(i * 11)});
        return colours;
    };
    struct TCase {
        const char* what;
        int width, height, colours;
        bool noise;
    };
    const TCase cases[] = {
        {"one pixel, two colours", 1, 1, 2, true},
        {"chart size, sixteen colours of noise", 545, 301, 16, true},
        {"256 colours of noise", 300, 200, 256, true},
        {"five colours, not a power of two", 64, 64, 5, true},
        {"one long run", 1000, 40, 3, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TIndexedImage image(c.width, c.height, palette(c.colours));
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                image.Set(x, y, static_cast<uint8_t>(c.noise ? random() % c.colours : 1));
        }
        const std::string gif = EncodeGif(image);
        EXPECT_EQ(gif.substr(0, 6), "GIF89a");
        EXPECT_EQ(gif.back(), '\x3B');
        const QImage loaded = LoadGif(gif);
        ASSERT_FALSE(loaded.isNull());
        ASSERT_EQ(loaded.width(), c.width);
        ASSERT_EQ(loaded.height(), c.height);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const TIndexedImage::TColor want = image.Palette()[image.At(x, y)];
                wrong += loaded.pixel(x, y) != qRgb(want.r, want.g, want.b);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(MarketServices, LookupCatalogueHoldsEverySecurity) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const TProbeReply r = ProbeGet(market->Port(), "/searchFile/ajax.xml");
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Header("Content-Type"), "text/xml; charset=utf-8");
    // The lookup reads the file as UTF-8 and cuts entries between the markers.
    std::string text = r.body;
    std::vector<std::string> entries;
    for (size_t at = text.find("text:'"); at != std::string::npos; at = text.find("text:'")) {
        text.erase(0, at + 6);
        const size_t end = text.find("',");
        if (end != std::string::npos && end > 0)
            entries.push_back(text.substr(0, end));
    }
    ASSERT_EQ(entries.size(), market->Catalogue().All().size());
    std::set<std::string> displays;
    for (const std::string& e : entries) {
        const size_t space = e.find(' '), tab = e.find('\t');
        ASSERT_NE(space, std::string::npos) << e;
        ASSERT_NE(tab, std::string::npos) << e;
        ASSERT_LT(space, tab);
        displays.insert(e.substr(0, tab));
    }
    EXPECT_EQ(displays.count("600000 浦发银行"), 1u);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "600000 浦发银行\tpfyh"), 1);
    EXPECT_EQ(displays.count("00700 腾讯控股"), 1u);
    const auto matching = [&](const std::string& typed) {
        return std::count_if(entries.begin(), entries.end(), [&](const std::string& e) {
            return e.find(typed) != std::string::npos;
        });
    };
    EXPECT_EQ(matching("浦发"), 1);
    EXPECT_EQ(matching("pfyh"), 1);
    EXPECT_GE(matching("000001"), 2);  // the Shanghai index and the Shenzhen stock
    EXPECT_GT(matching("6"), 11);
}

TEST(MarketServices, IndexCatalogueIsAnIniTextInGbk) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const TProbeReply r = ProbeGet(market->Port(), "/down/zs.txt");
    ASSERT_TRUE(r.Ok());
    const std::string text = DecodeGbk(r.body);
    std::vector<std::string> sections;
    std::map<std::string, std::string> keys;
    std::string section;
    for (std::string line : SplitOn(text, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            sections.push_back(section);
            continue;
        }
        const size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        EXPECT_EQ(line.substr(0, 2), section) << line;
        keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"sh", "sz", "hk"}));
    size_t indices = 0;
    for (const TSecurity& s : market->Catalogue().All()) {
        if (!s.IsIndex())
            continue;
        ++indices;
        EXPECT_EQ(keys[s.code], s.name) << s.code;
    }
    EXPECT_EQ(keys.size(), indices);
    EXPECT_EQ(keys["sz399107"], "深证Ａ指");
}

TEST(MarketServices, FloatSharesForTheCodesAsked) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const TMarketCatalogue& catalogue = market->Catalogue();
    const auto shares = [&](const char* code) {
        return std::to_string(catalogue.Find(code)->floatShares);
    };
    const struct {
        const char* query;
        std::string reply;
    } cases[] = {
        {"600000,000001,00700", "600000=" + shares("sh600000") + "|000001=" + shares("sz000001") +
                                    "|00700=" + shares("hk00700")},
        {"999999,600000", "600000=" + shares("sh600000")},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fetch(*market, std::string("/php/getltgb.php?stock=") + c.query), c.reply)
            << c.query;
}

TEST(MarketServices, VersionCheckAndInstaller) {
    auto plain = StartMarket(PinnedAt("10:30:00"));
    EXPECT_EQ(Fetch(*plain, "/getnewver.php?ver=0123456789abcdef0123456789abcdef"), "380");
    const TProbeReply installer = ProbeGet(plain->Port(), "/down.php?file=down/Setup.exe");
    ASSERT_TRUE(installer.Ok());
    EXPECT_EQ(installer.Header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(installer.body.substr(0, 2), "MZ");
    EXPECT_EQ(ProbeGet(plain->Port(), "/down.php?file=down/Other.exe").status, 404);

    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/Setup.exe");
    const std::string bytes("setup\0bytes\xff", 12);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    TMarketOptions options = PinnedAt("10:30:00");
    options.latestVersion = "390<!--x-->";
    options.installerFile = path.toStdString();
    auto newer = StartMarket(options);
    EXPECT_EQ(Fetch(*newer, "/getnewver.php?ver=x"), "390<!--x-->");
    EXPECT_EQ(Fetch(*newer, "/down.php?file=down/Setup.exe"), bytes);
    for (const char* file : {"Setup.exe.manifest", "Setup.exe.manifest.sig"})
        EXPECT_EQ(ProbeGet(newer->Port(), std::string("/down.php?file=down/") + file).status, 404);

    // The manifest and its signature are served beside the installer; the
    // cut fault announces the whole body and breaks off halfway.
    const QString manifestPath = tmp.path() + QStringLiteral("/Setup.exe.manifest");
    const QString sigPath = manifestPath + QStringLiteral(".sig");
    for (const auto& [name, data] : {std::pair{manifestPath, QByteArray("version=390\n")},
                                     std::pair{sigPath, QByteArray(64, '\x5a')}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    options.manifestFile = manifestPath.toStdString();
    options.manifestSignatureFile = sigPath.toStdString();
    options.faults.cut = true;
    options.faults.pathPrefix = "/down/";
    auto signedMarket = StartMarket(options);
    EXPECT_EQ(Fetch(*signedMarket, "/down.php?file=down/Setup.exe.manifest"), "version=390\n");
    EXPECT_EQ(Fetch(*signedMarket, "/down.php?file=down/Setup.exe.manifest.sig"),
              std::string(64, '\x5a'));
    const TProbeReply cut = ProbeGet(signedMarket->Port(), "/down/zs.txt");
    EXPECT_EQ(cut.outcome, TProbeReply::TOutcome::Closed);
    options.faults = {};

    options.installerFile = QString(tmp.path() + QStringLiteral("/missing.exe")).toStdString();
    TSimMarket broken(options);
    std::string error;
    EXPECT_FALSE(broken.Start(&error));
    EXPECT_NE(error.find("missing.exe"), std::string::npos) << error;
}

TEST(MarketServices, SmsGatewayDecodesTheFormAndHidesThePassword) {
    QTemporaryDir tmp;
    TMarketOptions options = PinnedAt("10:30:00");
    options.logTarget = QString(tmp.path() + QStringLiteral("/requests.log")).toStdString();
    auto market = StartMarket(options);
    // The form as the SMS sender builds it: GBK bytes, percent-encoded.
    const auto encode = [](const std::string& utf8) {
        std::string out;
        for (unsigned char c : EncodeGbk(utf8)) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out += static_cast<char>(c);
            } else {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%%%02X", c);
                out += buf;
            }
        }
        return out;
    };
    const std::string message = "浦发银行已经达到警戒价位:10.50 & 100%";
    const std::string body = "username=13800138000&password=" + encode("s3cret&=") +
                             "&sendto=13800138000&message=" + encode(message);
    const TProbeReply r =
        ProbePost(market->Port(), "/fetion.php", "application/x-www-form-urlencoded", body);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.status, 200);
    const std::vector<TSmsMessage> sent = market->SmsMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].username, "13800138000");
    EXPECT_EQ(sent[0].password, "s3cret&=");
    EXPECT_EQ(sent[0].sendto, "13800138000");
    EXPECT_EQ(sent[0].message, message);

    QFile log(QString::fromStdString(options.logTarget));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string logged = log.readAll().toStdString();
    EXPECT_NE(logged.find("POST /fetion.php HTTP/1.1"), std::string::npos);
    EXPECT_NE(logged.find("password=<hidden>&sendto=13800138000"), std::string::npos);
    EXPECT_EQ(logged.find("s3cret"), std::string::npos);
    EXPECT_NE(logged.find(message), std::string::npos);  // the decoded text is noted

    EXPECT_EQ(ProbeGet(market->Port(), "/fetion.php").status, 405);
    EXPECT_EQ(ProbePost(market->Port(), "/fetion.php", "application/x-www-form-urlencoded",
                        "username=1&password=2&message=3")
                  .status,
              400);
    EXPECT_EQ(market->SmsMessages().size(), 1u);
}

TEST(MarketServices, PushServicesLogWhatTheyTookWithoutTheKeys) {
    QTemporaryDir tmp;
    TMarketOptions options = PinnedAt("10:30:00");
    options.logTarget = QString(tmp.path() + QStringLiteral("/requests.log")).toStdString();
    auto market = StartMarket(options);
    const char* kJsonType = "application/json; charset=utf-8";
    EXPECT_EQ(ProbePost(market->Port(), "/push", kJsonType,
                        R"({"device_key":"bark-key-9","title":"标题","body":"内容","group":"g"})")
                  .status,
              200);
    EXPECT_EQ(ProbePost(market->Port(), "/robot/send?access_token=dt-token-9&timestamp=1&sign=x",
                        kJsonType, R"({"msgtype":"text","text":{"content":"钉钉"}})")
                  .status,
              200);
    // Not the shape of any push: refused, nothing taken.
    EXPECT_EQ(ProbePost(market->Port(), "/push", kJsonType, "{").status, 400);
    EXPECT_EQ(ProbePost(market->Port(), "/a/b/c", "text/plain", "x").status, 405);
    EXPECT_EQ(ProbeGet(market->Port(), "/push").status, 404);

    const std::vector<TPushMessage> pushes = market->PushMessages();
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].service, "bark");
    EXPECT_EQ(pushes[0].key, "bark-key-9");
    EXPECT_EQ(pushes[0].title, "标题");
    EXPECT_EQ(pushes[0].text, "内容");
    EXPECT_EQ(pushes[1].service, "dingtalk");
    EXPECT_EQ(pushes[1].text, "钉钉");

    QFile log(QString::fromStdString(options.logTarget));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string logged = log.readAll().toStdString();
    EXPECT_NE(logged.find("push via bark: 标题 / 内容"), std::string::npos) << logged;
    EXPECT_NE(logged.find(R"("device_key":"<hidden>")"), std::string::npos) << logged;
    EXPECT_NE(logged.find("/robot/send?access_token=<hidden>&timestamp=1&sign=<hidden>"),
              std::string::npos)
        << logged;
    EXPECT_EQ(logged.find("bark-key-9"), std::string::npos);
    EXPECT_EQ(logged.find("dt-token-9"), std::string::npos);
}

TEST(MarketServices, EveryRequestIsLoggedAndRemembered) {
    QTemporaryDir tmp;
    TMarketOptions options = PinnedAt("10:30:00");
    options.logTarget = QString(tmp.path() + QStringLiteral("/requests.log")).toStdString();
    auto market = StartMarket(options);
    THttpProbe probe(market->Port());
    const TProbeReply r = probe.Exchange(
        "GET /list=sh600000, HTTP/1.1\r\nHost: 127.0.0.1\r\nReferer: https://example.test/\r\n"
        "Authorization: Basic dXNlcjpwYXNz\r\nConnection: close\r\n\r\n",
        5000);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(ProbeGet(market->Port(), "/nowhere").status, 404);

    QFile log(QString::fromStdString(options.logTarget));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string logged = log.readAll().toStdString();
    const char* expected =
        "#1 GET /list=sh600000, HTTP/1.1\n"
        "  Host: 127.0.0.1\n"
        "  Referer: https://example.test/\n"
        "  Authorization: <hidden>\n"
        "  Connection: close\n"
        "  body (0 bytes)\n"
        "#2 GET /nowhere HTTP/1.1\n";
    EXPECT_EQ(logged.substr(0, std::strlen(expected)), expected);

    const std::vector<THttpRequest> requests = market->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/list=sh600000,");
    EXPECT_EQ(requests[0].Header("referer"), "https://example.test/");
    EXPECT_EQ(requests[1].target, "/nowhere");
}

TEST(MarketServices, WrongPathsAndMethodsGetErrorPages) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const TProbeReply missing = ProbeGet(market->Port(), "/no/such/service");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.Header("Content-Type"), "text/html; charset=GBK");
    EXPECT_NE(DecodeGbk(missing.body).find("404 Not Found"), std::string::npos);
    EXPECT_EQ(ProbePost(market->Port(), "/list=sh600000,", "text/plain", "x").status, 405);
}

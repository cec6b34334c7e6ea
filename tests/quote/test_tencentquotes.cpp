// The second quote service's reader on hand-made lines: each kind of line
// gives the texts the first service's reader shows for the same quote.

#include "quote/gbk.h"
#include "quote/tencentquotes.h"
#include "quotefixture.h"

#include <map>

namespace {

// A statement whose fields are "0" unless given; `count` fields in all.
std::string Line(const std::string& code, const std::map<size_t, std::string>& fields,
                 size_t count = 74) {
    std::string values;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            values += '~';
        const auto it = fields.find(i);
        values += it != fields.end() ? it->second : i == 29 ? "" : "0";
    }
    return "v_" + code + "=\"" + values + "\";\n";
}

// Five bid and five ask levels from the best one, a tick apart, each of
// `volume` (as the service counts it).
std::map<size_t, std::string> Book(std::map<size_t, std::string> fields, const char* bid,
                                   const char* ask, const char* volume, int decimals = 2) {
    const double tick = decimals == 3 ? 0.001 : 0.01;
    for (int k = 0; k < 5; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimals, std::atof(bid) - k * tick);
        fields[9 + 2 * k] = text;
        fields[10 + 2 * k] = volume;
        std::snprintf(text, sizeof text, "%.*f", decimals, std::atof(ask) + k * tick);
        fields[19 + 2 * k] = text;
        fields[20 + 2 * k] = volume;
    }
    return fields;
}

struct TExpected {
    const char* Record;
    const char* Price;
    const char* Change;
    const char* ChangePct;
    const char* Volume;
    const char* Amount;
    const char* BidVol;     // lots; "-" where none
    const char* Level1Vol;  // shares, as the first service sends them
    const char* OrderRatio;
    const char* Turnover;
    const char* Time;
};

class TencentQuotes : public QuoteFixture {
protected:
    void SetUp() override {
        QuoteFixture::SetUp();
        for (const char* code : {"600000", "688981", "510050", "00700", "000024", "002241"})
            ASSERT_TRUE(lists_.AddStock(code, ""));
        Stock("600000").Update([](TQuoteData& q) { q.FloatShares = 100000; });
        Stock("688981").Update([](TQuoteData& q) { q.FloatShares = 100000; });
        AddIndex("sh000001");
        AddIndex("hkHSI");
    }
    TTencentQuotes Reader() { return TTencentQuotes(lists_, Services()); }
};

TEST_F(TencentQuotes, EachKindOfLineGivesTheFirstServicesTexts) {
    const std::string reply =
        // A Shanghai share in the session: lots, the exact amount.
        Line("sh600000", Book({{1, "浦发银行"},
                               {2, "600000"},
                               {3, "10.06"},
                               {4, "10.00"},
                               {5, "10.01"},
                               {6, "123456"},
                               {30, "20261215103005"},
                               {33, "10.10"},
                               {34, "9.98"},
                               {35, "10.06/123456/124000000"},
                               {37, "12400"}},
                              "10.05", "10.06", "300")) +
        // STAR: volumes in shares.
        Line("sh688981", Book({{1, "中芯国际"},
                               {2, "688981"},
                               {3, "50.00"},
                               {4, "49.00"},
                               {5, "49.50"},
                               {6, "400000"},
                               {30, "20261215103005"},
                               {33, "50.50"},
                               {34, "49.10"},
                               {35, "50.00/400000/20000000"}},
                              "49.99", "50.00", "1234")) +
        // An ETF with three decimals, on a shorter line.
        Line("sh510050",
             Book({{1, "50ETF"},
                   {2, "510050"},
                   {3, "2.412"},
                   {4, "2.400"},
                   {5, "2.401"},
                   {6, "1000000"},
                   {30, "20261215103005"},
                   {33, "2.415"},
                   {34, "2.399"},
                   {35, "2.412/1000000/241200000"}},
                  "2.411", "2.412", "50", 3),
             49) +
        // Hong Kong's real-time form: shares, its own time form, three
        // decimals of change.
        Line("r_hk00700", Book({{1, "腾讯控股"},
                                {2, "00700"},
                                {3, "320.400"},
                                {4, "318.000"},
                                {5, "319.000"},
                                {6, "15000000"},
                                {30, "2026/12/15 10:30:05"},
                                {33, "321.000"},
                                {34, "317.800"},
                                {35, "320.400/15000000/4800000000"}},
                               "320.200", "320.400", "1000", 3)) +
        // Suspended: no open, no volume; the price only the last close.
        Line("sz000024", {{1, "招商地产"},
                          {2, "000024"},
                          {3, "18.00"},
                          {4, "18.00"},
                          {5, "0.00"},
                          {30, "20261215103005"},
                          {35, "18.00/0/0"}}) +
        // A real line before the open (the auction's price, nothing traded).
        "v_sz002241=\"51~歌尔股份~002241~22.26~22.27~0.00~0~0~0~22.26~1004~0.00~0~0.00~0~0.00~0~"
        "0.00~0~22.26~1004~0.00~558~0.00~0~0.00~0~0.00~0~~20250509092233~-0.01~-0.04~0.00~0.00~"
        "22.26/0/0~0~0~0.00~28.21~~0.00~0.00~0.00~686.46~777.09~2.31~24.50~20.04\";\n" +
        "v_pv_none_match=\"1\";\n";
    Reader().ApplyStockReply(reply);

    const TExpected table[] = {
        {"600000", "10.06", "0.060", "0.60%", "123,456", "12,400", "300", "30000", "0.00%", "1.23%",
         "10:30:05"},
        {"688981", "50.00", "1.000", "2.04%", "4,000", "2,000", "12", "1234", "0.00%", "0.04%",
         "10:30:05"},
        {"510050", "2.412", "0.012", "0.50%", "1,000,000", "24,120", "50", "5000", "0.00%", "0.00%",
         "10:30:05"},
        {"00700", "320.400", "2.400", "0.755%", "150,000", "480,000", "-", "", "-", "-",
         "10:30:05"},
        {"000024", "18.00", "-", "-", "0", "0", "0", "0", "0.00%", "0.00%", "10:30:05"},
        {"002241", "22.27", "-", "-", "0", "0", "1004", "100400", "-21.75%", "0.00%", "09:22:33"},
    };
    for (const TExpected& e : table) {
        SCOPED_TRACE(e.Record);
        const TQuoteData q = Stock(e.Record).Quote();
        EXPECT_EQ(q.Price, e.Price);
        EXPECT_EQ(q.Change, e.Change);
        EXPECT_EQ(q.ChangePct, e.ChangePct);
        EXPECT_EQ(q.VolumeText, e.Volume);
        EXPECT_EQ(q.AmountText, e.Amount);
        EXPECT_EQ(q.BidVol, e.BidVol);
        EXPECT_EQ(q.Bids[0].Vol, e.Level1Vol);
        EXPECT_EQ(q.OrderRatio, e.OrderRatio);
        EXPECT_EQ(q.TurnoverRate, e.Turnover);
        EXPECT_EQ(q.QuoteTime, e.Time);
        EXPECT_EQ(q.PriceMilli, PriceToMilli(q.Price));
    }
    // The day of the time stamp, in either form.
    EXPECT_EQ(Stock("600000").Quote().QuoteDay, 20261215);
    EXPECT_EQ(Stock("00700").Quote().QuoteDay, 20261215);
    EXPECT_EQ(Stock("002241").Quote().QuoteDay, 20250509);
    // Names and full codes are learned and stored as the first service's are.
    EXPECT_EQ(Stock("600000").Quote().CodeEx, "sh600000");
    EXPECT_EQ(Stock("00700").Quote().CodeEx, "hk00700");
    EXPECT_EQ(Stock("00700").Quote().Name, "腾讯控股");
    EXPECT_NE(std::find(saved_.begin(), saved_.end(),
                        std::make_tuple(std::string("002241"), std::string("Name"),
                                        std::string("歌尔股份"))),
              saved_.end());
    // The session's quotes feed the series; the pre-open one empties it.
    EXPECT_EQ(Points(Stock("600000")).size(), 1u);
    EXPECT_EQ(Points(Stock("600000"))[0].Volume, 12345600);
    EXPECT_EQ(Points(Stock("688981"))[0].Volume, 400000);
    EXPECT_TRUE(Points(Stock("002241")).empty());
}

TEST_F(TencentQuotes, IndexLinesAreShortAndCarryNoCounts) {
    Index("sh000001").Update([](TQuoteData& q) { q.BidPrice = "812"; });
    Reader().ApplyIndexReply(Line("sh000001",
                                  {{1, "上证指数"},
                                   {2, "000001"},
                                   {3, "3200.123"},
                                   {4, "3190.000"},
                                   {5, "3191.000"},
                                   {6, "300000000"},
                                   {30, "20261215103005"},
                                   {33, "3205.000"},
                                   {34, "3188.000"},
                                   {35, "3200.12/300000000/400000000000"}},
                                  49) +
                             Line("r_hkHSI",
                                  {{1, "恒生指数"},
                                   {2, "HSI"},
                                   {3, "17000.500"},
                                   {4, "17100.000"},
                                   {5, "17050.000"},
                                   {30, "2026/12/15 10:30:05"},
                                   {33, "17120.000"},
                                   {34, "16980.000"},
                                   {35, "17000.500/0/45000000000"}},
                                  49));
    const TQuoteData sh = Index("sh000001").Quote();
    EXPECT_EQ(sh.Price, "3200.123");
    EXPECT_EQ(sh.Change, "10.123");
    EXPECT_EQ(sh.ChangePct, "0.32%");
    EXPECT_EQ(sh.VolumeText, "300,000,000");
    EXPECT_EQ(sh.AmountText, "40,000,000");
    EXPECT_EQ(sh.High, "3205.000");
    // Counts from the other service do not stay beside these figures.
    EXPECT_EQ(sh.BidPrice, "-");
    const TQuoteData hsi = Index("hkHSI").Quote();
    EXPECT_EQ(hsi.Change, "-99.500");
    EXPECT_EQ(hsi.ChangePct, "-0.582%");
    EXPECT_EQ(hsi.VolumeText, "-");
    EXPECT_EQ(hsi.AmountText, "45,000,000,000");  // unscaled, as the first service's
    EXPECT_EQ(hsi.QuoteTime, "10:30:05");
}

TEST_F(TencentQuotes, BrokenLinesLeaveTheirRowsAndTheRestApply) {
    const std::string good = Line("sh600000", {{1, "浦发银行"},
                                               {2, "600000"},
                                               {3, "10.06"},
                                               {4, "10.00"},
                                               {5, "10.01"},
                                               {6, "100"},
                                               {30, "20261215103005"}});
    Reader().ApplyStockReply(good);
    const TQuoteData before = Stock("600000").Quote();
    ASSERT_EQ(before.Price, "10.06");

    std::string cut = Line("sh600000", {{1, "浦发银行"},
                                        {2, "600000"},
                                        {3, "11.00"},
                                        {4, "10.00"},
                                        {5, "10.01"},
                                        {6, "100"},
                                        {30, "20261215103105"}});
    cut.resize(cut.size() - 3);  // no closing quote, no semicolon
    const std::string cases[] = {
        cut,
        // Too short to carry the fields read.
        "v_sh600000=\"1~浦发银行~600000~11.00~10.00~10.01~5\";",
        // A line run into another: its code field is not its code.
        Line("sh600000",
             {{1, "浦发银行"}, {2, "000001"}, {3, "11.00"}, {4, "10.00"}, {30, "20261215103105"}}),
        // No time that can be read.
        Line("sh600000",
             {{1, "浦发银行"}, {2, "600000"}, {3, "11.00"}, {4, "10.00"}, {30, "2026121510"}}),
        "v_pv_none_match=\"1\";",
        "<html><body><h1>Kinsoku jikou desu!</h1></body></html>",
    };
    for (const std::string& bad : cases) {
        SCOPED_TRACE(bad);
        // The line after the broken one is applied.
        Reader().ApplyStockReply(bad + "\n" +
                                 Line("sz000024", {{1, "招商地产"},
                                                   {2, "000024"},
                                                   {3, "18.00"},
                                                   {4, "18.00"},
                                                   {30, "20261215103105"}}));
        const TQuoteData after = Stock("600000").Quote();
        EXPECT_EQ(after.Price, before.Price);
        EXPECT_EQ(after.QuoteTime, before.QuoteTime);
        EXPECT_EQ(after.Name, before.Name);
        EXPECT_EQ(Stock("000024").Quote().QuoteTime, "10:31:05");
        Stock("000024").Update([](TQuoteData& q) { q.QuoteTime = ""; });
    }
}

TEST_F(TencentQuotes, RefreshAnswersOnlyWithQuotes) {
    struct TCase {
        const char* Name;
        std::string Body;
        QString Error;
        bool Answered;
    };
    const TCase cases[] = {
        {"quotes", EncodeGbk(Line("sh600000", {{2, "600000"}, {30, "20261215103005"}})), {}, true},
        {"unknown codes only", "v_pv_none_match=\"1\";\n", {}, true},
        {"block page", "<h1>Kinsoku jikou desu!</h1>", {}, false},
        {"empty page", "<html></html>", {}, false},
        {"refused", "", QStringLiteral("HTTP 403"), false},
        {"timed out", "", QStringLiteral("timed out"), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> urls;
        TQuoteServices services = Services();
        services.TencentListUrl = "http://tencent.test/q=";
        services.Get = [&](const std::string& url, std::string& reply, QString& error) {
            urls.push_back(url);
            reply = c.Body;
            error = c.Error;
        };
        EXPECT_EQ(TTencentQuotes(lists_, services).GetData("sh600000,hk00700,", "hkHSI,"),
                  c.Answered);
        // Hong Kong codes in the real-time form.
        EXPECT_EQ(urls, (std::vector<std::string>{"http://tencent.test/q=sh600000,r_hk00700,",
                                                  "http://tencent.test/q=r_hkHSI,"}));
    }
    // Nothing to ask, nothing asked, nothing failed.
    TQuoteServices services = Services();
    int asked = 0;
    services.Get = [&](const std::string&, std::string&, QString&) { ++asked; };
    EXPECT_TRUE(TTencentQuotes(lists_, services).GetData("", ""));
    EXPECT_EQ(asked, 0);
}

}  // namespace

// Lines of any length split as a plain split at "~" would, for every field
// read: those up to the amount in 10,000 and the float shares.
TEST(TencentSplit, KeepsEveryFieldItReadsWhateverTheLineLength) {
    uint32_t seed = 7;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (size_t count : {1, 2, 37, 38, 39, 49, 72, 73, 74, 90}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<std::string> plain;
            std::string line;
            for (size_t i = 0; i < count; ++i) {
                // 0 to 20 characters: fields and separators fall anywhere in
                // the sixteen-byte steps.
                std::string field(next() % 21, 'x');
                for (char& c : field)
                    c = static_cast<char>('0' + next() % 10);
                plain.push_back(field);
                line += (i ? "~" : "") + field;
            }
            SCOPED_TRACE(line);
            TFields fields;
            TTencentQuotes::SplitFields(line, fields);
            ASSERT_EQ(fields.size(), std::min<size_t>(count, 73));
            for (size_t i = 0; i < fields.size(); ++i) {
                if (i < 38 || i == 72)
                    EXPECT_EQ(fields[i], plain[i]) << i;
                else
                    EXPECT_EQ(fields[i], "") << i;
            }
        }
    }
}

// Volumes as sent in any form come out as their counts in shares (and the
// best level in lots), the unusual forms and the range's end included.
TEST_F(TencentQuotes, LevelVolumesInEveryFormAsTheirCounts) {
    const struct {
        const char* code;
        const char* sent;
        const char* shares;
        const char* lots;
    } cases[] = {
        {"sh600000", "300", "30000", "300"},
        {"sh600000", "0300", "30000", "300"},
        {"sh600000", "+7", "700", "7"},
        {"sh600000", "0", "0", "0"},
        {"sh600000", "", "0", "0"},
        {"sh600000", "-2", "-200", "-2"},
        {"sh600000", "1234567890123456", "123456789012345600", "1234567890123456"},
        {"sh600000", "12345678901234567", "1234567890123456700", "12345678901234567"},
        {"sh600000", "123456789012345678", "9223372036854775807", "92233720368547758"},
        {"sh688981", "1234", "1234", "12"},
        {"sh688981", "0300", "300", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.sent);
        std::map<size_t, std::string> fields = {
            {1, "名称"},           {2, std::string(c.code).substr(2)},
            {3, "10.00"},          {4, "10.00"},
            {5, "10.00"},          {6, "1"},
            {10, c.sent},          {20, c.sent},
            {30, "20261215103005"}};
        Reader().ApplyStockReply(Line(c.code, fields));
        const TQuoteData q = Stock(std::string(c.code).substr(2)).Quote();
        EXPECT_EQ(q.Bids[0].Vol, c.shares);
        EXPECT_EQ(q.Asks[0].Vol, c.shares);
        EXPECT_EQ(q.BidVol, c.lots);
        EXPECT_EQ(q.AskVol, c.lots);
    }
}

namespace {

// A first-service A-share line: name, the nine figures from open to
// amount, ten book levels of zero, date, time and status.
std::string FirstLine(const std::string& code, const std::string& figures) {
    std::string line = "var hq_str_" + code + "=\"名称," + figures;
    for (int i = 0; i < 20; ++i)
        line += ",0";
    return line + ",2026-12-15,10:30:05,00\";\n";
}

// Either reader, asked for the same codes, names those it got no quote
// for: an empty statement or none, the other's "no match", or a line of
// zeros; a suspended share's line is a quote. Those rows stay as they were.
TEST_F(TencentQuotes, CodesLeftWithoutAQuoteAreNamedAndKeepTheirRows) {
    const std::string stocks = "sh600000,sh688981,sz002241,sz000024,hk00700,";
    const std::string indices = "sh000001,hkHSI,";
    const std::string kFigures = "10.01,10.00,10.06,10.10,9.98,10.05,10.06,123456,1240000";
    const std::string first = FirstLine("sh600000", kFigures) +
                              FirstLine("sh688981", "0.00,0.00,0.00,0.00,0.00,0.00,0.00,0,0.000") +
                              "var hq_str_sz002241=\"\";\n" +
                              FirstLine("sz000024", "0.00,18.00,0.00,0.00,0.00,0.00,0.00,0,0.000");
    const std::string firstIndex = FirstLine("sh000001",
                                             "3191.0,3190.0,3200.1,3205.0,3188.0,"
                                             "0,0,300000000,400000000000");
    const std::string second =
        Line("sh600000", {{1, "浦发银行"},
                          {2, "600000"},
                          {3, "10.06"},
                          {4, "10.00"},
                          {5, "10.01"},
                          {6, "100"},
                          {30, "20261215103005"}}) +
        Line("sh688981", {{2, "688981"}, {30, "20261215103005"}}) + "v_pv_none_match=\"1\";\n" +
        Line("sz000024",
             {{1, "招商地产"}, {2, "000024"}, {3, "18.00"}, {4, "18.00"}, {30, "20261215103005"}});
    const std::string secondIndex =
        Line("sh000001",
             {{1, "上证指数"}, {2, "000001"}, {3, "3200.1"}, {4, "3190.0"}, {30, "20261215103005"}},
             49) +
        "v_pv_none_match=\"1\";\n";

    const struct {
        const char* name;
        std::function<std::unique_ptr<TQuoteReader>(TQuoteServices)> make;
        std::string stockReply, indexReply;
    } readers[] = {
        {"first", [this](TQuoteServices s) { return std::make_unique<TGetWebData>(lists_, s); },
         first, firstIndex},
        {"second", [this](TQuoteServices s) { return std::make_unique<TTencentQuotes>(lists_, s); },
         second, secondIndex},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name);
        for (const char* code : {"600000", "688981", "000024"})
            Stock(code).Update([](TQuoteData& q) { q = TQuoteData{}; });
        TQuoteServices services = Services();
        services.TencentListUrl = "http://tencent.test/q=";
        services.Get = [&](const std::string& url, std::string& reply, QString&) {
            const bool index = url.find("sh000001") != std::string::npos;
            reply = EncodeGbk(index                                   ? r.indexReply
                              : url.find("_zdp") != std::string::npos ? std::string()
                                                                      : r.stockReply);
        };
        const auto reader = r.make(services);
        EXPECT_TRUE(reader->GetData(stocks, indices));
        EXPECT_EQ(reader->UnansweredStocks(stocks), "sh688981,sz002241,hk00700,");
        EXPECT_EQ(reader->UnansweredIndices(indices), "hkHSI,");
        // A code asked in both markets counts as answered by either; a
        // separator row is no code.
        EXPECT_EQ(reader->UnansweredStocks("sz600000,sh600000,sz------,sh------,"), "");
        EXPECT_EQ(Stock("600000").Quote().Price, "10.06");
        EXPECT_EQ(Stock("000024").Quote().Price, "18.00");
        EXPECT_TRUE(Stock("688981").Quote().Price.empty());
        EXPECT_TRUE(Points(Stock("688981")).empty());
    }
}

}  // namespace

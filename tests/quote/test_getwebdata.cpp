#include "quote/gbk.h"
#include "quotefixture.h"

#include <limits>
#include <stdexcept>

using Lines = std::vector<std::string_view>;

TEST(SplitReply, OneLinePerKnownSecurity) {
    const struct {
        const char* reply;
        bool join;
        Lines lines;
    } cases[] = {
        {"var hq_str_sh600000=\"a,b\";\nvar hq_str_sz600000=\"\";\n", false, {"sh600000,a,b\""}},
        {"\r\n;;\n", false, {}},
        {"garbage without equals;", false, {"garbage without equals"}},
        {"var hq_str_hk00700=\"TENCENT,x\";", true, {"hk00700TENCENT,x\""}},
        {"var hq_str_hk00700=\"TENCENT,x\";", false, {"hk00700,TENCENT,x\""}},
        {"var hq_str_hkHSI=\"HSI,y\";", true, {"hkHSI,HSI,y\""}},
        {"var hq_str_sh000001_zdp=\"1,2,3\"", true, {"sh000001_zdp,1,2,3\""}},
        {"x=\"v\";", false, {",v\""}},  // too short for a code: empty code
        {"var hq_str_a=", false, {"a,"}},
    };
    for (const auto& c : cases) {
        std::string reply = c.reply;
        Lines lines{"stale"};
        TGetWebData::SplitReply(reply, lines, c.join);
        EXPECT_EQ(lines, c.lines) << c.reply;
    }
}

TEST(SplitFields, CommasAndTheClosingQuote) {
    using Fields = std::vector<std::string_view>;
    const struct {
        const char* line;
        Fields fields;
    } cases[] = {
        {"sh600000,a,,b\"", {"sh600000", "a", "", "b"}},
        {"a,b,", {"a", "b"}},         // a trailing comma gives no last field
        {"a,b,00", {"a", "b", "0"}},  // no closing quote: the last real character goes
        {"a,银行\"", {"a", "银行"}},
        {"a,b,银行", {"a", "b", "银"}},  // never half a character
        {"solo\"", {"solo"}},
        {"", {}},
        {",", {""}},
    };
    // One object across the cases, as the parser reuses it: nothing of a
    // longer line may show through a shorter one.
    TFields fields;
    TGetWebData::SplitFields("stale,stale,stale,stale,stale\"", fields);
    for (const auto& c : cases) {
        TGetWebData::SplitFields(c.line, fields);
        EXPECT_EQ(Fields(fields.begin(), fields.end()), c.fields) << c.line;
    }
    TGetWebData::SplitFields("x,y\"", fields);
    EXPECT_EQ(TGetWebData::FieldAt(fields, 1), "y");
    EXPECT_EQ(TGetWebData::FieldAt(fields, 2), "");
    EXPECT_EQ(TGetWebData::FieldAt(fields, 99), "");

    // Lines too long to size the storage by their length.
    std::string longLine;
    for (int i = 0; i < 3000; ++i)
        longLine += std::to_string(i) + ",";
    longLine += "last\"";
    TGetWebData::SplitFields(longLine, fields);
    ASSERT_EQ(fields.size(), 3001u);
    EXPECT_EQ(fields[0], "0");
    EXPECT_EQ(fields[2999], "2999");
    EXPECT_EQ(fields[3000], "last");
    const std::string commas(5000, ',');
    TGetWebData::SplitFields(commas, fields);
    EXPECT_EQ(fields.size(), 5000u);  // a trailing comma gives no last field
    EXPECT_EQ(fields[4999], "");
}

class StockReply : public QuoteFixture {
protected:
    void SetUp() override {
        QuoteFixture::SetUp();
        for (const char* code : {"600000", "000001", "510050", "00700", "300999", "601988"})
            ASSERT_TRUE(lists_.AddStock(code, ""));
        Stock("600000").Update([](TQuoteData& q) { q.FloatShares = 2000000; });
        TGetWebData(lists_, Services()).ApplyStockReply(ReadFixture("stocks.txt"));
    }
};

TEST_F(StockReply, AShareFiguresAndSeriesPoint) {
    const TQuoteData q = Stock("600000").Quote();
    EXPECT_EQ(q.Name, "浦发银行");
    EXPECT_EQ(q.CodeEx, "sh600000");
    EXPECT_EQ(q.Price, "10.060");
    EXPECT_EQ(q.PrevClose, "10.000");
    EXPECT_EQ(q.Change, "0.060");
    EXPECT_EQ(q.ChangePct, "0.60%");
    EXPECT_EQ(q.PriceMilli, 10060);
    EXPECT_EQ(q.BidPrice, "10.050");
    EXPECT_EQ(q.BidVol, "300");
    EXPECT_EQ(q.AskPrice, "10.060");
    EXPECT_EQ(q.AskVol, "100");
    EXPECT_EQ(q.VolumeShares, 12345600);
    EXPECT_EQ(q.VolumeText, "123,456");
    EXPECT_EQ(q.AmountText, "12,399");
    EXPECT_EQ(q.Open, "10.050");
    EXPECT_EQ(q.High, "10.100");
    EXPECT_EQ(q.Low, "9.980");
    EXPECT_EQ(q.Bids[0].Price, "10.050");
    EXPECT_EQ(q.Bids[0].Vol, "30000");
    EXPECT_EQ(q.Bids[4].Price, "10.010");
    EXPECT_EQ(q.Asks[4].Price, "10.100");
    EXPECT_EQ(q.Asks[4].Vol, "50000");
    EXPECT_EQ(q.OrderRatio, "-38.89%");  // (66000 - 150000) * 100 / 216000
    EXPECT_EQ(q.TurnoverRate, "0.06%");
    EXPECT_EQ(q.QuoteTime, "10:30:00");
    EXPECT_EQ(q.QuoteDay, 20261215);

    const auto points = Points(Stock("600000"));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].Price, 10060);
    EXPECT_EQ(points[0].Volume, 12345600);
    EXPECT_EQ(points[0].Minute, 630);
}

TEST_F(StockReply, NotTradedShowsThePreviousClose) {
    const TQuoteData q = Stock("000001").Quote();
    EXPECT_EQ(q.Price, "12.000");
    EXPECT_EQ(q.Change, "-");
    EXPECT_EQ(q.ChangePct, "-");
    EXPECT_EQ(q.PriceMilli, 12000);
    EXPECT_EQ(q.OrderRatio, "0.00%");    // no asks: no ratio, whatever the bids
    EXPECT_EQ(q.TurnoverRate, "0.00%");  // float shares unknown
}

TEST_F(StockReply, HongKongStock) {
    const TQuoteData q = Stock("00700").Quote();
    EXPECT_EQ(q.Name, "腾讯控股");
    EXPECT_EQ(q.Price, "383.400");
    EXPECT_EQ(q.PrevClose, "378.000");
    EXPECT_EQ(q.Change, "5.400");
    EXPECT_EQ(q.ChangePct, "1.429%");
    EXPECT_EQ(q.BidVol, "-");
    EXPECT_EQ(q.AskVol, "-");
    EXPECT_EQ(q.BidPrice, "383.200");
    EXPECT_EQ(q.VolumeText, "258,000");
    EXPECT_EQ(q.AmountText, "987,654");
    EXPECT_EQ(q.QuoteDay, 20261215);
    EXPECT_EQ(q.OrderRatio, "-");
    EXPECT_EQ(q.TurnoverRate, "-");
    for (const TLevel& l : q.Bids)
        EXPECT_TRUE(l.Price.empty() && l.Vol.empty());
    EXPECT_EQ(Points(Stock("00700")).size(), 1u);
}

TEST_F(StockReply, ShortAndUnterminatedLines) {
    // Four values only: the missing fields read as empty, i.e. 0.
    const TQuoteData s = Stock("300999").Quote();
    EXPECT_EQ(s.Name, "华昇股份");
    EXPECT_EQ(s.CodeEx, "sz300999");
    EXPECT_EQ(s.Price, "8.050");
    EXPECT_EQ(s.Change, "-0.050");
    EXPECT_EQ(s.VolumeText, "0");
    EXPECT_EQ(s.QuoteTime, "");
    EXPECT_TRUE(Points(Stock("300999")).empty());

    // Missing closing quote: the last value "00" loses a real character;
    // 12:00 is the lunch break, so no point.
    const TQuoteData b = Stock("601988").Quote();
    EXPECT_EQ(b.Price, "3.510");
    EXPECT_EQ(b.QuoteTime, "12:00:00");
    EXPECT_TRUE(Points(Stock("601988")).empty());
}

TEST_F(StockReply, LearnedNamesAndFullCodesAreStored) {
    using Row = std::tuple<std::string, std::string, std::string>;
    const std::vector<Row> expected{
        {"600000", "Name", "浦发银行"},   {"000001", "Name", "平安银行"},
        {"510050", "CodeEX", "sh510050"}, {"510050", "Name", "上证50ETF"},
        {"00700", "Name", "腾讯控股"},    {"300999", "CodeEX", "sz300999"},
        {"300999", "Name", "华昇股份"},   {"601988", "Name", "中国银行"},
    };
    EXPECT_EQ(saved_, expected);

    // Nothing changed: the second refresh writes nothing.
    saved_.clear();
    TGetWebData(lists_, Services()).ApplyStockReply(ReadFixture("stocks.txt"));
    EXPECT_TRUE(saved_.empty());
    EXPECT_EQ(Stock("600000").Quote().LastPriceMilli, 10060);
}

TEST_F(StockReply, PreOpenQuoteClearsTheSeries) {
    // 510050 quoted at 09:20: its series was emptied, not fed.
    EXPECT_TRUE(Points(Stock("510050")).empty());
    Stock("510050").Series->AddPoint(2500, 100, QTime(9, 30));
    ASSERT_EQ(Points(Stock("510050")).size(), 1u);
    TGetWebData(lists_, Services()).ApplyStockReply(ReadFixture("stocks.txt"));
    EXPECT_TRUE(Points(Stock("510050")).empty());
}

class LineCases : public QuoteFixture {
protected:
    void SetUp() override {
        QuoteFixture::SetUp();
        ASSERT_TRUE(lists_.AddStock("600000", "浦发银行"));
    }
    // An A-share line with the given price, previous close and level volumes.
    static std::string Line(const char* price, const char* prev, int64_t bidVol, int64_t askVol,
                            const char* time = "10:30:00") {
        std::string l = std::string("var hq_str_sh600000=\"浦发银行,10,") + prev + "," + price +
                        ",11,9,10,10,1000,1000";
        for (int i = 0; i < 5; ++i)
            l += "," + std::to_string(i == 0 ? bidVol : 0) + ",10.0";
        for (int i = 0; i < 5; ++i)
            l += "," + std::to_string(i == 0 ? askVol : 0) + ",10.1";
        return l + ",2026-12-15," + time + ",00\";\n";
    }
    TQuoteData Apply(const std::string& reply) {
        TGetWebData(lists_, Services()).ApplyStockReply(reply);
        return Stock("600000").Quote();
    }
};

TEST_F(LineCases, OrderRatio) {
    EXPECT_EQ(Apply(Line("10", "10", 500, 0)).OrderRatio, "0.00%");
    EXPECT_EQ(Apply(Line("10", "10", 200, 200)).OrderRatio, "0.00%");
    EXPECT_EQ(Apply(Line("10", "10", 300, 100)).OrderRatio, "50.00%");
    EXPECT_EQ(Apply(Line("10", "10", 0, 100)).OrderRatio, "-100.00%");
}

TEST_F(LineCases, OnlyTheExactNotTradedTextCounts) {
    const TQuoteData zero3 = Apply(Line("0.000", "10.00", 0, 0));
    EXPECT_EQ(zero3.Price, "0.000");
    EXPECT_EQ(zero3.Change, "-10.000");
    EXPECT_EQ(zero3.ChangePct, "-100.00%");
    EXPECT_EQ(Apply(Line("0", "10.00", 0, 0)).ChangePct, "-100.00%");
    // No previous close: no percentage rather than a division by zero.
    const TQuoteData noPrev = Apply(Line("5.00", "0.00", 0, 0));
    EXPECT_EQ(noPrev.Change, "5.000");
    EXPECT_EQ(noPrev.ChangePct, "-");
}

TEST_F(LineCases, SeriesFollowsTheQuoteTime) {
    const struct {
        const char* time;
        size_t points;
    } steps[] = {
        {"09:29:59", 0},                   // pre-open clears
        {"09:30:00", 1},                   // the opening minute reaches the series
        {"09:30:40", 1},                   // same minute
        {"11:30:59", 2}, {"11:31:00", 2},  // lunch
        {"15:00:59", 3}, {"15:01:00", 3}, {"bad", 3},
    };
    for (const auto& s : steps) {
        Apply(Line("10.00", "10.00", 0, 0, s.time));
        EXPECT_EQ(Points(Stock("600000")).size(), s.points) << s.time;
    }
}

// Hong Kong: 09:30-12:00 and 13:00-16:00; the closing auction's prices up
// to 16:10 update the 16:00 point.
TEST_F(LineCases, HongKongSeriesKeepsTheWholeAfternoon) {
    ASSERT_TRUE(lists_.AddStock("00700", "腾讯控股"));
    const struct {
        const char* time;
        const char* price;
        int volume;
        std::vector<int> minutes;
        int lastPrice;
    } steps[] = {
        {"11:59:30", "380.000", 1000, {719}, 380000},
        {"12:30:00", "381.000", 1100, {719}, 380000},  // lunch
        {"13:00:05", "382.000", 1200, {719, 780}, 382000},
        {"13:10:00", "383.000", 1300, {719, 780, 790}, 383000},
        {"16:00:00", "384.000", 1400, {719, 780, 790, 960}, 384000},
        {"16:08:00", "385.000", 1500, {719, 780, 790, 960}, 385000},  // closing auction
        {"16:11:00", "386.000", 1600, {719, 780, 790, 960}, 385000},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.time);
        TGetWebData(lists_, Services())
            .ApplyStockReply(std::string("var hq_str_hk00700=\"TENCENT,腾讯控股,380.000,378.000,"
                                         "390.000,376.000,") +
                             s.price + ",1.000,0.3,383.200,383.400,1000000.000," +
                             std::to_string(s.volume) + ",15.2,0.500,500.000,300.000,2026/12/15," +
                             s.time + "\";\n");
        const std::vector<MinutePoint> points = Points(Stock("00700"));
        std::vector<int> minutes;
        for (const MinutePoint& p : points)
            minutes.push_back(p.Minute);
        EXPECT_EQ(minutes, s.minutes);
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(points.back().Price, s.lastPrice);
    }
    EXPECT_EQ(Points(Stock("00700")).back().Volume, 1500);
}

TEST_F(LineCases, AFailedStoreWriteCostsOnlyItsLine) {
    ASSERT_TRUE(lists_.AddStock("601988", ""));
    TQuoteServices services = Services();
    services.Save = [](const std::string& code, const char*, const std::string&) {
        if (code == "600000")
            throw std::runtime_error("database is locked");
    };
    const std::string reply =
        "var hq_str_sh600000=\"新名字,10,10,10.5,11,9,10,10,1000,1000\";\n" +
        std::string("var hq_str_sh601988=\"中国银行,3,3,3.5,4,3,3,3,100,100\";\n");
    TGetWebData(lists_, services).ApplyStockReply(reply);
    const TQuoteData q = Stock("600000").Quote();
    EXPECT_EQ(q.Name, "新名字");  // written before the failing store call
    EXPECT_EQ(q.Price, "");       // the rest of the line was abandoned
    EXPECT_EQ(Stock("601988").Quote().Price, "3.5");
}

TEST_F(LineCases, BothMarketsAskedTheLastAnswerDecides) {
    ASSERT_TRUE(lists_.AddStock("300001", ""));
    EXPECT_EQ(Stock("300001").Quote().CodeEx, "300001");
    TGetWebData(lists_, Services())
        .ApplyStockReply(
            "var hq_str_sz300001=\"特锐德,1,1,1\";\nvar hq_str_sh300001=\"另一个,1,1,1\";");
    EXPECT_EQ(Stock("300001").Quote().CodeEx, "sh300001");
    using Row = std::tuple<std::string, std::string, std::string>;
    EXPECT_EQ(saved_, (std::vector<Row>{{"300001", "CodeEX", "sz300001"},
                                        {"300001", "Name", "特锐德"},
                                        {"300001", "CodeEX", "sh300001"},
                                        {"300001", "Name", "另一个"}}));
}

// The reply usually comes in the order the records were asked in, which
// the lookup uses; any other order, and a code watched twice (the first
// record takes it), must still reach the right record.
TEST_F(QuoteFixture, LinesFindTheirRecordsInAnyOrder) {
    for (const char* code : {"600000", "000001", "601988"})
        ASSERT_TRUE(lists_.AddStock(code, ""));
    auto twin = std::make_unique<TMainInfo>();
    twin->Code = "000001";
    TMainInfo& second = *twin;
    lists_.AppendStock(std::move(twin));
    TGetWebData(lists_, Services())
        .ApplyStockReply(
            "var hq_str_sh601988=\"c,1,1,3.5\";\n"
            "var hq_str_sz000001=\"b,1,1,2.5\";\n"
            "var hq_str_sh600000=\"a,1,1,1.5\";\n");
    EXPECT_EQ(Stock("600000").Quote().Price, "1.5");
    EXPECT_EQ(Stock("000001").Quote().Price, "2.5");
    EXPECT_EQ(Stock("601988").Quote().Price, "3.5");
    EXPECT_EQ(second.Quote().Price, "");
    TGetWebData(lists_, Services())
        .ApplyStockReply(
            "var hq_str_sh600000=\"a,1,1,1.6\";\n"
            "var hq_str_sz000001=\"b,1,1,2.6\";\n"
            "var hq_str_sh601988=\"c,1,1,3.6\";\n");
    EXPECT_EQ(Stock("000001").Quote().Price, "2.6");
    EXPECT_EQ(Stock("601988").Quote().Price, "3.6");
    EXPECT_EQ(second.Quote().Price, "");
}

// Reply numbers beyond what the arithmetic can hold (fuzz findings, each
// once undefined behaviour). Volumes are shown exactly, sums of volumes
// saturate, and a price change that does not fit shows "-".
TEST_F(LineCases, NumbersOutOfRange) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

    // The volume rounded to lots at the top of the range.
    TQuoteData q = Apply("var hq_str_sh600000=\"X,1,1,1,1,1,1,1,9223372036854775807\";");
    EXPECT_EQ(q.VolumeShares, kMax);
    EXPECT_EQ(q.VolumeText, "92,233,720,368,547,760");  // 92233720368547758 lots as a double
    q = Apply("var hq_str_sh600000=\"X,1,1,1,1,1,1,1,-9223372036854775808\";");
    EXPECT_EQ(q.VolumeText, "-92,233,720,368,547,760");

    // The five levels summed, and the order ratio from the sums.
    q = Apply(
        "var hq_str_sh600000=\"X,1,1,1,1,1,1,1,0,0,9223372036854775807,0,"
        "9223372036854775807\";");
    EXPECT_EQ(q.BidVol, "92233720368547758");
    EXPECT_EQ(q.OrderRatio, "0.00%");  // no asks
    const struct {
        int64_t bid, ask;
        const char* ratio;
    } ratios[] = {
        {kMax, kMax, "0.00%"}, {kMax, 1, "100.00%"},
        {1, kMax, "-100.00%"}, {kMin, kMin, "0.00%"},  // negative sums make no ratio
        {kMin, 1, "0.00%"},
    };
    for (const auto& r : ratios)
        EXPECT_EQ(Apply(Line("10", "10", r.bid, r.ask)).OrderRatio, r.ratio)
            << r.bid << " " << r.ask;

    // A change beyond 64-bit thousandths.
    q = Apply("var hq_str_sh600000=\"X,1,-9223372036854775.808,9223372036854775.807\";");
    EXPECT_EQ(q.Price, "9223372036854775.807");
    EXPECT_EQ(q.Change, "-");
    EXPECT_EQ(q.ChangePct, "-");
    q = Apply(Line("9223372036854775.807", "0.001", 0, 0));
    EXPECT_EQ(q.Change, "9223372036854775.806");  // the largest change that fits
}

TEST_F(QuoteFixture, IndexChangeOutOfRangeShowsNone) {
    AddIndex("sz399107");
    TGetWebData(lists_, Services())
        .ApplyIndexReply("var hq_str_sz399107=\"X,1,-9223372036854775.808,9223372036854775.807\";");
    const TQuoteData q = Index("sz399107").Quote();
    EXPECT_EQ(q.Change, "-");
    EXPECT_EQ(q.ChangePct, "-");
}

// Fuzz finding: a Hong Kong line cut after its first value copied from the
// missing fields' null pointer. What is missing reads as empty; the
// percentage the service did not send shows "-".
// A line with no price and no previous close carries no quote: the row
// keeps its figures, and the code counts as not answered.
TEST_F(QuoteFixture, HongKongLinesCutShort) {
    ASSERT_TRUE(lists_.AddStock("00700", ""));
    AddIndex("hkHSI");
    const auto earlier = [](TQuoteData& q) {
        q.Price = "320.000";
        q.ChangePct = "0.500%";
        q.QuoteTime = "10:29:00";
    };
    Stock("00700").Update(earlier);
    Index("hkHSI").Update(earlier);
    TGetWebData web(lists_, Services());
    web.ApplyStockReply("var hq_str_hk00700=\"A\";");
    web.ApplyIndexReply("var hq_str_hkHSI=\"A\";");
    for (const TQuoteData& q : {Stock("00700").Quote(), Index("hkHSI").Quote()}) {
        EXPECT_EQ(q.Price, "320.000");
        EXPECT_EQ(q.ChangePct, "0.500%");
        EXPECT_EQ(q.QuoteTime, "10:29:00");
    }
    EXPECT_TRUE(Points(Stock("00700")).empty());
    EXPECT_EQ(web.UnansweredStocks("hk00700,"), "hk00700,");
    EXPECT_EQ(web.UnansweredIndices("hkHSI,"), "hkHSI,");
}

class IndexReply : public QuoteFixture {
protected:
    void SetUp() override {
        QuoteFixture::SetUp();
        for (const char* code : {"sh000001", "sz399001", "hkHSI", "sh000300", "sz399107"})
            AddIndex(code);
    }
};

TEST_F(IndexReply, IndicesAndTheirCompanions) {
    TGetWebData web(lists_, Services());
    web.ApplyIndexReply(ReadFixture("indexes.txt"));
    const TQuoteData sh = Index("sh000001").Quote();
    EXPECT_EQ(sh.Price, "3060.500");
    EXPECT_EQ(sh.Change, "20.500");
    EXPECT_EQ(sh.ChangePct, "0.67%");
    EXPECT_EQ(sh.VolumeText, "2,500,000");
    EXPECT_EQ(sh.AmountText, "30,000,000");
    EXPECT_EQ(sh.AskVol, "-");
    EXPECT_EQ(sh.OrderRatio, "-");
    EXPECT_EQ(sh.Name, "");  // index names come from the settings, not the reply
    EXPECT_EQ(Points(Index("sh000001")).size(), 1u);

    // sz399001 shows the amount of sh000300, never its own.
    EXPECT_EQ(Index("sh000300").Quote().AmountText, "21,000,000");
    EXPECT_EQ(Index("sz399001").Quote().AmountText, "21,000,000");
    EXPECT_EQ(Index("sz399001").Quote().Price, "9810.000");

    const TQuoteData hsi = Index("hkHSI").Quote();
    EXPECT_EQ(hsi.Price, "17050.00");
    EXPECT_EQ(hsi.Change, "100.00");
    EXPECT_EQ(hsi.ChangePct, "0.59%");
    EXPECT_EQ(hsi.AmountText, "85,000,000,000");  // unscaled
    EXPECT_EQ(hsi.VolumeText, "-");
    EXPECT_EQ(Points(Index("hkHSI")).size(), 1u);

    // The joined Hong Kong stock line matches no index and adds none.
    EXPECT_EQ(lists_.IndexRecords().size(), 5u);

    web.ApplyCountsReply(ReadFixture("counts.txt"));
    const TQuoteData counts = Index("sh000001").Quote();
    EXPECT_EQ(counts.BidPrice, "800");
    EXPECT_EQ(counts.AskPrice, "600");
    EXPECT_EQ(counts.BidVol, "100");
    const TQuoteData sz = Index("sz399001").Quote();
    EXPECT_EQ(sz.BidPrice, "1500");  // the counts of sz399107
    EXPECT_EQ(sz.AskPrice, "900");
    EXPECT_EQ(sz.BidVol, "200");
}

TEST_F(QuoteFixture, ComponentIndexWithoutCsi300KeepsItsAmount) {
    AddIndex("sz399001").Update([](TQuoteData& q) { q.AmountText = "old"; });
    TGetWebData(lists_, Services())
        .ApplyIndexReply("var hq_str_sz399001=\"深证成指,1,1,2,2,1,0,0,100,999999\";");
    EXPECT_EQ(Index("sz399001").Quote().AmountText, "old");
    EXPECT_EQ(Index("sz399001").Quote().Price, "2");
}

TEST_F(IndexReply, GetDataSendsThreeRequestsAndDecodesGbk) {
    ASSERT_TRUE(lists_.AddStock("600000", ""));
    std::vector<std::string> urls;
    TQuoteServices services = Services();
    services.Get = [&](const std::string& url, std::string& reply, QString& error) {
        urls.push_back(url);
        if (url.find("_zdp") != std::string::npos) {
            error = QStringLiteral("无法连接服务器（错误 7）");
            reply = EncodeGbk(ReadFixture("counts.txt"));
        } else if (url.find("sh000001,") != std::string::npos) {
            reply = EncodeGbk(ReadFixture("indexes.txt"));
        } else {
            reply = EncodeGbk(ReadFixture("stocks.txt"));
        }
    };
    TGetWebData(lists_, services).GetData("sh600000,", "sh000001,sz399001,");
    EXPECT_EQ(urls,
              (std::vector<std::string>{"http://quotes.test/list=sh600000,",
                                        "http://quotes.test/list=sh000001,sz399001,",
                                        "http://quotes.test/list=sh000001_zdp,sz399001_zdp,"}));
    EXPECT_EQ(Stock("600000").Quote().Name, "浦发银行");
    EXPECT_EQ(Index("sh000001").Quote().Price, "3060.500");
    EXPECT_EQ(Index("sh000001").Quote().BidPrice, "");  // the failed pass changed nothing
}

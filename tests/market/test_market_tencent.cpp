// The simulated market's second quote service against its first: the same
// market state read by each service's own reader must give the same texts.

#include "intraday/realtimedata.h"
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/getwebdata.h"
#include "quote/maininfo.h"
#include "quote/moxhttp.h"
#include "quote/recordlists.h"
#include "quote/tencentquotes.h"
#include "tests/market/markettesting.h"
#include "tools/market/pricemodel.h"

#include <QDir>
#include <QTemporaryDir>

#include <map>

namespace {

const char* const kStocks[] = {"600000", "000001", "300059", "688981",
                               "000024", "510050", "900901", "00700"};
const char* const kIndices[] = {"sh000001", "sz399001", "sh000300", "sz399107", "hkHSI"};
constexpr const char* kStockCodes =
    "sh600000,sz000001,sz300059,sh688981,sz000024,sh510050,sh900901,hk00700,";
constexpr const char* kIndexCodes = "sh000001,sz399001,sh000300,sz399107,hkHSI,";

// withFloat: the float shares known beforehand, as the first service needs.
void Fill(TRecordLists& lists, const TMarketCatalogue& catalogue, bool withFloat) {
    for (const char* code : kStocks) {
        ASSERT_TRUE(lists.AddStock(code, ""));
        // Funds' shorter lines carry no float.
        for (const TSecurity& s : catalogue.All())
            if (s.ShortCode() == code && !s.IsIndex() &&
                (withFloat || s.kind == TSecurityClass::Fund))
                lists.Stock(lists.FindStockByCode(code))->Update([&](TQuoteData& q) {
                    q.FloatShares = s.floatShares;
                });
    }
    for (const char* code : kIndices) {
        auto r = std::make_unique<TMainInfo>();
        r->Code = code;
        r->Series = std::make_unique<TRealTimeData>(DataDir() + QString::fromLatin1(code) +
                                                    QStringLiteral(".dat"));
        lists.AppendIndex(std::move(r));
    }
}

TQuoteServices ServicesOf(const TSimMarket& market) {
    TQuoteServices services;
    services.QuoteListUrl = market.BaseUrl() + "/list=";
    services.TencentListUrl = market.BaseUrl() + "/q=";
    services.Get = [](const std::string& url, std::string& reply, QString& error) {
        int status = 0;
        HttpGetText(QString::fromStdString(url), reply, 0, error, TmoxProxy(), {}, status);
        if (error.isEmpty() && status >= 400)
            error = QStringLiteral("HTTP %1").arg(status);
    };
    return services;
}

// Every text a row of the grid or the popup shows.
std::vector<std::string> Texts(const TQuoteData& q, bool index) {
    std::vector<std::string> t = {q.CodeEx,
                                  q.Name,
                                  q.Price.Str(),
                                  q.Change.Str(),
                                  q.ChangePct.Str(),
                                  q.VolumeText.Str(),
                                  q.AmountText.Str(),
                                  q.Open.Str(),
                                  q.PrevClose.Str(),
                                  q.High.Str(),
                                  q.Low.Str(),
                                  q.OrderRatio.Str(),
                                  q.TurnoverRate.Str(),
                                  q.QuoteTime.Str(),
                                  std::to_string(q.PriceMilli)};
    if (!index) {
        // An index's order-book columns hold the first service's up/down
        // counts, which the second does not send.
        for (const TFigure* f : {&q.BidPrice, &q.BidVol, &q.AskPrice, &q.AskVol})
            t.push_back(f->Str());
        for (int i = 0; i < 5; ++i)
            for (const TLevel* l : {&q.Bids[i], &q.Asks[i]}) {
                t.push_back(l->Price.Str());
                t.push_back(l->Vol.Str());
            }
    }
    return t;
}

class TencentMarket : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        QDir(tmp_.path()).mkpath(QStringLiteral("Data"));
        SetDataDirs(tmp_.path() + QStringLiteral("/Data"), tmp_.path() + QStringLiteral("/Temp"));
        Clock::SetNowForTesting([] { return QDateTime(kTestDate, QTime(10, 30)); });
    }
    void TearDown() override { Clock::SetNowForTesting(nullptr); }

    QTemporaryDir tmp_;
};

TEST_P(TencentMarket, BothServicesShowTheSameTexts) {
    auto market = StartMarket(PinnedAt(GetParam()));
    TRecordLists first, second;
    Fill(first, market->Catalogue(), true);
    // The second service brings the float with the quote: turnover is
    // right without the float-share download.
    Fill(second, market->Catalogue(), false);
    EXPECT_TRUE(TGetWebData(first, ServicesOf(*market)).GetData(kStockCodes, kIndexCodes));
    EXPECT_TRUE(TTencentQuotes(second, ServicesOf(*market)).GetData(kStockCodes, kIndexCodes));

    for (const char* code : kStocks) {
        SCOPED_TRACE(code);
        const TQuoteData a = first.Stock(first.FindStockByCode(code))->Quote();
        const TQuoteData b = second.Stock(second.FindStockByCode(code))->Quote();
        EXPECT_FALSE(a.Price.empty());
        if (a.Price == "0.000") {
            // The first service's reader takes a not-traded price of three
            // decimals as a real price (-100%); the second's line says
            // plainly that nothing traded, and the row shows what a
            // two-decimal one shows.
            EXPECT_EQ(b.Price, b.PrevClose);
            EXPECT_EQ(b.Change, "-");
            continue;
        }
        EXPECT_EQ(Texts(a, false), Texts(b, false));
        EXPECT_EQ(a.VolumeShares, b.VolumeShares);
        if (std::string_view(code).size() == 6 && std::string_view(code) != "510050") {
            EXPECT_EQ(b.FloatShares, a.FloatShares);
        }
    }
    for (const char* code : kIndices) {
        SCOPED_TRACE(code);
        const TQuoteData a = first.IndexRecord(first.FindIndexByCode(code))->Quote();
        const TQuoteData b = second.IndexRecord(second.FindIndexByCode(code))->Quote();
        EXPECT_FALSE(a.Price.empty());
        EXPECT_EQ(Texts(a, true), Texts(b, true));
        EXPECT_EQ(b.BidPrice, "-");  // no counts from the second service
    }
    // The series got the same points from both.
    for (const char* code : {"600000", "00700"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(first.Stock(first.FindStockByCode(code))->Series->Lock().Points(),
                  second.Stock(second.FindStockByCode(code))->Series->Lock().Points());
    }
    first.Clear();
    second.Clear();
}

// Before the auction, in the session, at lunch, after the close.
INSTANTIATE_TEST_SUITE_P(Times, TencentMarket,
                         ::testing::Values("09:20:00", "10:30:00", "12:10:00", "15:30:00"));

TEST(TencentMarketReply, LinesOfEachKind) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const std::string reply =
        FetchUtf8(*market, "/q=sh600000,sh688981,sh510050,sh000001,r_hk00700,sz600000");
    std::map<std::string, std::vector<std::string>> lines;
    size_t noMatch = 0;
    for (const std::string& statement : SplitOn(reply, '\n')) {
        std::string_view code, values;
        if (statement.empty())
            continue;
        if (statement == "v_pv_none_match=\"1\";") {
            ++noMatch;
            continue;
        }
        ASSERT_TRUE(TTencentQuotes::SplitStatement(statement, code, values)) << statement;
        lines[std::string(code)] = SplitOn(values, '~');
    }
    EXPECT_EQ(noMatch, 1u);  // sz600000: a right number in the wrong market
    ASSERT_EQ(lines.size(), 5u);

    const TPriceModel& model = market->Model();
    const TMarketCatalogue& catalogue = market->Catalogue();
    const int second = 10 * 3600 + 30 * 60;
    const auto& pf = lines["sh600000"];
    ASSERT_GE(pf.size(), 74u);
    EXPECT_EQ(pf[1], "浦发银行");
    EXPECT_EQ(pf[2], "600000");
    EXPECT_EQ(pf[29], "");
    EXPECT_EQ(pf[30], "20240315103000");
    const TQuoteSnapshot q = model.Quote(catalogue.IndexOf("sh600000"), second);
    EXPECT_EQ(PriceToMilli(pf[3]), q.price);
    EXPECT_EQ(std::stoll(pf[6]) * 100, q.volume);  // lots
    EXPECT_EQ(std::stoll(pf[72]), catalogue.Find("sh600000")->floatShares * 10000);

    // STAR volumes in shares.
    const TQuoteSnapshot star = model.Quote(catalogue.IndexOf("sh688981"), second);
    EXPECT_EQ(std::stoll(lines["sh688981"][6]), star.volume);
    // The ETF with three decimals and, like the index, a shorter line.
    EXPECT_EQ(lines["sh510050"][3].size() - lines["sh510050"][3].find('.'), 4u);
    EXPECT_LT(lines["sh510050"].size(), 72u);
    EXPECT_LT(lines["sh000001"].size(), 72u);
    // Hong Kong in the real-time form: its own time form.
    const auto& hk = lines["hk00700"];
    EXPECT_EQ(hk[2], "00700");
    EXPECT_EQ(hk[30], "2024/03/15 10:30:00");
}

TEST(TencentMarketReply, BanRefusesOnlyTheFirstServiceUntilLifted) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TFaultSwitches faults;
    std::string error;
    ASSERT_TRUE(faults.Apply("ban", "5", &error)) << error;
    market->SetFaults(faults);
    const TProbeReply banned = ProbeGet(market->Port(), "/list=sh600000,", 5000);
    EXPECT_EQ(banned.status, 403);
    EXPECT_NE(banned.body.find("Kinsoku jikou desu!"), std::string::npos);
    EXPECT_EQ(Fetch(*market, "/q=sh600000").rfind("v_sh600000=\"", 0), 0u);

    const TProbeReply lifted = ProbeGet(market->Port(), "/_control?ban=0", 5000);
    EXPECT_EQ(lifted.status, 200);
    EXPECT_EQ(Fetch(*market, "/list=sh600000,").rfind("var hq_str_sh600000=\"", 0), 0u);

    // The block page on its own, through the status switch.
    ASSERT_TRUE(ProbeGet(market->Port(), "/_control?status=403&path=/list=", 5000).Ok());
    const TProbeReply blocked = ProbeGet(market->Port(), "/list=sh600000,", 5000);
    EXPECT_EQ(blocked.status, 403);
    EXPECT_NE(blocked.body.find("Kinsoku jikou desu!"), std::string::npos);
}

// Codes a service does not carry, in each service's own form; the rest of
// the reply as always.
TEST(TencentMarketReply, AbsentAndZeroedCodesInEachServicesForm) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const std::string firstGood = FetchUtf8(*market, "/list=sh600000,");
    const std::string secondGood = FetchUtf8(*market, "/q=sh600000");
    ASSERT_EQ(Fetch(*market, "/_control?absent=sz300059,hk00700&zeroed=sz000001"),
              "ok 2024-03-15 10:30:00\n");

    const std::string first = FetchUtf8(*market, "/list=sh600000,sz300059,hk00700,sz000001,");
    const std::vector<std::string> lines = SplitOn(first, '\n');
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0] + "\n", firstGood);
    EXPECT_EQ(lines[1], "var hq_str_sz300059=\"\";");
    EXPECT_EQ(lines[2], "var hq_str_hk00700=\"\";");
    std::string zeroed = lines[3];
    std::vector<std::string_view> split;
    TGetWebData::SplitReply(zeroed, split, false);
    TFields f;
    TGetWebData::SplitFields(split.at(0), f);
    ASSERT_EQ(f.size(), 34u);
    EXPECT_EQ(f[1], "平安银行");
    for (size_t i = 2; i <= 30; ++i)
        EXPECT_EQ(PriceToMilli(f[i]), 0) << i;
    EXPECT_EQ(f[32], "10:30:00");

    const std::string second = FetchUtf8(*market, "/q=sh600000,sz300059,r_hk00700,sz000001");
    const std::vector<std::string> statements = SplitOn(second, '\n');
    ASSERT_EQ(statements.size(), 5u);
    EXPECT_EQ(statements[0] + "\n", secondGood);
    EXPECT_EQ(statements[1], "v_pv_none_match=\"1\";");
    EXPECT_EQ(statements[2], "v_pv_none_match=\"1\";");
    std::string_view code, values;
    ASSERT_TRUE(TTencentQuotes::SplitStatement(statements[3], code, values));
    const std::vector<std::string> t = SplitOn(values, '~');
    EXPECT_EQ(t[1], "平安银行");
    for (size_t i : {3, 4, 5, 6, 33, 34})
        EXPECT_EQ(PriceToMilli(t[i]), 0) << i;
    EXPECT_EQ(t[30], "20240315103000");

    // A path limits them to one service.
    Fetch(*market, "/_control?fault=none");
    Fetch(*market, "/_control?absent=sh600000&path=/q=");
    EXPECT_EQ(FetchUtf8(*market, "/list=sh600000,"), firstGood);
    EXPECT_EQ(FetchUtf8(*market, "/q=sh600000"), "v_pv_none_match=\"1\";\n");
}

// Frozen quotes stand at their time while the clock runs on; Hong Kong
// delayed runs a quarter of an hour behind it. Both apply to each quote
// service alike, or to the one the path names.
TEST(TencentMarketReply, FrozenAndHongKongDelayedQuotes) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const TPriceModel& model = market->Model();
    const TMarketCatalogue& catalogue = market->Catalogue();
    const auto priceAt = [&](const char* code, int second) {
        return model.Quote(catalogue.IndexOf(code), second).price;
    };
    // Time and price of each of the two codes, from each service.
    const auto quotes = [&] {
        std::vector<std::pair<std::string, int64_t>> out;
        std::string first = FetchUtf8(*market, "/list=sh600000,hk00700,");
        std::vector<std::string_view> lines;
        TGetWebData::SplitReply(first, lines, false);
        for (size_t i = 0; i < lines.size() && i < 2; ++i) {
            TFields f;
            TGetWebData::SplitFields(lines[i], f);
            out.emplace_back(std::string(i == 0 ? f[32] : f[19]), PriceToMilli(f[i == 0 ? 4 : 7]));
        }
        for (const std::string& statement :
             SplitOn(FetchUtf8(*market, "/q=sh600000,r_hk00700"), '\n')) {
            std::string_view code, values;
            if (!TTencentQuotes::SplitStatement(statement, code, values))
                continue;
            const std::vector<std::string> t = SplitOn(values, '~');
            out.emplace_back(TTencentQuotes::QuoteTimeOf(t[30]), PriceToMilli(t[3]));
        }
        return out;
    };
    const int at1020 = 10 * 3600 + 20 * 60, at1030 = at1020 + 600, at1015 = at1020 - 300;
    using TQuotes = std::vector<std::pair<std::string, int64_t>>;
    const TQuotes now = {{"10:30:00", priceAt("sh600000", at1030)},
                         {"10:30:00", priceAt("hk00700", at1030)},
                         {"10:30:00", priceAt("sh600000", at1030)},
                         {"10:30:00", priceAt("hk00700", at1030)}};
    ASSERT_NE(priceAt("sh600000", at1020), priceAt("sh600000", at1030));
    EXPECT_EQ(quotes(), now);

    Fetch(*market, "/_control?freeze=10:20:00");
    const TQuotes frozen = {{"10:20:00", priceAt("sh600000", at1020)},
                            {"10:20:00", priceAt("hk00700", at1020)},
                            {"10:20:00", priceAt("sh600000", at1020)},
                            {"10:20:00", priceAt("hk00700", at1020)}};
    EXPECT_EQ(quotes(), frozen);
    Fetch(*market, "/_control?pin=10:40:00");
    EXPECT_EQ(quotes(), frozen);

    Fetch(*market, "/_control?fault=hkdelay&path=/list=&pin=10:30:00");
    EXPECT_EQ(quotes(), (TQuotes{{"10:30:00", priceAt("sh600000", at1030)},
                                 {"10:15:00", priceAt("hk00700", at1015)},
                                 {"10:30:00", priceAt("sh600000", at1030)},
                                 {"10:30:00", priceAt("hk00700", at1030)}}));
    Fetch(*market, "/_control?fault=none");
    EXPECT_EQ(quotes(), now);
}

}  // namespace

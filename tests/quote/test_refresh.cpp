#include "quote/quoteservices.h"
#include "quote/webthread.h"
#include "store/sqliteinifile.h"
#include "tests/quote/quote_server.h"
#include "tests/quote/quotefixture.h"

#include <stdexcept>

namespace {

class CodeLists : public QuoteFixture {
protected:
    void AddStockAs(const std::string& code, const std::string& codeEx) {
        ASSERT_TRUE(lists_.AddStock(code, ""));
        Stock(code).Update([&](TQuoteData& q) { q.CodeEx = codeEx; });
    }
};

TEST_F(CodeLists, EachLengthOfFullCode) {
    const struct {
        const char* code;
        const char* codeEx;
        const char* appended;
    } cases[] = {
        {"600000", "sh600000", "sh600000,"},
        {"300001", "300001", "sz300001,sh300001,"},  // market not known yet
        {"00700", "00700", "hk00700,"},
        {"00701", "hk00701", "hk00701,"},
        {"hk1234", "hk1234", "hk1234,"},
        {"000002", "sz000002", "sz000002,"},
        {"430047", "430047", "bj430047,"},  // Beijing: one market only
        {"920002", "bj920002", "bj920002,"},
        {"abc", "abc", "abc"},  // any other length: no comma
        {"600003", "", ""},
        {"600004", "sh6000040", "sh6000040"},
    };
    std::string expected;
    for (const auto& c : cases) {
        AddStockAs(c.code, c.codeEx);
        expected += c.appended;
    }
    EXPECT_EQ(BuildStockCodes(lists_), expected);
    EXPECT_EQ(BuildIndexCodes(lists_), "");
    // A new Beijing code knows its market at once.
    ASSERT_TRUE(lists_.AddStock("830799", ""));
    EXPECT_EQ(Stock("830799").Quote().CodeEx, "bj830799");

    AddIndex("sh000001");
    AddIndex("sz399001");
    AddIndex("hkHSI");
    EXPECT_EQ(BuildIndexCodes(lists_), "sh000001,sz399001,hkHSI,");
}

TEST(QuoteListUrl, HostSettingForms) {
    const struct {
        const char* host;
        const char* url;
    } cases[] = {
        {"hq.sinajs.cn", "http://hq.sinajs.cn/list="},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/list="},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/list="},
        {"https://hq.example.test/", "https://hq.example.test/list="},
        {" hq.sinajs.cn ", "http://hq.sinajs.cn/list="},
        // No usable host: no address, so the refresh asks nobody.
        {"", ""},
        {"file:///tmp", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteListUrl(QString::fromUtf8(c.host)), c.url) << c.host;
}

// The parser on the real client and store, against a GBK quote service on
// loopback.
class QuoteServices : public CodeLists {
protected:
    void SetUp() override {
        CodeLists::SetUp();
        settings_ = tmp_.path() + QStringLiteral("/Tickwell.db");
        server_.SetQuote("sh600000", AShareValues("浦发银行", "10.000", "10.060"));
        server_.SetQuote("sh000001", IndexValues("上证指数", "3040.000", "3060.500"));
        server_.SetQuote("sh000001_zdp", "800,600,100");
    }
    void Refresh(const QString& host) {
        TServiceSetup setup;
        setup.Hosts.Quote = host;
        setup.SettingsPath = settings_;
        TGetWebData data(lists_, MakeQuoteServices(setup, nullptr));
        data.GetData(BuildStockCodes(lists_), BuildIndexCodes(lists_));
    }
    QString Stored(const char* key) {
        TSQLiteIniFile store(settings_);
        store.SetOptionName(QStringLiteral("Stocks"));
        return store.ReadString(QStringLiteral("600000"), QString::fromLatin1(key), QString());
    }

    TQuoteServer server_;
    QString settings_;
};

TEST_F(QuoteServices, FetchesParsesAndStoresWhatItLearns) {
    AddStockAs("600000", "600000");
    AddIndex("sh000001");
    Refresh(QString::fromStdString(server_.Host()));

    const std::vector<std::string> targets{"/list=sz600000,sh600000,", "/list=sh000001,",
                                           "/list=sh000001_zdp,"};
    EXPECT_EQ(server_.Targets(), targets);
    for (const auto& request : server_.Requests()) {
        EXPECT_EQ(request.Header("Referer"), kFinanceReferer);
        EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    }

    const TQuoteData stock = Stock("600000").Quote();
    EXPECT_EQ(stock.Name, "浦发银行");
    EXPECT_EQ(stock.CodeEx, "sh600000");
    EXPECT_EQ(stock.Change, "0.060");
    EXPECT_EQ(Stored("Name"), QStringLiteral("浦发银行"));
    EXPECT_EQ(Stored("CodeEX"), QStringLiteral("sh600000"));
    const TQuoteData index = Index("sh000001").Quote();
    EXPECT_EQ(index.Price, "3060.500");
    EXPECT_EQ(index.BidPrice, "800");  // rising count from the third request

    // Known now: asked in its one market only.
    Refresh(QString::fromStdString("http://" + server_.Host()));
    ASSERT_EQ(server_.Targets().size(), 6u);
    EXPECT_EQ(server_.Targets()[3], "/list=sh600000,");
}

TEST_F(QuoteServices, UnreachableServiceChangesNothing) {
    AddStockAs("600000", "sh600000");
    Stock("600000").Update([](TQuoteData& q) { q.Price = "9.990"; });
    Refresh(QStringLiteral("127.0.0.1:") + QString::number(loopback::ClosedPort()));
    EXPECT_EQ(Stock("600000").Quote().Price, "9.990");
    EXPECT_EQ(Stored("Name"), QString());
}

TEST_F(QuoteServices, StoreFailureCostsThatLineOnly) {
    AddStockAs("600000", "600000");
    AddIndex("sh000001");
    // A folder where the settings file should be: every store write fails.
    ASSERT_TRUE(QDir().mkpath(settings_));
    Refresh(QString::fromStdString(server_.Host()));
    EXPECT_EQ(Stock("600000").Quote().Price, "");
    EXPECT_EQ(Index("sh000001").Quote().Price, "3060.500");
}

}  // namespace

// The live lookup: the service's reply, the search worker against the
// simulated market over loopback, and what a code box lists while the
// user types (pause, stale answers, the catalogue joined, no answer).

#include "portfolio/livelookup.h"
#include "portfolio/lookupreply.h"
#include "portfolio/searchthread.h"
#include "portfolio/stockcatalogue.h"
#include "quote/gbk.h"
#include "tests/market/markettesting.h"
#include "tests/quote/processuntil.h"
#include "tests/services/servicetesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable failures for the candidate lists.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One line per entry: "market code name initials S|I".
std::string Summary(const std::vector<TLookupEntry>& entries) {
    std::string out;
    for (const TLookupEntry& e : entries) {
        if (!out.empty())
            out += '|';
        out += QString(e.Market + u' ' + e.Code + u' ' + e.Name + u' ' + e.Initials).toStdString() +
               (e.Kind == TLookupKind::Index ? " I" : " S");
    }
    return out;
}

TEST(LookupReply, RecordsOfTheMarketsShown) {
    struct Case {
        const char* Name;
        std::string Reply;
        const char* Expected;
    };
    const Case cases[] = {
        {"stock and Hong Kong",
         R"(v_hint="sh~600519~\u8d35\u5dde\u8305\u53f0~gzmt~GP-A^hk~00700~\u817e\u8baf\u63a7\u80a1~txkg~GP";)",
         "sh 600519 贵州茅台 gzmt S|hk 00700 腾讯控股 txkg S"},
        {"nothing matches", R"(v_hint="N";)", ""},
        {"blanks around, no semicolon",
         " v_hint=\"sz~000001~\\u5E73\\u5B89\\u94F6\\u884C~payh~GP-A\"\r\n",
         "sz 000001 平安银行 payh S"},
        {"indices, Beijing and funds",
         R"(v_hint="sh~000001~\u4e0a\u8bc1\u6307\u6570~szzs~ZS^hk~HSI~\u6052\u751f\u6307\u6570~hszs~ZS^bj~430047~\u8bfa\u601d\u5170\u5fb7~nslb~GP-A^sz~159915~\u521b\u4e1a\u677fETF~cybetf~ETF";)",
         "sh 000001 上证指数 szzs I|hk HSI 恒生指数 hszs I|bj 430047 诺思兰德 nslb S|"
         "sz 159915 创业板ETF cybetf S"},
        {"other markets left out",
         R"(v_hint="us~TME~\u817e\u8baf\u97f3\u4e50~txyy~GP^jj~000001~\u534e\u590f~hx~KJ^SH~600000~x~y~GP-A^sh~600036~\u62db\u5546\u94f6\u884c~zsyh~GP-A";)",
         "sh 600036 招商银行 zsyh S"},
        {"a name beyond the basic plane",
         R"(v_hint="sz~002999~\u5b9d\ud86d\uddaf\u79d1\u6280~bfkj~GP-A";)",
         "sz 002999 宝𫖯科技 bfkj S"},
        {"further fields ignored", R"(v_hint="sh~600036~\u62db\u5546\u94f6\u884c~zsyh~GP-A~x~y";)",
         "sh 600036 招商银行 zsyh S"},
        {"a name in GBK bytes", "v_hint=\"sh~600036~" + EncodeGbk("招商银行") + "~zsyh~GP-A\";",
         "sh 600036 招商银行 zsyh S"},
        // Each broken record goes; the good one among them stays.
        {"broken records",
         R"(v_hint="sh~600036~x~zsyh^sh~600037~\u62d~a~GP-A^sh~600038~\ud86d~a~GP-A^)"
         R"(sh~60003~a~a~GP-A^hk~007000~a~a~GP^sz~00000A~a~a~GP-A^sz~000002~~a~GP-A^)"
         R"(sz~000003~a\u0009b~a~GP-A^sz~000004~a~a~^sz~000005~a\x~a~GP-A^)"
         R"(sz~000001~\u5e73\u5b89\u94f6\u884c~payh~GP-A";)",
         "sz 000001 平安银行 payh S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto entries = ParseLookupReply(c.Reply);
        ASSERT_TRUE(entries.has_value());
        EXPECT_EQ(Summary(*entries), c.Expected);
    }
}

TEST(LookupReply, AnythingButOneWholeHintIsNoReply) {
    for (const char* reply : {
             "",
             "N",
             R"(v_hint="sh~600036~\u62db\u5546)",  // cut off
             R"(v_hint="sh~600036~\u62db\u5546\u94f6\u884c~zsyh~GP-A)",
             R"(var hq_str_sh600036="招商银行,35.0";)",
             "<html><body>502 Bad Gateway</body></html>",
             R"(v_hint="a"b";)",
             R"(v_hint="N";v_hint="N";)",
         }) {
        SCOPED_TRACE(reply);
        EXPECT_FALSE(ParseLookupReply(reply).has_value());
    }
}

TEST(LookupReply, TheKeyStaysOneQueryValue) {
    const QString host = QStringLiteral("smartbox.gtimg.cn");
    const QString base = QStringLiteral("http://smartbox.gtimg.cn/s3/?v=2&t=all&q=");
    EXPECT_EQ(LookupUrl(host, QStringLiteral("zsyh")), base + QStringLiteral("zsyh"));
    EXPECT_EQ(LookupUrl(host, QStringLiteral(" 招商 ")),
              base + QStringLiteral("%E6%8B%9B%E5%95%86"));
    EXPECT_EQ(LookupUrl(host, QStringLiteral("a&b=c#d e")),
              base + QStringLiteral("a%26b%3Dc%23d%20e"));
    EXPECT_EQ(LookupUrl(QStringLiteral("http://127.0.0.1:81/base/"), QStringLiteral("6")),
              QStringLiteral("http://127.0.0.1:81/base/s3/?v=2&t=all&q=6"));
    EXPECT_EQ(LookupUrl(host, QStringLiteral("  ")), QString());
    EXPECT_EQ(LookupUrl(QString(), QStringLiteral("zsyh")), QString());
    EXPECT_EQ(LookupUrl(QStringLiteral("file:///etc"), QStringLiteral("zsyh")), QString());
}

class LookupService : public ::testing::Test {
protected:
    void SetUp() override {
        market_ = StartMarket(PinnedAt("10:30:00"));
        setup_.Hosts.Search = QString::fromStdString(market_->BaseUrl());
    }
    void TearDown() override { workers_.StopAll(); }

    void Fault(const char* name, const char* value, int count = -1) {
        TFaultSwitches f;
        ASSERT_TRUE(f.Apply(name, value, nullptr));
        f.pathPrefix = "/s3/";
        f.remaining = count;
        market_->SetFaults(f);
    }
    TLookupAnswer Ask(const char* key) { return AskLookupService(setup_, QString::fromUtf8(key)); }
    std::vector<THttpRequest> LookupRequests() const {
        std::vector<THttpRequest> found;
        for (const THttpRequest& r : market_->Requests())
            if (r.Path() == "/s3/")
                found.push_back(r);
        return found;
    }
    // The worker set behind the code boxes, as the service hub runs it.
    TLookupStarter Starter() {
        return [this](const QString& key, TLookupDone done) {
            workers_.Add(
                std::make_unique<TSearchThread>(setup_, key, [this, done](TLookupAnswer answer) {
                    done(std::move(answer));
                    ++answered_;
                }));
        };
    }

    std::unique_ptr<TSimMarket> market_;
    TServiceSetup setup_;
    TWorkerSet workers_;
    std::atomic<int> answered_{0};
};

TEST_F(LookupService, FindsByPinyinCodeAndName) {
    struct Case {
        const char* Key;
        const char* First;
    };
    for (const Case& c :
         {Case{"zsyh", "sh 600036 招商银行 zsyh S"}, Case{"GZMT", "sh 600519 贵州茅台 gzmt S"},
          Case{"00700", "hk 00700 腾讯控股 txkg S"}, Case{"szzs", "sh 000001 上证指数 szzs I"},
          Case{"招商银", "sh 600036 招商银行 zsyh S"}}) {
        SCOPED_TRACE(c.Key);
        const TLookupAnswer a = Ask(c.Key);
        ASSERT_TRUE(a.Answered);
        ASSERT_FALSE(a.Entries.empty());
        EXPECT_EQ(Summary({a.Entries.front()}), c.First);
    }
    const THttpRequest last = LookupRequests().back();
    EXPECT_EQ(last.Query(), "v=2&t=all&q=%E6%8B%9B%E5%95%86%E9%93%B6");
    EXPECT_EQ(last.Header("Referer"), kFinanceReferer);

    // The service mixes in a listing the program cannot show.
    EXPECT_NE(FetchUtf8(*market_, "/s3/?v=2&t=all&q=tx").find("us~TME"), std::string::npos);
    EXPECT_EQ(Summary(Ask("tx").Entries), "hk 00700 腾讯控股 txkg S");

    const TLookupAnswer none = Ask("qqqq");
    EXPECT_TRUE(none.Answered);
    EXPECT_TRUE(none.Entries.empty());
}

TEST_F(LookupService, ABrokenReplyFindsNothingAFailedOneIsNoAnswer) {
    Fault("malformed", "");
    const TLookupAnswer broken = Ask("zsyh");
    EXPECT_TRUE(broken.Answered);
    EXPECT_TRUE(broken.Entries.empty());

    for (const auto& [fault, value] : {std::pair{"close", ""}, std::pair{"status", "500"},
                                       std::pair{"empty", ""}, std::pair{"cut", ""}}) {
        SCOPED_TRACE(fault);
        Fault(fault, value);
        EXPECT_FALSE(Ask("zsyh").Answered);
    }
    market_->SetFaults({});
    const size_t asked = LookupRequests().size();
    const TLookupAnswer tooLong = Ask(std::string(41, 'z').c_str());
    EXPECT_TRUE(tooLong.Answered);  // no security has such a key
    EXPECT_TRUE(tooLong.Entries.empty());
    setup_.Hosts.Search.clear();
    EXPECT_FALSE(Ask("zsyh").Answered);
    EXPECT_EQ(LookupRequests().size(), asked);  // nothing was asked
}

TEST_F(LookupService, OnlyTheAnswerToTheNewestTextCounts) {
    const TStockCatalogue catalogue;
    TLiveLookup lookup(catalogue, Starter());
    int updates = 0;
    QObject::connect(&lookup, &TLiveLookup::Updated, [&updates] { ++updates; });

    // Typing on asks once, after the pause.
    for (const char* text : {"z", "zs", "zsy", "zsyh"})
        lookup.Type(QString::fromLatin1(text));
    EXPECT_TRUE(lookup.Pending());
    ASSERT_TRUE(ProcessUntil([&] { return !lookup.Pending(); }));
    ASSERT_EQ(LookupRequests().size(), 1u);
    EXPECT_EQ(LookupRequests().front().QueryValue("q"), "zsyh");
    EXPECT_EQ(lookup.Candidates(), QStringList{QStringLiteral("600036 招商银行")});

    // The answer to "zs" comes after the one to "zsyh", or before it while
    // that one is still awaited: either way it must not show.
    for (const auto& [older, newer] : {std::pair{700, 0}, std::pair{200, 900}}) {
        SCOPED_TRACE(older);
        const int before = answered_;
        Fault("delay", std::to_string(older).c_str(), 1);
        lookup.Type(QStringLiteral("zs"));
        lookup.AskNow();
        ASSERT_TRUE(WaitFor([this] { return market_->Faults().remaining == 0; }));
        if (newer > 0)
            Fault("delay", std::to_string(newer).c_str(), 1);
        lookup.Type(QStringLiteral("zsyh"));
        lookup.AskNow();
        updates = 0;
        ASSERT_TRUE(ProcessUntil([&] { return answered_ == before + 2; }));
        ProcessUntil([] { return false; }, 100);  // the last answer's queued call
        EXPECT_EQ(updates, 1);
        EXPECT_FALSE(lookup.Pending());
        EXPECT_EQ(lookup.Candidates(), QStringList{QStringLiteral("600036 招商银行")});
    }

    // Nothing typed asks nothing.
    lookup.Type(QString());
    EXPECT_FALSE(lookup.Pending());
    EXPECT_TRUE(lookup.Candidates().isEmpty());
}

TEST_F(LookupService, TheCatalogueComesFirstTheServiceAddsItsStocks) {
    TStockCatalogue catalogue;
    catalogue.Publish(
        {QStringLiteral("600000 浦发银行\tpfyh"), QStringLiteral("600036 招商银行\tzsyh"),
         QStringLiteral("609001 甲银行\tjyh"), QStringLiteral("609002 乙银行\tyyh"),
         QStringLiteral("609003 丙银行\tbyh"), QStringLiteral("000001 上证指数\tszzs")});
    TLiveLookup lookup(catalogue, Starter());
    lookup.Type(QStringLiteral("银行"));
    const QStringList fromCatalogue = catalogue.Match(u"银行");
    ASSERT_EQ(fromCatalogue.size(), 5);
    EXPECT_EQ(lookup.Candidates(), fromCatalogue);  // at once
    ASSERT_TRUE(ProcessUntil([&] { return !lookup.Pending(); }));
    // The service's ten hold both catalogue stocks of its market: eight
    // more, cut at the list's length.
    const QStringList all = lookup.Candidates();
    ASSERT_EQ(all.size(), kCandidateLimit);
    EXPECT_EQ(all.mid(0, 5), fromCatalogue);
    QStringList codes;
    for (const QString& shown : all) {
        EXPECT_TRUE(shown.endsWith(QStringLiteral("银行"))) << shown.toStdString();
        codes << shown.left(6);
    }
    codes.removeDuplicates();
    EXPECT_EQ(codes.size(), kCandidateLimit);

    // The service's index is not offered: its code is a stock in Shenzhen.
    lookup.Type(QStringLiteral("szzs"));
    ASSERT_TRUE(ProcessUntil([&] { return !lookup.Pending(); }));
    EXPECT_EQ(lookup.Candidates(), QStringList{QStringLiteral("000001 上证指数")});
    lookup.Type(QStringLiteral("上证指"));
    ASSERT_TRUE(ProcessUntil([&] { return !lookup.Pending(); }));
    EXPECT_EQ(lookup.Candidates(), QStringList{QStringLiteral("000001 上证指数")});
}

TEST_F(LookupService, NeitherAnsweringIsSaidOnlyWithoutACatalogue) {
    market_->Stop();  // the port refuses
    TStockCatalogue catalogue;
    TLiveLookup lookup(catalogue, Starter());
    lookup.Type(QStringLiteral("zsyh"));
    EXPECT_FALSE(lookup.Unreachable());  // not yet known
    ASSERT_TRUE(ProcessUntil([&] { return !lookup.Pending(); }));
    EXPECT_TRUE(lookup.Unreachable());
    EXPECT_TRUE(lookup.Candidates().isEmpty());

    catalogue.Publish({QStringLiteral("600000 浦发银行\tpfyh")});
    lookup.Type(QStringLiteral("zsyh"));
    ASSERT_TRUE(ProcessUntil([&] { return !lookup.Pending(); }));
    EXPECT_FALSE(lookup.Unreachable());  // the catalogue answered: nothing
    lookup.Type(QStringLiteral("pfyh"));
    ASSERT_TRUE(ProcessUntil([&] { return !lookup.Pending(); }));
    EXPECT_EQ(lookup.Candidates(), QStringList{QStringLiteral("600000 浦发银行")});
}

}  // namespace

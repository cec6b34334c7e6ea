// The simulated list service (/api/qt/clist/get): every market, field and
// order the market overview asks for, ranked from the price model, and its
// faults.

#include "tests/market/markettesting.h"
#include "tools/market/pricemodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <functional>

namespace {

const char* const kFields = "&fields=f2,f3,f5,f6,f12,f13,f14";

std::string ListTarget(const std::string& market, const char* field, int order,
                       const char* fields = kFields) {
    return "/api/qt/clist/get?pn=1&pz=10&po=" + std::to_string(order) +
           "&np=1&fltt=2&invt=2&fid=" + field +
           "&fs=" + QUrl::toPercentEncoding(QString::fromStdString(market)).toStdString() + fields;
}

QJsonObject FetchJson(const TSimMarket& market, const std::string& target) {
    const std::string body = Fetch(market, target);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body;
    return doc.object();
}

QJsonArray Diff(const QJsonObject& reply) {
    EXPECT_EQ(reply.value(u"rc").toInt(-1), 0);
    return reply.value(u"data").toObject().value(u"diff").toArray();
}

const TSecurity& Find(const TSimMarket& market, const QJsonObject& row) {
    const std::string prefix = row.value(u"f13").toInt() == 1 ? "sh" : "sz";
    const TSecurity* s =
        market.Catalogue().Find(prefix + row.value(u"f12").toString().toStdString());
    EXPECT_NE(s, nullptr) << prefix << row.value(u"f12").toString().toStdString();
    static const TSecurity none;
    return s ? *s : none;
}

}  // namespace

TEST(MarketLists, EveryMarketFieldAndOrderRankedFromTheModel) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const int second = market->Clock().Now().second;
    const auto aShare = [](const TSecurity& s) {
        return s.kind == TSecurityClass::AShare || s.kind == TSecurityClass::ChiNext;
    };
    const struct {
        const char* fs;
        std::function<bool(const TSecurity&)> member;
    } markets[] = {
        {"m:1 t:2,m:1 t:23", [&](const TSecurity& s) { return s.IsShanghai() && aShare(s); }},
        {"m:0 t:6,m:0 t:80", [&](const TSecurity& s) { return s.IsShenzhen() && aShare(s); }},
        {"m:0 t:7,m:1 t:3", [](const TSecurity& s) { return s.kind == TSecurityClass::BShare; }},
        {"m:1 t:23", [](const TSecurity& s) { return s.code.rfind("sh688", 0) == 0; }},
        {"b:MK0021,b:MK0022,b:MK0023,b:MK0024,b:MK0404,b:MK0405,b:MK0406,b:MK0407",
         [](const TSecurity& s) { return s.kind == TSecurityClass::Fund; }},
    };
    for (const auto& m : markets) {
        for (const char* field : {"f3", "f5", "f6"}) {
            for (int order : {1, 0}) {
                SCOPED_TRACE(std::string(m.fs) + " " + field + " po=" + std::to_string(order));
                const QJsonArray diff = Diff(FetchJson(*market, ListTarget(m.fs, field, order)));
                ASSERT_FALSE(diff.isEmpty());
                ASSERT_LE(diff.size(), 10);
                double previous = order ? HUGE_VAL : -HUGE_VAL;
                for (const QJsonValue& value : diff) {
                    const QJsonObject row = value.toObject();
                    const TSecurity& s = Find(*market, row);
                    EXPECT_TRUE(m.member(s)) << s.code;
                    EXPECT_EQ(row.value(u"f14").toString().toStdString(), s.name);
                    const TQuoteSnapshot q =
                        market->Model().Quote(market->Catalogue().IndexOf(s.code), second);
                    if (!q.traded) {
                        EXPECT_EQ(row.value(u"f2").toString(), QStringLiteral("-"));
                        previous = order ? -HUGE_VAL : HUGE_VAL;  // nothing traded may follow
                        continue;
                    }
                    // Volumes in lots of 100 shares, amounts in yuan.
                    EXPECT_EQ(row.value(u"f5").toDouble(), static_cast<double>(q.volume / 100));
                    EXPECT_NEAR(row.value(u"f6").toDouble(), q.amount, 0.06);
                    EXPECT_NEAR(row.value(u"f2").toDouble(), q.price / 1000.0, 1e-9);
                    const double key = row.value(QString::fromLatin1(field)).toDouble();
                    EXPECT_TRUE(order ? key <= previous : key >= previous) << s.code;
                    previous = key;
                }
            }
        }
    }
    // A whole list of Shanghai gainers: ten of them.
    EXPECT_EQ(Diff(FetchJson(*market, ListTarget(markets[0].fs, "f3", 1))).size(), 10);
}

TEST(MarketLists, RefusesWhatItDoesNotServeAndSendsOnlyTheFieldsAsked) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const std::string good = ListTarget("m:1 t:23", "f3", 1);
    for (const std::string& target :
         {ListTarget("m:9 t:9", "f3", 1), ListTarget("m:1 t:23", "f4", 1),
          ListTarget("m:1 t:23", "f3", 2),
          std::string("/api/qt/clist/get?pn=1&pz=10&po=1&np=1&invt=2&fid=f3&fs=m%3A1%20t%3A23") +
              kFields}) {
        SCOPED_TRACE(target);
        const QJsonObject reply = FetchJson(*market, target);
        EXPECT_EQ(reply.value(u"rc").toInt(), 102);
        EXPECT_TRUE(reply.value(u"data").isNull());
    }
    const QJsonArray diff =
        Diff(FetchJson(*market, ListTarget("m:1 t:23", "f3", 1, "&fields=f12")));
    ASSERT_FALSE(diff.isEmpty());
    EXPECT_EQ(diff[0].toObject().keys(), QStringList{QStringLiteral("f12")});
    EXPECT_EQ(Diff(FetchJson(*market, good)).size(), diff.size());
}

TEST(MarketLists, FaultsDashesEmptyDiffBrokenRowAndACutAfterN) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    const std::string target = ListTarget("m:1 t:2,m:1 t:23", "f6", 1);
    TFaultSwitches faults;
    std::string error;
    ASSERT_TRUE(faults.Apply("dashes", "", &error)) << error;
    market->SetFaults(faults);
    QJsonArray diff = Diff(FetchJson(*market, target));
    ASSERT_EQ(diff.size(), 10);
    const QJsonObject middle = diff[5].toObject();
    for (const char* f : {"f2", "f3", "f5", "f6"})
        EXPECT_EQ(middle.value(QLatin1String(f)).toString(), QStringLiteral("-")) << f;
    EXPECT_FALSE(middle.value(u"f12").toString().isEmpty());
    EXPECT_TRUE(diff[4].toObject().value(u"f2").isDouble());

    market->SetFaults(TFaultSwitches());
    ASSERT_TRUE(faults.Apply("none", "", &error));
    ASSERT_TRUE(faults.Apply("nodiff", "", &error));
    market->SetFaults(faults);
    EXPECT_TRUE(Diff(FetchJson(*market, target)).isEmpty());

    faults = TFaultSwitches();
    faults.malformed = true;
    market->SetFaults(faults);
    diff = Diff(FetchJson(*market, target));
    ASSERT_EQ(diff.size(), 10);
    EXPECT_FALSE(diff[5].toObject().contains(u"f14"));
    EXPECT_TRUE(diff[6].toObject().contains(u"f14"));

    // Two requests answered, the third cut off, then all well again.
    faults = TFaultSwitches();
    ASSERT_TRUE(faults.Apply("close", "", &error));
    ASSERT_TRUE(faults.Apply("after", "2", &error));
    ASSERT_TRUE(faults.Apply("count", "1", &error));
    ASSERT_TRUE(faults.Apply("path", "/api/qt/clist/get", &error));
    EXPECT_FALSE(faults.Apply("after", "-1", &error));
    market->SetFaults(faults);
    EXPECT_EQ(ProbeGet(market->Port(), "/list=sh600000,").status, 200) << "another path";
    for (int i = 0; i < 4; ++i) {
        const TProbeReply r = ProbeGet(market->Port(), target);
        EXPECT_EQ(r.Ok(), i != 2) << i;
    }
}

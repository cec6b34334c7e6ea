// The service hub: every worker it starts reaches the services the way the
// setup in force says, and its shutdown leaves none running.
#include "services/servicehub.h"

#include "intraday/fixhqthread.h"
#include "portfolio/stockcatalogue.h"
#include "quote/defines.h"
#include "quote/recordlists.h"
#include "tests/market/markettesting.h"
#include "tests/services/servicetesting.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

size_t RequestsFor(const TSimMarket& market, std::string_view path) {
    const auto requests = market.Requests();
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
        return r.Path().starts_with(path);
    }));
}

class ServiceHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        for (const char* sub : {"Data", "Temp"})
            ASSERT_TRUE(QDir(dir_.path()).mkpath(QString::fromLatin1(sub)));
        SetDataDirs(dir_.filePath(QStringLiteral("Data/")), dir_.filePath(QStringLiteral("Temp/")));
    }
    TServiceSetup SetupOf(const TSimMarket& market) const {
        TServiceSetup setup = SetupFor(market, dir_.path());
        setup.Hosts.Minute = setup.Hosts.MinuteQuery = setup.Hosts.Lookup = setup.Hosts.Quote;
        return setup;
    }

    QTemporaryDir dir_;
    TRecordLists lists_;
    TStockCatalogue catalogue_;
};

}  // namespace

TEST_F(ServiceHubTest, EachWorkerTakesTheSetupInForceWhenItStarts) {
    auto first = StartMarket(PinnedAt("10:30:00"));
    auto second = StartMarket(PinnedAt("10:30:00"));
    TServiceHub hub(lists_, catalogue_);
    hub.SetSetup(SetupOf(*first));
    hub.StartIndexCatalogue();
    hub.StartLookupCatalogue();
    ASSERT_TRUE(WaitFor([&] {
        return RequestsFor(*first, kIndexCataloguePath) == 1 &&
               RequestsFor(*first, kLookupPath) == 1;
    }));

    hub.SetSetup(SetupOf(*second));
    hub.StartIndexCatalogue();
    hub.StartLookupCatalogue();
    ASSERT_TRUE(WaitFor([&] {
        return RequestsFor(*second, kIndexCataloguePath) == 1 &&
               RequestsFor(*second, kLookupPath) == 1;
    }));
    EXPECT_EQ(RequestsFor(*first, kIndexCataloguePath), 1u);
    EXPECT_EQ(RequestsFor(*first, kLookupPath), 1u);
    EXPECT_EQ(hub.Setup().Hosts.Update, QString::fromStdString(second->BaseUrl()));
}

TEST_F(ServiceHubTest, SmsTestGoesToTheGatewayOfItsSetupAndNoGatewaySendsNothing) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TServiceHub hub(lists_, catalogue_);
    hub.SetSetup(SetupFor(*market));
    hub.SendSmsNow(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                   QStringLiteral("测试"));
    ASSERT_EQ(market->SmsMessages().size(), 1u);
    EXPECT_EQ(market->SmsMessages()[0].message, "测试");

    // Without a gateway host nothing is posted and the reply is empty.
    TServiceSetup none = SetupFor(*market);
    none.Hosts.SMS.clear();
    hub.SetSetup(none);
    EXPECT_TRUE(hub.SendSmsNow(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                               QStringLiteral("x"))
                    .isEmpty());
    EXPECT_EQ(market->SmsMessages().size(), 1u);

    // An alert without a phone number or a password goes nowhere.
    hub.SetSetup(SetupFor(*market));
    hub.SendSmsAlert(QString(), QStringLiteral("pw"), QStringLiteral("x"));
    hub.SendSmsAlert(QStringLiteral("13800138000"), QString(), QStringLiteral("x"));
    hub.SendSmsAlert(QStringLiteral("13800138000"), QStringLiteral("pw"), QStringLiteral("y"));
    ASSERT_TRUE(WaitFor([&] { return market->SmsMessages().size() == 2; }));
    EXPECT_EQ(market->SmsMessages()[1].message, "y");
}

TEST_F(ServiceHubTest, ShutdownAbortsStalledWorkersAndStartsNoMore) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TFaultSwitches stall;
    stall.stall = true;
    market->SetFaults(stall);
    ASSERT_TRUE(lists_.AddStock("600000", ""));
    TServiceHub hub(lists_, catalogue_);
    hub.SetSetup(SetupOf(*market));
    hub.StartMinuteFix("sh600000,", "");
    hub.StartIndexCatalogue();
    ASSERT_TRUE(WaitFor([&] {
        return RequestsFor(*market, "/appstock/app/minute/query") == 1 &&
               RequestsFor(*market, kIndexCataloguePath) == 1;
    }));
    EXPECT_EQ(hub.MinuteFixer().Running(), 1u);

    hub.Shutdown();  // joins: the stalled transfers were broken off
    EXPECT_EQ(hub.MinuteFixer().Running(), 0u);
    market->SetFaults({});
    hub.StartMinuteFix("sh600000,", "");
    hub.StartIndexCatalogue();
    EXPECT_EQ(hub.MinuteFixer().Running(), 0u);
    lists_.Clear();
}

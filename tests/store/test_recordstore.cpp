#include "settingsfixture.h"

#include "intraday/realtimedata.h"
#include "portfolio/calcgain.h"
#include "portfolio/feeparams.h"
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "store/orderkeys.h"
#include "store/recordstore.h"
#include "store/settings.h"

#include <QFileInfo>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class RecordStoreTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        Clock::SetNowForTesting([] { return QDateTime(QDate(2026, 3, 16), QTime(10, 30, 5)); });
    }
    void TearDown() override {
        lists_.Clear();
        Clock::SetNowForTesting(nullptr);
    }

    // A fresh program start: lists loaded from the store, snapshot applied.
    void Reload(TRecordLists& lists) {
        const TLoadedLists loaded = LoadRecordLists(Db(), lists, *calc_);
        stockCount_ = loaded.StockCount;
        counts_ = loaded.Indexes;
    }

    std::vector<std::string> Codes(const TRecordLists::RecordList& list) {
        std::vector<std::string> codes;
        for (const auto& r : list)
            codes.push_back(r->Code);
        return codes;
    }
    std::vector<std::string> OrderKeys() {
        std::vector<std::string> keys;
        for (const auto& [section, key, value] : TableRows("Stocks")) {
            if (section == "Stocks")
                keys.push_back(key);
        }
        return keys;
    }
    const TMainInfo& StockAt(int pos) { return *lists_.Stock(pos); }

    std::unique_ptr<TCalcGain> calc_ = MakeCalcGain(TFeeParams());
    TRecordLists lists_;
    int stockCount_ = 0;
    TIndexListCounts counts_;
};

TEST_F(RecordStoreTest, FirstRunShowsFourStocksAndTwoIndices) {
    PrepareSettingsStore(paths_);
    Reload(lists_);

    EXPECT_EQ(stockCount_, 4);
    EXPECT_EQ(Codes(lists_.StockRecords()),
              (std::vector<std::string>{"000001", "000002", "600000", "300001"}));
    const TQuoteData q = StockAt(1).Quote();
    EXPECT_EQ(q.CodeEx, "sz000002");
    EXPECT_EQ(q.Name, "万  科Ａ");
    EXPECT_EQ(q.Price, "-");  // nothing saved yet
    EXPECT_EQ(StockAt(1).GainText, "0");
    EXPECT_EQ(StockAt(3).Index, 3);
    EXPECT_EQ(StockAt(2).Series->FilePath(), DataDir() + QStringLiteral("gg600000.dat"));

    EXPECT_EQ(counts_.FixedIndexCount, 2);
    EXPECT_EQ(counts_.ScrollIndexCount, 0);
    EXPECT_EQ(Codes(lists_.IndexRecords()),
              (std::vector<std::string>{"sh000001", "sz399001", "sh000300", "sz399107"}));
    const TMainInfo& companion = *lists_.IndexRecord(3);
    EXPECT_EQ(companion.Index, -1);
    EXPECT_EQ(companion.Quote().Name, "深证Ａ指");
    EXPECT_EQ(companion.Series->FilePath(), DataDir() + QStringLiteral("sz399107.dat"));
    EXPECT_EQ(lists_.IndexRecord(1)->Index, 1);
    EXPECT_EQ(lists_.FindIndexByCode("sh000300"), 2);
}

TEST_F(RecordStoreTest, CompanionsOnlyWithSz399001AndNeverTwice) {
    Write("Stocks", "ZSFix", "sh000001", QStringLiteral("上证指数"));
    Write("Stocks", "ZSScroll", "sh000300", QStringLiteral("沪深300"));
    Write("Stocks", "ZSScroll", "sh000001", QStringLiteral("上证指数"));  // also fixed
    Reload(lists_);
    EXPECT_EQ(Codes(lists_.IndexRecords()), (std::vector<std::string>{"sh000001", "sh000300"}));
    EXPECT_EQ(counts_.FixedIndexCount, 1);
    EXPECT_EQ(counts_.ScrollIndexCount, 1);

    Write("Stocks", "ZSScroll", "sz399001", QStringLiteral("深证成指"));
    Reload(lists_);
    EXPECT_EQ(Codes(lists_.IndexRecords()),
              (std::vector<std::string>{"sh000001", "sh000300", "sz399001", "sz399107"}));
    EXPECT_EQ(lists_.IndexRecord(1)->Index, 1);  // listed, so shown: not a companion
    EXPECT_EQ(lists_.IndexRecord(3)->Index, -1);
}

TEST_F(RecordStoreTest, SaveStateThenLoadGivesTheSameRecords) {
    PrepareSettingsStore(paths_);
    Write("Stocks", "ZSScroll", "hkHSI", QStringLiteral("恒生指数"));
    Reload(lists_);

    int n = 0;
    auto fill = [&](TMainInfo& r) {
        const std::string tag = r.Code + "." + std::to_string(++n);
        r.Update([&](TQuoteData& q) {
            q.Price = "P" + tag;
            q.Change = "C" + tag;
            q.ChangePct = "1.5%";
            q.BidPrice = "B" + tag;
            q.BidVol = "BV" + tag;
            q.AskPrice = "A" + tag;
            q.AskVol = "AV" + tag;
            q.VolumeText = "V" + tag;
            q.AmountText = "M" + tag;
            q.High = "H" + tag;
            q.Low = "L" + tag;
            q.Open = "O" + tag;
            q.PrevClose = "Z" + tag;
            q.OrderRatio = "W" + tag;
            q.TurnoverRate = "T" + tag;
            q.FloatShares = 1000 + n;
        });
        r.GainText = "G" + tag;
    };
    for (const auto& r : lists_.StockRecords())
        fill(*r);
    for (const auto& r : lists_.IndexRecords())
        fill(*r);

    EXPECT_FALSE(SaveState(Db(), lists_, true, QPoint(-12, 34), QStringLiteral("t")));
    EXPECT_EQ(Read("Option", "Position", "Left"), QStringLiteral("-12"));
    EXPECT_EQ(Read("Option", "Position", "Top"), QStringLiteral("34"));
    // A second save finds every key in place and must still change them all.
    for (const auto& r : lists_.StockRecords())
        fill(*r);
    for (const auto& r : lists_.IndexRecords())
        fill(*r);
    EXPECT_FALSE(SaveState(Db(), lists_, true, QPoint(-12, 34), QStringLiteral("t")));

    TRecordLists again;
    Reload(again);
    ASSERT_EQ(Codes(again.StockRecords()), Codes(lists_.StockRecords()));
    ASSERT_EQ(Codes(again.IndexRecords()), Codes(lists_.IndexRecords()));
    for (size_t i = 0; i < lists_.StockRecords().size(); ++i) {
        const TMainInfo& a = *lists_.StockRecords()[i];
        const TMainInfo& b = *again.StockRecords()[i];
        const TQuoteData qa = a.Quote(), qb = b.Quote();
        SCOPED_TRACE(a.Code);
        EXPECT_EQ(qb.Price, qa.Price);
        EXPECT_EQ(qb.Change, qa.Change);
        EXPECT_EQ(qb.ChangePct, qa.ChangePct);
        EXPECT_EQ(qb.BidPrice, qa.BidPrice);
        EXPECT_EQ(qb.BidVol, qa.BidVol);
        EXPECT_EQ(qb.AskPrice, qa.AskPrice);
        EXPECT_EQ(qb.AskVol, qa.AskVol);
        EXPECT_EQ(qb.VolumeText, qa.VolumeText);
        EXPECT_EQ(qb.AmountText, qa.AmountText);
        EXPECT_EQ(qb.High, qa.High);
        EXPECT_EQ(qb.Low, qa.Low);
        EXPECT_EQ(qb.Open, qa.Open);
        EXPECT_EQ(qb.PrevClose, qa.PrevClose);
        EXPECT_EQ(qb.OrderRatio, qa.OrderRatio);
        EXPECT_EQ(qb.TurnoverRate, qa.TurnoverRate);
        EXPECT_EQ(qb.FloatShares, qa.FloatShares);
        EXPECT_EQ(qb.CodeEx, qa.CodeEx);
        EXPECT_EQ(qb.Name, qa.Name);
        EXPECT_EQ(b.GainText, a.GainText);
        EXPECT_EQ(b.Index, a.Index);
    }
    for (size_t i = 0; i < lists_.IndexRecords().size(); ++i) {
        const TMainInfo& a = *lists_.IndexRecords()[i];
        const TMainInfo& b = *again.IndexRecords()[i];
        const TQuoteData qa = a.Quote(), qb = b.Quote();
        SCOPED_TRACE(a.Code);
        for (auto field : {&TQuoteData::Price, &TQuoteData::Change, &TQuoteData::ChangePct,
                           &TQuoteData::VolumeText, &TQuoteData::AmountText, &TQuoteData::High,
                           &TQuoteData::Low, &TQuoteData::Open, &TQuoteData::PrevClose})
            EXPECT_EQ(qb.*field, qa.*field);
        // The order book and float shares of an index are not kept.
        EXPECT_EQ(qb.BidPrice, "");
        EXPECT_EQ(qb.OrderRatio, "");
        EXPECT_EQ(qb.FloatShares, 0);
        EXPECT_EQ(b.GainText, a.GainText);
        EXPECT_EQ(b.Index, a.Index);
    }
    again.Clear();
}

TEST_F(RecordStoreTest, InactiveStockIsDroppedFromTheOrderButKeepsItsSection) {
    PrepareSettingsStore(paths_);
    Write("Stocks", "000002", "Actived", QStringLiteral("0"));
    Reload(lists_);
    EXPECT_EQ(Codes(lists_.StockRecords()),
              (std::vector<std::string>{"000001", "600000", "300001"}));
    EXPECT_EQ(StockAt(2).Index, 2);

    // Saving without rewriting the order keeps it; rewriting drops the key.
    EXPECT_FALSE(SaveState(Db(), lists_, false, std::nullopt, QString()));
    EXPECT_EQ(OrderKeys().size(), 4u);
    EXPECT_FALSE(SaveState(Db(), lists_, true, std::nullopt, QString()));
    EXPECT_EQ(OrderKeys(), (std::vector<std::string>{"000001000", "300001002", "600000001"}));
    EXPECT_EQ(Read("Stocks", "000002", "Name"), QStringLiteral("万  科Ａ"));
    EXPECT_EQ(Read("Option", "Position", "Left"), QString());  // position not remembered
}

TEST(OrderedStockCodesTest, RepairsOrdersThatAreNotZeroToNMinusOne) {
    struct Case {
        const char* What;
        std::vector<const char*> Keys;  // in key order, as the store lists them
        std::vector<std::string> Codes;
    };
    const Case cases[] = {
        {"well formed",
         {"000001000", "000002001", "300001003", "600000002"},
         {"000001", "000002", "600000", "300001"}},
        {"repeated position, ties in key order",
         {"000001001", "300001000", "600000001"},
         {"300001", "000001", "600000"}},
        {"skipped positions", {"000001000", "600000005"}, {"000001", "600000"}},
        {"positions beyond the count", {"000001007", "600000000"}, {"600000", "000001"}},
        {"position not three digits counts as 0", {"000001001", "6000000x1"}, {"600000", "000001"}},
        {"not codes", {"12", "000", "../x000", "a b001", "600000002"}, {"600000"}},
        {"a code twice", {"600000000", "600000003", "000001001"}, {"600000", "000001"}},
        {"separators may repeat",
         {"------001", "------003", "600000002"},
         {"------", "600000", "------"}},
        {"Hong Kong code", {"00700123"}, {"00700"}},
    };
    for (const Case& c : cases) {
        QStringList keys;
        for (const char* key : c.Keys)
            keys.append(QString::fromLatin1(key));
        EXPECT_EQ(OrderedStockCodes(keys), c.Codes) << c.What;
    }
}

TEST_F(RecordStoreTest, BrokenOrderLoadsEverythingAndIsRewrittenWhole) {
    Write("Stocks", "Stocks", "600000004", QString());
    Write("Stocks", "Stocks", "000001004", QString());
    Write("Stocks", "Stocks", "------009", QString());
    Write("Stocks", "Stocks", "00700000", QString());
    Write("Stocks", "Stocks", "bad/code001", QString());
    Reload(lists_);
    EXPECT_EQ(Codes(lists_.StockRecords()),
              (std::vector<std::string>{"00700", "000001", "600000", "------"}));
    EXPECT_EQ(StockAt(0).Quote().CodeEx, "hk00700");
    EXPECT_EQ(StockAt(3).Quote().CodeEx, "------");

    EXPECT_FALSE(SaveState(Db(), lists_, true, std::nullopt, QString()));
    EXPECT_EQ(OrderKeys(),
              (std::vector<std::string>{"------003", "000001001", "00700000", "600000002"}));
}

TEST_F(RecordStoreTest, HongKongCodeAtPlace123KeepsItsPlace) {
    {
        TSQLiteIniFile ini(Db());
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.BeginTransaction();
        for (int i = 0; i < 123; ++i) {
            ini.WriteString(QStringLiteral("Stocks"),
                            QStringLiteral("6000%1%2")
                                .arg(i, 2, 10, QLatin1Char('0'))
                                .arg(i, 3, 10, QLatin1Char('0')),
                            QString());
        }
        ini.CommitTransaction();
    }
    Write("Stocks", "Stocks", "00700123", QString());
    Reload(lists_);
    ASSERT_EQ(stockCount_, 124);
    EXPECT_EQ(StockAt(123).Code, "00700");
    EXPECT_FALSE(SaveState(Db(), lists_, true, std::nullopt, QString()));
    EXPECT_EQ(Read("Stocks", "Stocks", "00700123"), QString());
    const auto keys = OrderKeys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), "00700123"), keys.end());
    TRecordLists again;
    Reload(again);
    EXPECT_EQ(again.Stock(123)->Code, "00700");
    EXPECT_EQ(again.Stock(123)->Index, 123);
    again.Clear();
}

// Positions have three digits: a longer list keeps its stored order, and
// the user is told, instead of positions past 999 being shared or cut.
TEST_F(RecordStoreTest, MoreThanAThousandEntriesAreNotLost) {
    {
        TSQLiteIniFile ini(Db());
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.BeginTransaction();
        for (int i = 0; i < 1002; ++i) {
            ini.WriteString(QStringLiteral("Stocks"),
                            QStringLiteral("S%1%2")
                                .arg(i, 4, 10, QLatin1Char('0'))
                                .arg(i % 1000, 3, 10, QLatin1Char('0')),
                            QString());
        }
        ini.CommitTransaction();
    }
    Reload(lists_);
    ASSERT_EQ(stockCount_, 1002);
    const std::vector<std::string> stored = OrderKeys();
    const std::optional<TUserMessage> refused =
        SaveState(Db(), lists_, true, std::nullopt, QStringLiteral("Tickwell"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Text, QStringLiteral("配置保存失败，") + WatchedListFullMessage());
    EXPECT_EQ(OrderKeys(), stored);
    TRecordLists again;
    Reload(again);
    EXPECT_EQ(stockCount_, 1002);
    EXPECT_EQ(again.Stock(998)->Code, lists_.Stock(998)->Code);
    again.Clear();
}

TEST_F(RecordStoreTest, TheListTakesNoMoreRowsThanItsOrderCanNumber) {
    for (int i = 0; i < kMaxWatchedRows; ++i)
        ASSERT_TRUE(lists_.AddStock(std::to_string(600000 + i), "")) << i;
    EXPECT_FALSE(lists_.AddStock("600000", ""));  // already watched: no error
    EXPECT_THROW(lists_.AddStock("00700", ""), std::length_error);
    EXPECT_EQ(lists_.StockRecords().size(), static_cast<size_t>(kMaxWatchedRows));
    // Saved and loaded, the last row keeps its place.
    EXPECT_FALSE(SaveState(Db(), lists_, true, std::nullopt, QString()));
    TRecordLists again;
    Reload(again);
    EXPECT_EQ(again.Stock(kMaxWatchedRows - 1)->Code, "600999");
    again.Clear();
}

TEST_F(RecordStoreTest, HoldingsLoadWithCostAndBreakEven) {
    Write("Stocks", "Stocks", "600000000", QString());
    Write("Stocks", "Stocks", "000001001", QString());
    Write("Stocks", "Stocks", "000002002", QString());
    // Trade price and count only: the calculator gives the prices.
    Write("Stocks", "600000", "Buy", QStringLiteral("10.00"));
    Write("Stocks", "600000", "Count", QStringLiteral("100"));
    Write("Stocks", "600000", "Alert", QStringLiteral("11.5"));
    Write("Stocks", "600000", "Alert2", QStringLiteral("abc"));
    Write("Stocks", "600000", "AlertUpPct", QStringLiteral("5.02"));
    Write("Stocks", "600000", "AlertDownPct", QStringLiteral("101"));  // beyond any change
    Write("Stocks", "000001", "AlertDownPct", QStringLiteral("3"));
    Write("Stocks", "000001", "AlertUpPct", QStringLiteral("-2"));
    Write("Stocks", "600000", "Remark", QStringLiteral("备注"));
    Write("Stocks", "600000", "LTGB", QStringLiteral("2810376"));
    // Stored prices are taken as they are, decimals exact.
    Write("Stocks", "000001", "Buy", QStringLiteral("10.00"));
    Write("Stocks", "000001", "Count", QStringLiteral("2000"));
    Write("Stocks", "000001", "CostPrice", QStringLiteral("0.29"));
    Write("Stocks", "000001", "BreakevenPrice", QStringLiteral("10.1309"));
    // A cost price without trade price: no calculation, no break-even.
    Write("Stocks", "000002", "CostPrice", QStringLiteral("8.5"));
    Write("Stocks", "000002", "Count", QStringLiteral("x"));

    for (int pass = 0; pass < 2; ++pass) {  // the same on every reload
        SCOPED_TRACE(pass);
        Reload(lists_);
        const TMainInfo& a = StockAt(0);
        EXPECT_EQ(a.BuyText, "10.00");
        EXPECT_EQ(a.BuyMilli, 10000);
        EXPECT_EQ(a.Count, 100);
        EXPECT_EQ(a.CountText, "100");
        EXPECT_EQ(a.CostMilli, 10060);
        EXPECT_EQ(a.BreakevenMilli, 10130);
        EXPECT_EQ(a.CostPriceText, "10.060");
        EXPECT_EQ(a.BreakevenText, "10.130");
        EXPECT_EQ(a.CostAmountText, "1,006");
        EXPECT_EQ(a.Alert1Milli, 11500);
        EXPECT_EQ(a.Alert2Milli, 0);
        EXPECT_EQ(a.AlertUpPct, 502);  // hundredths of a percent
        EXPECT_EQ(a.AlertDownPct, 0);
        EXPECT_EQ(a.Remark, "备注");
        EXPECT_EQ(a.Quote().FloatShares, 2810376);

        const TMainInfo& b = StockAt(1);
        EXPECT_EQ(b.CostMilli, 290);
        EXPECT_EQ(b.BreakevenMilli, 10130);
        EXPECT_EQ(b.CostPriceText, "0.290");
        EXPECT_EQ(b.CostAmountText, "580");
        EXPECT_EQ(b.CountText, "2,000");
        EXPECT_EQ(b.AlertUpPct, 0);
        EXPECT_EQ(b.AlertDownPct, 300);

        const TMainInfo& c = StockAt(2);
        EXPECT_EQ(c.Count, 0);
        EXPECT_EQ(c.CostMilli, 8500);
        EXPECT_EQ(c.BreakevenMilli, 0);
        EXPECT_EQ(c.BreakevenText, "");
        EXPECT_EQ(c.BuyText, "0");
    }
}

TEST(MilliTest, BinaryFloatsGiveTheirDecimalThousandths) {
    EXPECT_EQ(MilliFromFloat(10.13f), 10130);
    EXPECT_EQ(MilliFromFloat(10.0605f), 10060);  // extra decimals cut
    EXPECT_EQ(MilliFromDouble(0.29), 290);
    EXPECT_EQ(MilliFromDouble(-1.2345), -1234);
    EXPECT_EQ(MilliFromDouble(1e300), 0);
}

TEST_F(RecordStoreTest, OutsideCodesNeverReachFilesOrRequests) {
    Write("Stocks", "Stocks", "600000000", QString());
    Write("Stocks", "600000", "CodeEX", QStringLiteral("sh600000,sz000001&x="));
    Write("Stocks", "ZSFix", "../../evil", QStringLiteral("x"));
    Write("Stocks", "ZSFix", "------", QStringLiteral("x"));
    Write("Stocks", "ZSFix", "sh000001", QStringLiteral("上证指数"));
    Reload(lists_);
    EXPECT_EQ(StockAt(0).Quote().CodeEx, "sh600000");
    EXPECT_EQ(Codes(lists_.IndexRecords()), (std::vector<std::string>{"sh000001"}));
    EXPECT_EQ(counts_.FixedIndexCount, 1);
}

TEST_F(RecordStoreTest, ReloadSavesTheOldSeriesBeforeLoadingItAgain) {
    PrepareSettingsStore(paths_);
    Reload(lists_);
    StockAt(2).Series->AddPoint(10500, 1200, QTime(10, 29));
    lists_.IndexRecord(0)->Series->AddPoint(3200000, 5000, QTime(10, 29));
    Reload(lists_);
    EXPECT_EQ(StockAt(2).Series->Lock().Points().size(), 1u);
    EXPECT_EQ(lists_.IndexRecord(0)->Series->Lock().Points().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(DataDir() + QStringLiteral("gg600000.dat")));
}

TEST_F(RecordStoreTest, SaveFailureIsReportedAndEarlierWritesKept) {
    PrepareSettingsStore(paths_);
    Reload(lists_);
    {
        // The snapshot of 600000 cannot be written.
        CppSQLite3DB db;
        db.Open(Db());
        for (const char* when : {"insert", "update"}) {
            db.Execute(std::string("create trigger refuse_") + when + " before " + when +
                       " on \"Stocks\" when new.Section = '600000' and new.Key = 'DQJ' "
                       "begin select raise(abort, 'disk is full'); end;");
        }
    }
    Write("Stocks", "Stocks", "999999009", QString());  // an order key the rewrite drops

    const auto failure = SaveState(Db(), lists_, true, std::nullopt, QStringLiteral("我的行情"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Caption, QStringLiteral("我的行情"));
    EXPECT_TRUE(failure->Text.startsWith(QStringLiteral("配置保存失败，")));
    EXPECT_TRUE(failure->Text.contains(QStringLiteral("disk is full")));
    // What came before the error was committed: the order rewritten, the
    // first stocks' snapshot saved.
    EXPECT_EQ(OrderKeys(),
              (std::vector<std::string>{"000001000", "000002001", "300001003", "600000002"}));
    EXPECT_EQ(Read("Stocks", "000001", "DQJ"), QStringLiteral("-"));
    EXPECT_EQ(Read("Stocks", "600000", "DQJ"), QString());
}

TEST_F(RecordStoreTest, UnopenableStoreIsASaveFailureToo) {
    PrepareSettingsStore(paths_);
    Reload(lists_);
    const auto failure = SaveState(tmp_.filePath(QStringLiteral("no/such/dir/x.db")), lists_, true,
                                   std::nullopt, QStringLiteral("T"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Text, QStringLiteral("配置保存失败，Create db file failue."));
    EXPECT_EQ(failure->Caption, QStringLiteral("T"));
}

}  // namespace

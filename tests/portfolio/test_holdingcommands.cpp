#include "portfolio/holdingcommands.h"

#include "portfolio/calcgain.h"
#include "store/orderkeys.h"
#include "store/sqliteinifile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ostream>
#include <stdexcept>
#include <string>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString kPlaceholder = QString::fromUtf8(kCodePlaceholder);

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class StockPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("tickwell.db"));
        // Two watched stocks, one of them with a holding, as the dialog opens.
        Seed("600000", {{"Name", "浦发银行"},
                        {"Buy", "10.00"},
                        {"Count", "1000"},
                        {"CostPrice", "10.011"},
                        {"BreakevenPrice", "10.032"},
                        {"Remark", "kept"},
                        {"Actived", "1"}});
        Seed("000001", {{"Name", "平安银行"}, {"Actived", "1"}});
        Seed("Stocks", {{"600000000", ""}, {"000001001", ""}});
        page_ = std::make_unique<THoldingCommands>(path_, TFeeParams{});
        page_->SetRows({{Q("600000"), Q("浦发银行")}, {Q("000001"), Q("平安银行")}});
    }

    void Seed(const char* section, std::initializer_list<std::pair<const char*, const char*>> kv) {
        TSQLiteIniFile store(path_);
        store.SetOptionName(QStringLiteral("Stocks"));
        for (const auto& [k, v] : kv)
            store.WriteString(Q(section), Q(k), Q(v));
    }

    QString Stored(const char* section, const char* key) {
        TSQLiteIniFile store(path_);
        store.SetOptionName(QStringLiteral("Stocks"));
        return store.ReadString(Q(section), Q(key), QStringLiteral("<none>"));
    }

    QStringList Order() {
        TSQLiteIniFile store(path_);
        store.SetOptionName(QStringLiteral("Stocks"));
        QStringList keys;
        store.ReadSection(QStringLiteral("Stocks"), keys);
        return keys;
    }

    static TStockBoxes Boxes(const char* code, const char* buy, const char* count) {
        TStockBoxes b;
        b.Code = Q(code);
        b.Name = Q("新股票");
        b.Buy = Q(buy);
        b.Count = Q(count);
        b.Alert = Q("0");
        b.Alert2 = Q("12.5");
        b.AlertUpPct = Q("5");
        b.AlertDownPct = Q("100");
        b.Remark = Q("note");
        return b;
    }

    static void ExpectMessage(const THoldingResult& r, const char* text, const char* caption,
                              TMessageIcon icon) {
        EXPECT_EQ(r.Message.Text.toStdString(), text);
        EXPECT_EQ(r.Message.Caption.toStdString(), caption);
        EXPECT_EQ(r.Message.Icon, icon);
    }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<THoldingCommands> page_;
};

TEST_F(StockPageTest, BuyOfANewStockWritesItsHoldingAndOrderKey) {
    // An inactive stock's old order key must not survive next to the new one.
    Seed("Stocks", {{"600036007", ""}});
    const THoldingResult r = page_->sbBuyClick(Boxes("600036", "10.00", "100"));

    EXPECT_TRUE(r.Message.Text.isEmpty());
    EXPECT_EQ(r.Boxes.CostPrice, Q("10.060"));
    EXPECT_EQ(r.Boxes.EarnPrice, Q("10.130"));
    EXPECT_EQ(r.Boxes.Buy, Q("10.00"));
    EXPECT_EQ(Stored("600036", "Name"), Q("新股票"));
    EXPECT_EQ(Stored("600036", "Buy"), Q("10.00"));
    EXPECT_EQ(Stored("600036", "Count"), Q("100"));
    EXPECT_EQ(Stored("600036", "CostPrice"), Q("10.060"));
    EXPECT_EQ(Stored("600036", "BreakevenPrice"), Q("10.130"));
    EXPECT_EQ(Stored("600036", "Alert"), Q("0"));
    EXPECT_EQ(Stored("600036", "Alert2"), Q("12.5"));
    EXPECT_EQ(Stored("600036", "AlertUpPct"), Q("5"));
    EXPECT_EQ(Stored("600036", "AlertDownPct"), Q("100"));
    EXPECT_EQ(Stored("600036", "Remark"), Q("note"));
    EXPECT_EQ(Stored("600036", "Actived"), Q("1"));
    EXPECT_EQ(Order(), QStringList({Q("000001001"), Q("600000000"), Q("600036002")}));

    ASSERT_EQ(page_->Rows().size(), 3u);
    EXPECT_EQ(page_->Rows()[2].Code, Q("600036"));
    EXPECT_EQ(page_->Rows()[2].Name, Q("新股票"));
    EXPECT_EQ(page_->Selected(), 2);
    EXPECT_EQ(page_->AddedCodes(), QStringList({Q("600036")}));
    EXPECT_TRUE(page_->StocksChanged());
}

TEST_F(StockPageTest, BuyKeepsPricesTheUserFilledAndAddsAStockWithoutATrade) {
    TStockBoxes typed = Boxes("000002", "10.00", "100");
    typed.CostPrice = Q("9.5");
    typed.EarnPrice = Q("9.9");
    typed.Actived = false;
    THoldingResult r = page_->sbBuyClick(typed);
    EXPECT_EQ(r.Boxes.CostPrice, Q("9.5"));
    EXPECT_EQ(Stored("000002", "BreakevenPrice"), Q("9.9"));
    EXPECT_EQ(Stored("000002", "Actived"), Q("0"));

    r = page_->sbBuyClick(Boxes("300001", "", ""));
    EXPECT_TRUE(r.Message.Text.isEmpty());
    EXPECT_EQ(r.Boxes.CostPrice, QString());
    EXPECT_EQ(Stored("300001", "Name"), Q("新股票"));
    EXPECT_TRUE(Order().contains(Q("300001003")));
    EXPECT_EQ(page_->AddedCodes(), QStringList({Q("000002"), Q("300001")}));
}

TEST_F(StockPageTest, RepeatedBuyRebuildsTheStoredHoldingWithTheNewTrade) {
    const THoldingResult r = page_->sbBuyClick(Boxes("600000", "12.00", "1000"));

    EXPECT_TRUE(r.Message.Text.isEmpty());
    EXPECT_EQ(r.Boxes.Buy, Q("11.000"));
    EXPECT_EQ(r.Boxes.Count, Q("2000"));
    EXPECT_EQ(r.Boxes.CostPrice, Q("11.012"));
    EXPECT_EQ(r.Boxes.EarnPrice, Q("11.045"));
    EXPECT_EQ(Stored("600000", "Buy"), Q("11.000"));
    EXPECT_EQ(Stored("600000", "Count"), Q("2000"));
    EXPECT_EQ(Stored("600000", "CostPrice"), Q("11.012"));
    EXPECT_EQ(Stored("600000", "BreakevenPrice"), Q("11.045"));
    EXPECT_EQ(Stored("600000", "Remark"), Q("note"));
    EXPECT_EQ(page_->Rows().size(), 2u);
    EXPECT_TRUE(page_->AddedCodes().isEmpty());
    EXPECT_EQ(Order().size(), 2);
}

TEST_F(StockPageTest, RepeatedBuyIsRefusedWithoutAStoredPriceOrCount) {
    for (const auto& [buy, count] :
         {std::pair{"0", "1000"}, std::pair{"10.00", "0"}, std::pair{"abc", "1000"}}) {
        Seed("600000", {{"Buy", buy}, {"Count", count}});
        const THoldingResult r = page_->sbBuyClick(Boxes("600000", "12.00", "1000"));
        ExpectMessage(r,
                      "原600000信息中不包含成交价和成交股数，不能进行多次买入，"
                      "只能在“修改股票信息”中进行修改！",
                      "提示信息", TMessageIcon::Information);
        EXPECT_EQ(Stored("600000", "Count"), Q(count));
        EXPECT_EQ(Stored("600000", "Remark"), Q("kept"));
    }
    // 000001 has no holding keys at all.
    EXPECT_FALSE(page_->sbBuyClick(Boxes("000001", "12.00", "1000")).Message.Text.isEmpty());
    EXPECT_FALSE(page_->StocksChanged());
}

TEST_F(StockPageTest, BuyRefusesMissingOrUnusableCodesAndListedCodesWithoutATrade) {
    for (const QString& code : {QString(), kPlaceholder}) {
        TStockBoxes b = Boxes("", "10.00", "100");
        b.Code = code;
        const THoldingResult r = page_->sbBuyClick(b);
        ExpectMessage(r, "请输入股票代码！", "信息提示", TMessageIcon::Error);
        EXPECT_EQ(r.Focus, TStockBox::Code);
    }
    // Only the form of a Shanghai/Shenzhen/Beijing (six digits) or Hong
    // Kong (five) code is taken; subscription codes and anything else are
    // refused.
    for (const char* code :
         {"../x", "------", "1234567", "6000", "abcdef", "60000a", "700001", "730001"}) {
        const THoldingResult r = page_->sbBuyClick(Boxes(code, "10.00", "100"));
        ExpectMessage(r,
                      (std::string("“") + code +
                       "”不是股票代码：沪深京股票代码为6位数字，港股代码为5位数字，请重新输入！")
                          .c_str(),
                      "信息提示", TMessageIcon::Error);
        EXPECT_EQ(r.Focus, TStockBox::Code);
        EXPECT_EQ(Stored(code, "Name"), Q("<none>")) << code;
    }
    EXPECT_EQ(Order().size(), 2);
    for (const char* code : {"00700", "510050", "900901", "430001", "830799", "920001"})
        EXPECT_TRUE(page_->sbBuyClick(Boxes(code, "", "")).Message.Text.isEmpty()) << code;
    EXPECT_EQ(Order().size(), 8);
    page_->SetRows({{Q("600000"), Q("浦发银行")}, {Q("000001"), Q("平安银行")}});
    const THoldingResult r = page_->sbBuyClick(Boxes("600000", "10.00", ""));
    ExpectMessage(r,
                  "已经存在600000这支股票，如果需要修改该股票信息，请在左侧的股票列表中选择该股票，"
                  "再点击“修改股票信息”按钮进行修改！",
                  "提示信息", TMessageIcon::Information);
    EXPECT_EQ(Stored("600000", "Remark"), Q("kept"));
    EXPECT_EQ(Order().size(), 8);
    EXPECT_EQ(page_->Rows().size(), 2u);
}

TEST_F(StockPageTest, SellRebuildsTheHoldingAndWritesAllButTheRemark) {
    THoldingResult r = page_->sbSaleClick(Boxes("600000", "11.00", "400"));
    EXPECT_TRUE(r.Message.Text.isEmpty());
    EXPECT_EQ(r.Boxes.Buy, Q("9.333"));
    EXPECT_EQ(r.Boxes.Count, Q("600"));
    EXPECT_EQ(r.Boxes.CostPrice, Q("9.369"));
    EXPECT_EQ(r.Boxes.EarnPrice, Q("9.399"));
    EXPECT_EQ(Stored("600000", "Buy"), Q("9.333"));
    EXPECT_EQ(Stored("600000", "Count"), Q("600"));
    EXPECT_EQ(Stored("600000", "CostPrice"), Q("9.369"));
    EXPECT_EQ(Stored("600000", "BreakevenPrice"), Q("9.399"));
    EXPECT_EQ(Stored("600000", "Name"), Q("新股票"));
    EXPECT_EQ(Stored("600000", "Remark"), Q("kept"));
    EXPECT_TRUE(page_->StocksChanged());

    // The rest, at the stored (rounded) trade price.
    r = page_->sbSaleClick(Boxes("600000", "12.00", "600"));
    EXPECT_EQ(r.Boxes.Buy, Q("0.000"));
    EXPECT_EQ(r.Boxes.Count, Q("0"));
    EXPECT_EQ(r.Boxes.CostPrice, Q("0.000"));
    EXPECT_EQ(r.Boxes.EarnPrice, Q("0.000"));
    EXPECT_EQ(Stored("600000", "Count"), Q("0"));
    EXPECT_EQ(page_->Rows().size(), 2u);

    r = page_->sbSaleClick(Boxes("600000", "12.00", "100"));
    ExpectMessage(r,
                  "您的这支股票的数量为0，不能执行卖出操作，如果想删除该股票，请点击“删除”按钮！",
                  "提示信息", TMessageIcon::Information);
}

TEST_F(StockPageTest, SellingMoreThanHeldRaisesAndWritesNothing) {
    try {
        page_->sbSaleClick(Boxes("600000", "11.00", "1001"));
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "欲卖出的股票数1001大于拥有的股票数1000。");
    }
    EXPECT_EQ(Stored("600000", "Count"), Q("1000"));
    EXPECT_EQ(Stored("600000", "Name"), Q("浦发银行"));
    EXPECT_FALSE(page_->StocksChanged());
}

TEST_F(StockPageTest, SellRefusesWithoutACodeOrATrade) {
    TStockBoxes b = Boxes("", "11.00", "100");
    for (const QString& code : {QString(), kPlaceholder}) {
        b.Code = code;
        ExpectMessage(page_->sbSaleClick(b), "请在左侧的股票列表中选择一支欲卖出的股票！",
                      "提示信息", TMessageIcon::Information);
    }
    for (const auto& [buy, count] : {std::pair{"", "100"}, std::pair{"11.00", ""}}) {
        ExpectMessage(page_->sbSaleClick(Boxes("600000", buy, count)),
                      "成交价和成交股数为空时不能进行卖出操作，请在“修改股票信息”中进行修改操作。",
                      "提示信息", TMessageIcon::Information);
    }
    EXPECT_EQ(Stored("600000", "Count"), Q("1000"));
    EXPECT_FALSE(page_->StocksChanged());
}

TEST_F(StockPageTest, EditWritesTheBoxesOnlyForListedCodes) {
    TStockBoxes b = Boxes("", "8", "7");
    THoldingResult r = page_->sbEditClick(b);
    ExpectMessage(r, "请输入股票代码！", "信息提示", TMessageIcon::Error);
    EXPECT_EQ(r.Focus, TStockBox::Code);
    EXPECT_TRUE(page_->StocksChanged());

    b.Code = Q("600036");
    r = page_->sbEditClick(b);
    ExpectMessage(r, "不存在该股票代码，请重新输入！", "信息提示", TMessageIcon::Error);
    EXPECT_EQ(r.Focus, TStockBox::Code);
    EXPECT_EQ(Stored("600036", "Name"), Q("<none>"));

    b.Code = Q("600000");
    b.Buy = Q(" 8 ");
    b.CostPrice = Q("1");
    b.EarnPrice = Q("");
    r = page_->sbEditClick(b);
    EXPECT_TRUE(r.Message.Text.isEmpty());
    EXPECT_EQ(Stored("600000", "Buy"), Q("8"));
    EXPECT_EQ(Stored("600000", "Count"), Q("7"));
    EXPECT_EQ(Stored("600000", "CostPrice"), Q("1"));
    EXPECT_EQ(Stored("600000", "BreakevenPrice"), Q("<none>"));
    EXPECT_EQ(Stored("600000", "Remark"), Q("note"));
    EXPECT_EQ(Stored("600000", "Actived"), Q("1"));
}

TEST_F(StockPageTest, DeleteErasesTheRecordAndOnlyItsOrderKey) {
    // A Hong Kong code whose key differs from 600000's only by the digit count.
    Seed("60000", {{"Name", "港股"}});
    Seed("Stocks", {{"60000002", ""}});
    page_->SetRows(
        {{Q("600000"), Q("浦发银行")}, {Q("000001"), Q("平安银行")}, {Q("60000"), Q("港股")}});

    THoldingResult r = page_->sbDeleteClick(Boxes("60000", "", ""));
    ExpectMessage(r, "请在股票列表中选择一只要删除的股票！", "信息提示", TMessageIcon::Error);
    EXPECT_EQ(r.Focus, TStockBox::Code);
    EXPECT_FALSE(page_->StocksChanged());

    page_->Select(2);
    TStockBoxes before = Boxes("60000", "1", "2");
    before.Actived = false;
    r = page_->sbDeleteClick(before);
    EXPECT_TRUE(r.Message.Text.isEmpty());
    EXPECT_EQ(Stored("60000", "Name"), Q("<none>"));
    EXPECT_EQ(Order(), QStringList({Q("000001001"), Q("600000000")}));
    EXPECT_EQ(Stored("600000", "Name"), Q("浦发银行"));
    ASSERT_EQ(page_->Rows().size(), 2u);
    EXPECT_EQ(page_->Selected(), -1);
    EXPECT_EQ(r.Boxes.Code, kPlaceholder);
    for (const QString* box :
         {&r.Boxes.Name, &r.Boxes.Buy, &r.Boxes.Count, &r.Boxes.CostPrice, &r.Boxes.EarnPrice,
          &r.Boxes.Alert, &r.Boxes.Alert2, &r.Boxes.Remark})
        EXPECT_TRUE(box->isEmpty());
    EXPECT_TRUE(page_->StocksChanged());
}

// Deleting one separator must not take the order keys of the others with it.
TEST_F(StockPageTest, DeleteOfASeparatorLeavesTheStoreToOk) {
    Seed("Stocks", {{"------001", ""}, {"000001002", ""}, {"------003", ""}});
    page_->SetRows({{Q("600000"), Q("浦发银行")},
                    {Q("------"), Q("------")},
                    {Q("000001"), Q("平安银行")},
                    {Q("------"), Q("------")}});
    page_->Select(1);
    const THoldingResult r = page_->sbDeleteClick(Boxes("", "", ""));
    EXPECT_TRUE(r.Message.Text.isEmpty());
    ASSERT_EQ(page_->Rows().size(), 3u);
    EXPECT_EQ(page_->Rows()[1].Code, Q("000001"));
    EXPECT_EQ(page_->Rows()[2].Code, Q("------"));
    EXPECT_TRUE(Order().contains(Q("------003")));
    EXPECT_TRUE(page_->StocksChanged());
}

TEST_F(StockPageTest, DeleteOfAStockAddedMeanwhileForgetsItWasAdded) {
    page_->sbBuyClick(Boxes("600036", "", ""));
    ASSERT_EQ(page_->AddedCodes(), QStringList({Q("600036")}));
    page_->sbDeleteClick(Boxes("600036", "", ""));
    EXPECT_TRUE(page_->AddedCodes().isEmpty());
    EXPECT_EQ(Order().size(), 2);
    EXPECT_EQ(Stored("600036", "Name"), Q("<none>"));
}

TEST_F(StockPageTest, NewStartsWithEveryBoxEmpty) {
    TStockBoxes b = Boxes("600000", "10", "100");
    b.CostPrice = Q("1");
    b.EarnPrice = Q("2");
    b.Actived = false;
    const THoldingResult r = page_->sbNewClick(b);
    // The last stock's alerts and remark are not the next one's.
    for (const QString* box :
         {&r.Boxes.Code, &r.Boxes.Name, &r.Boxes.Buy, &r.Boxes.Count, &r.Boxes.CostPrice,
          &r.Boxes.EarnPrice, &r.Boxes.Alert, &r.Boxes.Alert2, &r.Boxes.Remark})
        EXPECT_TRUE(box->isEmpty()) << box->toStdString();
    EXPECT_TRUE(r.Boxes.Actived);
    EXPECT_EQ(r.Focus, TStockBox::Code);
    EXPECT_TRUE(r.Message.Text.isEmpty());
    EXPECT_FALSE(page_->StocksChanged());
}

// Every number box of the commands that write, with what its key cannot
// hold: refused with the box's name, the focus sent there, nothing written.
TEST_F(StockPageTest, NumberBoxesRefuseWhatTheirKeysCannotHold) {
    const struct {
        QString TStockBoxes::*Box;
        const char* Text;
        TStockBox Focus;
        const char* Label;
    } cases[] = {
        {&TStockBoxes::Buy, "abc", TStockBox::Buy, "成交价"},
        {&TStockBoxes::Buy, "10.1234", TStockBox::Buy, "成交价"},
        {&TStockBoxes::Count, "99999999999", TStockBox::Count, "股数"},
        {&TStockBoxes::Count, "1.5", TStockBox::Count, "股数"},
        {&TStockBoxes::CostPrice, "1e3", TStockBox::CostPrice, "成本价格"},
        {&TStockBoxes::EarnPrice, "-1", TStockBox::EarnPrice, "盈利价格"},
        {&TStockBoxes::Alert, "abc", TStockBox::Alert, "警戒价位1"},
        {&TStockBoxes::Alert2, "100000", TStockBox::Alert2, "警戒价位2"},
        {&TStockBoxes::AlertUpPct, "五", TStockBox::AlertUpPct, "涨幅警戒(%)"},
        {&TStockBoxes::AlertUpPct, "100.01", TStockBox::AlertUpPct, "涨幅警戒(%)"},
        {&TStockBoxes::AlertDownPct, "-5", TStockBox::AlertDownPct, "跌幅警戒(%)"},
        {&TStockBoxes::AlertDownPct, "5.001", TStockBox::AlertDownPct, "跌幅警戒(%)"},
    };
    using Command = THoldingResult (THoldingCommands::*)(const TStockBoxes&);
    for (const Command command :
         {&THoldingCommands::sbBuyClick, &THoldingCommands::sbSaleClick, &THoldingCommands::sbEditClick}) {
        for (const auto& c : cases) {
            for (const char* code : {"600000", "600036"}) {
                if (command == &THoldingCommands::sbEditClick && std::string(code) == "600036")
                    continue;  // an unlisted code is refused for that first
                TStockBoxes b = Boxes(code, "11.00", "100");
                b.*c.Box = Q(c.Text);
                const THoldingResult r = (page_.get()->*command)(b);
                EXPECT_EQ(r.Message.Caption, Q("信息提示")) << c.Text;
                EXPECT_EQ(r.Message.Icon, TMessageIcon::Error) << c.Text;
                EXPECT_TRUE(r.Message.Text.startsWith(Q("“") + Q(c.Label) + Q("”应为")))
                    << r.Message.Text.toStdString();
                EXPECT_EQ(r.Focus, c.Focus) << c.Text;
            }
        }
    }
    EXPECT_EQ(Stored("600000", "Buy"), Q("10.00"));
    EXPECT_EQ(Stored("600000", "Count"), Q("1000"));
    EXPECT_EQ(Stored("600000", "Alert"), Q("<none>"));
    EXPECT_EQ(Stored("600036", "Name"), Q("<none>"));
    EXPECT_EQ(Order().size(), 2);
    EXPECT_EQ(page_->Rows().size(), 2u);
}

// The order keys number rows in three digits: a list that has them all
// takes no new stock, and says why.
TEST_F(StockPageTest, AFullListTakesNoNewStock) {
    std::vector<TStockRow> rows;
    for (int i = 0; i < kMaxWatchedRows; ++i)
        rows.push_back({i == 0 ? Q("600000") : Q("------"), {}});
    page_->SetRows(rows);
    THoldingResult r = page_->sbBuyClick(Boxes("600036", "10.00", "100"));
    ExpectMessage(r, WatchedListFullMessage().toStdString().c_str(), "信息提示",
                  TMessageIcon::Error);
    EXPECT_EQ(Stored("600036", "Name"), Q("<none>"));
    EXPECT_EQ(page_->Rows().size(), static_cast<size_t>(kMaxWatchedRows));
    // A stock already listed still trades.
    r = page_->sbBuyClick(Boxes("600000", "12.00", "1000"));
    EXPECT_TRUE(r.Message.Text.isEmpty());
    EXPECT_EQ(Stored("600000", "Count"), Q("2000"));
}

TEST_F(StockPageTest, LeavingTheTradeBoxesPreviewsThisTradeAlone) {
    TStockBoxes b = Boxes("600000", "10.00", "100");
    THoldingResult r = page_->EditBuyExit(b);
    EXPECT_EQ(r.Boxes.CostPrice, Q("10.060"));
    EXPECT_EQ(r.Boxes.EarnPrice, Q("10.130"));
    // Leaving the second box runs it again; the shares must not count twice.
    r = page_->EditBuyExit(r.Boxes);
    EXPECT_EQ(r.Boxes.CostPrice, Q("10.060"));
    EXPECT_EQ(r.Boxes.EarnPrice, Q("10.130"));

    for (const char* count : {"0", "x"}) {
        b.Count = Q(count);
        r = page_->EditBuyExit(b);
        EXPECT_TRUE(r.Boxes.CostPrice.isEmpty());
        EXPECT_TRUE(r.Boxes.EarnPrice.isEmpty());
    }
    b = Boxes("600000", "0.000001", "100");
    b.CostPrice = Q("1");
    EXPECT_TRUE(page_->EditBuyExit(b).Boxes.CostPrice.isEmpty());

    // With a box empty nothing changes.
    b = Boxes("", "10.00", "100");
    b.CostPrice = Q("1");
    EXPECT_EQ(page_->EditBuyExit(b).Boxes.CostPrice, Q("1"));
    EXPECT_FALSE(page_->StocksChanged());
}

TEST_F(StockPageTest, LeavingTheCostBoxFillsAnEmptyBreakevenFromTheCost) {
    TStockBoxes b = Boxes("000001", "", "100");
    b.CostPrice = Q("10.05");
    EXPECT_EQ(page_->EditCostPriceExit(b).Boxes.EarnPrice, Q("10.120"));
    b.Code = Q("600000");
    EXPECT_EQ(page_->EditCostPriceExit(b).Boxes.EarnPrice, Q("10.130"));

    b.EarnPrice = Q("11");
    EXPECT_EQ(page_->EditCostPriceExit(b).Boxes.EarnPrice, Q("11"));
    b.EarnPrice.clear();
    b.Buy = Q("10");
    EXPECT_TRUE(page_->EditCostPriceExit(b).Boxes.EarnPrice.isEmpty());
    b.Buy.clear();
    b.Count.clear();
    EXPECT_TRUE(page_->EditCostPriceExit(b).Boxes.EarnPrice.isEmpty());
}

}  // namespace

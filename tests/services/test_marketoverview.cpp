#include "../quote/processuntil.h"
#include "services/formmarket.h"
#include "services/getmarketthread.h"

#include "../market/markettesting.h"
#include "servicetesting.h"
#include "tools/market/pricemodel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QStringList GridRow(const TFormMarket& form, int row) {
    QStringList cells;
    for (int c = 0; c < 5; ++c)
        cells << form.Cell(row, c);
    return cells;
}

}  // namespace

TEST(MarketReply, GroupsRowsAndFields) {
    const QString reply = QStringLiteral(
        "var x={\"a\":[[\"sh600000\",\"浦发银行\",\"10.01\",\"9.88\"],[\"sh600004\",\"白云机场\"]],"
        "\"b\":[],\"c\":[[\"sz000001\",\"平安银行\",\"-1.20\",\"11.50\",\"extra\"]]};[[unclosed");
    const QStringList groups = SplitMarketGroups(reply);
    ASSERT_EQ(groups.size(), 3) << "the empty list \"b\" keeps its place";
    EXPECT_TRUE(groups[1].isEmpty());
    EXPECT_EQ(groups[2],
              QStringLiteral("[\"sz000001\",\"平安银行\",\"-1.20\",\"11.50\",\"extra\"]"));
    EXPECT_EQ(groups[0],
              QStringLiteral(
                  "[\"sh600000\",\"浦发银行\",\"10.01\",\"9.88\"],[\"sh600004\",\"白云机场\"]"));
    EXPECT_EQ(SplitMarketRows(groups[0]).size(), 2);
    EXPECT_TRUE(SplitMarketGroups(QStringLiteral("no groups [x]")).isEmpty());

    const struct {
        const char* row;
        int fields;
        const char *code, *name, *value, *price;
    } cases[] = {
        {"\"sh600000\",\"浦发银行\",\"10.01\",\"9.88\"", 4, "600000", "浦发银行", "10.01", "9.88"},
        {"\"sh600004\",\"白云机场\"", 2, "600004", "白云机场", "", ""},
        {"sz000001,平安银行,-1.20", 2, "000001", "平安银行", "", ""},
        {"sz000001,平安银行,-1.20,11.50,extra", 4, "000001", "平安银行", "-1.20", "11.50,extra"},
        {"\"sh600000\"", 0, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const TMarketRow r = SplitMarketRow(QString::fromUtf8(c.row));
        EXPECT_EQ(r.Fields, c.fields);
        EXPECT_EQ(r.Code.toStdString(), c.code);
        EXPECT_EQ(r.Name.toStdString(), c.name);
        EXPECT_EQ(r.Value.toStdString(), c.value);
        EXPECT_EQ(r.Price.toStdString(), c.price);
    }
}

TEST(MarketCellStyle, HeaderRisesFallsAndAlignment) {
    TColorSettings colors;
    colors.TitleFont = 0x0000FF;  // red in Windows order
    colors.Zhang = 0x00FF00;
    colors.Die = 0xFF0000;
    colors.NormalFont = 0x808080;
    const auto header = MarketCellStyle(0, 3, QStringLiteral("涨幅(%)"), colors);
    EXPECT_EQ(header.Background, QColor(255, 251, 240));
    EXPECT_EQ(header.Text, QColor(255, 0, 0));
    EXPECT_EQ(header.Align, Qt::AlignHCenter);
    EXPECT_EQ(MarketCellStyle(1, 3, QStringLiteral("-1.20"), colors).Text, QColor(0, 0, 255));
    EXPECT_EQ(MarketCellStyle(1, 3, QStringLiteral("1.20"), colors).Text, QColor(0, 255, 0));
    const auto price = MarketCellStyle(2, 4, QStringLiteral("-1.20"), colors);
    EXPECT_EQ(price.Text, QColor(128, 128, 128));
    EXPECT_EQ(price.Align, Qt::AlignRight);
    EXPECT_EQ(price.RightPad, 10);
    EXPECT_EQ(price.Background, QColor(Qt::white));
    EXPECT_EQ(MarketCellStyle(5, 1, QStringLiteral("600000"), colors).Align, Qt::AlignHCenter);
    // A figure the service did not have is no fall.
    EXPECT_EQ(MarketCellStyle(1, 3, QStringLiteral("-"), colors).Text, QColor(128, 128, 128));
}

TEST(MarketOverview, FourteenRankingsInOneRequestIntoTreeAndGrid) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TFormMarket form(SetupFor(*market), TColorSettings());
    EXPECT_TRUE(form.Busy());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ASSERT_TRUE(ProcessUntil([&] { return !form.Busy(); }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Exactly the request of the service, "rn=@" unchanged.
    const auto requests = market->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(QString::fromStdString(requests[0].target), MarketRequestPath());
    EXPECT_NE(requests[0].target.find("rn=@&func=StockList.fill1();StockList.refresh();&list="
                                      "stock_sh_up_d_10,"),
              std::string::npos);
    ASSERT_EQ(form.Tree()->topLevelItemCount(), 14);
    for (int i = 0; i < 14; ++i)
        ASSERT_EQ(form.Status(i), TFormMarket::TListStatus::Arrived) << i;

    const std::string reply = DecodeGbk(Fetch(*market, requests[0].target));
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        form.Tree()->itemClicked(form.Tree()->topLevelItem(i), 0);
        EXPECT_EQ(form.Caption()->text(), QString::fromUtf8(kMarketLists[i].Node));
        EXPECT_EQ(form.Cell(0, 3), QString::fromUtf8(kMarketLists[i].Column3));
        // The first row is the first entry of the list's group in the reply.
        const size_t at = reply.find(std::string("\"") + kMarketLists[i].List + "\":[[\"");
        ASSERT_NE(at, std::string::npos);
        const size_t codeAt = reply.find("[[\"", at) + 3;
        const std::string code = reply.substr(codeAt, reply.find('"', codeAt) - codeAt);
        EXPECT_EQ(form.Cell(1, 1).toStdString(), code.substr(2));
        EXPECT_FALSE(form.Cell(1, 2).isEmpty());
        EXPECT_FALSE(form.Cell(10, 4).isEmpty());
        EXPECT_EQ(form.Cell(10, 0), QStringLiteral("10"));
    }
    // Volume list, then a refresh: back to list 0 with its own caption.
    form.ShowList(4);
    EXPECT_EQ(form.Cell(0, 3), QStringLiteral("成交量(手)"));
    form.Refresh();
    ASSERT_TRUE(ProcessUntil([&] { return !form.Busy(); }));
    EXPECT_EQ(form.Cell(0, 3), QStringLiteral("涨幅(%)"));
    EXPECT_EQ(form.Caption()->text(), QStringLiteral("沪市A股涨幅前十"));
    EXPECT_EQ(form.Tree()->currentItem(), form.Tree()->topLevelItem(0));
    EXPECT_EQ(GridRow(form, 0),
              (QStringList{QStringLiteral("名次"), QStringLiteral("代码"), QStringLiteral("名称"),
                           QStringLiteral("涨幅(%)"), QStringLiteral("现价(元)")}));
}

TEST(MarketOverview, AFailedDownloadKeepsWhatTheDialogHad) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TFaultSwitches close;
    close.close = true;
    close.remaining = 1;
    market->SetFaults(close);
    TFormMarket form(SetupFor(*market), TColorSettings());
    ASSERT_TRUE(ProcessUntil([&] { return !form.Busy(); }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(form.Status(i), TFormMarket::TListStatus::None) << i;
    for (int r = 1; r <= 10; ++r)
        EXPECT_EQ(GridRow(form, r), (QStringList{QString::number(r), {}, {}, {}, {}}));

    form.Refresh();
    ASSERT_TRUE(ProcessUntil([&] { return !form.Busy(); }));
    const QStringList good = GridRow(form, 1);
    ASSERT_FALSE(good[1].isEmpty());
    market->SetFaults(close);
    form.Refresh();
    ASSERT_TRUE(ProcessUntil([&] { return !form.Busy(); }));
    EXPECT_EQ(form.Status(13), TFormMarket::TListStatus::Arrived);
    EXPECT_EQ(GridRow(form, 1), good);
}

TEST(MarketOverview, FourteenListsFromTheListServiceEachShownAsItArrives) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TServiceSetup setup = SetupFor(*market);
    setup.Hosts.Rank = QString::fromStdString(market->BaseUrl());
    // The first list at once, the rest slowly: the first is on screen while
    // the others are still on their way.
    TFaultSwitches slow;
    slow.delayMs = 150;
    slow.after = 1;
    market->SetFaults(slow);
    TFormMarket form(setup, TColorSettings());
    ASSERT_TRUE(ProcessUntil([&] { return form.Status(0) != TFormMarket::TListStatus::None; }));
    EXPECT_TRUE(form.Busy());
    EXPECT_EQ(form.Status(1), TFormMarket::TListStatus::None);
    EXPECT_EQ(form.Caption()->text(), QStringLiteral("沪市A股涨幅前十"));
    EXPECT_EQ(form.Cell(1, 1).size(), 6);
    EXPECT_FALSE(form.Cell(10, 4).isEmpty());
    ASSERT_TRUE(ProcessUntil([&] { return !form.Busy(); }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(market->Requests().size(), 14u);

    const int second = market->Clock().Now().second;
    const auto quote = [&](const QString& code) {
        const int index = market->Catalogue().IndexOf("sh" + code.toStdString());
        EXPECT_GE(index, 0) << code.toStdString();
        return market->Model().Quote(std::max(index, 0), second);
    };
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        form.Tree()->itemClicked(form.Tree()->topLevelItem(i), 0);
        EXPECT_EQ(form.Status(i), TFormMarket::TListStatus::Arrived);
        EXPECT_EQ(form.Caption()->text(), QString::fromUtf8(kMarketLists[i].Node));
        EXPECT_EQ(form.Cell(0, 3), QString::fromUtf8(kMarketLists[i].Column3));
        EXPECT_EQ(form.Cell(1, 1).size(), 6);
        EXPECT_FALSE(form.Cell(1, 2).isEmpty() || form.Cell(1, 3).isEmpty() ||
                     form.Cell(1, 4).isEmpty());
        EXPECT_EQ(form.Cell(10, 1).size(), 6);
        if (i == 4) {
            EXPECT_EQ(form.Cell(1, 3).toLongLong(), quote(form.Cell(1, 1)).volume / 100) << "lots";
        } else if (i == 5) {
            EXPECT_NEAR(form.Cell(1, 3).toDouble(), quote(form.Cell(1, 1)).amount / 10000, 0.006)
                << "10,000 yuan";
        }
    }
    EXPECT_EQ(form.Tree()->topLevelItem(8)->text(0), QStringLiteral("科创板涨幅前十"));
    EXPECT_EQ(form.Tree()->topLevelItem(9)->text(0), QStringLiteral("科创板跌幅前十"));
}

TEST(MarketOverview, AFailingListSaysSoWhileTheOthersStand) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TServiceSetup setup = SetupFor(*market);
    setup.Hosts.Rank = QString::fromStdString(market->BaseUrl());
    TFaultSwitches cut;
    cut.close = true;
    cut.after = 6;
    cut.remaining = 2;  // the client tries a dropped kept-alive connection once more
    market->SetFaults(cut);
    TFormMarket form(setup, TColorSettings());
    ASSERT_TRUE(ProcessUntil([&] { return !form.Busy(); }));
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        form.ShowList(i);
        if (i == 6) {
            EXPECT_EQ(form.Status(i), TFormMarket::TListStatus::Failed);
            EXPECT_EQ(
                GridRow(form, 1),
                (QStringList{
                    QStringLiteral("1"), {}, QString::fromUtf8(TFormMarket::kFailedText), {}, {}}));
            for (int r = 2; r <= 10; ++r)
                EXPECT_EQ(GridRow(form, r), (QStringList{QString::number(r), {}, {}, {}, {}}));
        } else {
            EXPECT_EQ(form.Status(i), TFormMarket::TListStatus::Arrived);
            EXPECT_EQ(form.Cell(1, 1).size(), 6);
            EXPECT_NE(form.Cell(1, 2), QString::fromUtf8(TFormMarket::kFailedText));
            EXPECT_FALSE(form.Cell(10, 4).isEmpty());
        }
    }
    // Shown while it fails, whole again after a refresh.
    form.Tree()->itemClicked(form.Tree()->topLevelItem(6), 0);
    form.Refresh();
    ASSERT_TRUE(ProcessUntil([&] { return !form.Busy(); }));
    EXPECT_EQ(form.Status(6), TFormMarket::TListStatus::Arrived);
    form.ShowList(6);
    EXPECT_EQ(form.Cell(0, 3), QStringLiteral("成交量(手)"));
    EXPECT_EQ(form.Cell(10, 1).size(), 6);
}

TEST(MarketOverview, AClosedDialogNeverGetsTheLateResult) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TFaultSwitches slow;
    slow.delayMs = 400;
    market->SetFaults(slow);
    const auto start = std::chrono::steady_clock::now();
    {
        TFormMarket form(SetupFor(*market), TColorSettings());
        QCoreApplication::processEvents();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Whatever the worker would have sent has nowhere to go.
    ProcessUntil([] { return false; }, 600);
}

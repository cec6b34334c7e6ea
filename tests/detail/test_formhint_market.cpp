// The popup filled the way the program fills it: quotes parsed from the
// simulated market's replies, the series from its minute data.

#include "detail/formhint.h"
#include "intraday/realtimedata.h"
#include "portfolio/totleearn.h"
#include "quote/defines.h"
#include "quote/getwebdata.h"
#include "quote/marketrules.h"
#include "quote/quoteservices.h"
#include "quote/recordlists.h"
#include "store/settings.h"
#include "tests/market/markettesting.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <set>
#include <sstream>

namespace {

// The minute service's script as the series' history text: "HHMM,price,lots;".
std::string HistoryFromMinuteReply(const std::string& reply) {
    std::string history;
    for (const std::string& line : SplitOn(reply, '\n')) {
        std::istringstream in(line);
        std::string hhmm, price, lots;
        if (!(in >> hhmm >> price >> lots) || hhmm.size() != 4 ||
            hhmm.find_first_not_of("0123456789") != std::string::npos)
            continue;
        lots = lots.substr(0, lots.find('\\'));
        history += hhmm + ',' + price + ',' + lots + ';';
    }
    return history;
}

class FormHintMarket : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        QDir(tmp_.path()).mkpath(QStringLiteral("Data"));
        SetDataDirs(tmp_.path() + QStringLiteral("/Data/"), tmp_.path() + QStringLiteral("/Temp/"));
        market_ = StartMarket(PinnedAt("14:10:00"));
    }
    void TearDown() override { lists_.Clear(); }

    TMainInfo& Watch(const std::string& code, const std::string& codeEx) {
        EXPECT_TRUE(lists_.AddStock(code, std::string()));
        TMainInfo& r = *lists_.Stock(lists_.FindStockByCode(code));
        r.Update([&](TQuoteData& q) { q.CodeEx = codeEx; });
        return r;
    }
    TMainInfo& AddIndex(const std::string& code, const std::string& name) {
        auto r = std::make_unique<TMainInfo>();
        r->Index = static_cast<int32_t>(lists_.IndexRecords().size());
        r->Code = code;
        r->Series = std::make_unique<TRealTimeData>(DataDir() + QString::fromStdString(code) +
                                                    QStringLiteral(".dat"));
        r->Update([&](TQuoteData& q) { q.Name = name; });  // from the index list, not the service
        TMainInfo& ref = *r;
        lists_.AppendIndex(std::move(r));
        return ref;
    }
    void LoadMinutes(TMainInfo& record, const std::string& requestCode) {
        const std::string reply =
            Fetch(*market_, "/flashdata/hushen/minute/" + requestCode + ".js");
        const std::string history = HistoryFromMinuteReply(reply);
        ASSERT_FALSE(history.empty()) << reply.substr(0, 200);
        record.Series->ReplaceWithHistory(history);
    }

    QTemporaryDir tmp_;
    std::unique_ptr<TSimMarket> market_;
    TRecordLists lists_;
};

TEST_F(FormHintMarket, ShowsParsedQuotesAndTheDaysChart) {
    TMainInfo& stock = Watch("600000", "sh600000");
    Watch("000001", "sz000001");
    TMainInfo& index = AddIndex("sh000001", "上证综合指数");

    TServiceSetup setup;
    setup.Hosts.Quote = QString::fromStdString(market_->BaseUrl());
    setup.SettingsPath = tmp_.filePath(QStringLiteral("tickwell.db"));
    TGetWebData data(lists_, MakeQuoteServices(setup, nullptr));
    data.GetData("sh600000,sz000001,", "sh000001,");
    LoadMinutes(stock, "sh600000");
    LoadMinutes(index, "sh000001");

    // What the main window adds after a refresh: limit prices and the holding.
    const TQuoteData q = stock.Quote();
    ASSERT_FALSE(q.Price.empty());
    LimitPrices(stock.Code, q.Name, q.PrevClose, stock.LimitDownText, stock.LimitUpText);
    stock.BuyText = "9.800";
    stock.CostPriceText = "9.812";
    stock.BreakevenText = "9.836";
    stock.Count = 2000;
    stock.CountText = "2,000";
    stock.CostAmountText = "19,624";
    stock.TodayGainText = "120.00";
    stock.GainText = "1,038";
    stock.GainPctText = "5.29%";
    stock.Remark = "示例持仓";

    TTotleEarn totals;
    totals.TotalAmount = "19,624";
    totals.MarketValue = "20,662";
    totals.DayChange = "120.00";
    totals.TotalGain = "1,038";
    totals.GainRate = "5.29%";

    TFormHint hint;
    hint.ApplySettings(TSettings());
    THoverGrid grid;
    grid.Lists = &lists_;
    grid.StockCount = 2;
    grid.RowCount = 5;  // title, two stocks, one fixed index, the rolling line
    grid.Totals = &totals;

    ASSERT_EQ(hint.ShowDetailFor(1, grid, QPoint(40, 40)).Action, THoverOutcome::TAction::Shown);
    EXPECT_EQ(hint.CellText(THintGrid::Quote, 1, 0), QStringLiteral("600000"));
    EXPECT_EQ(hint.CellText(THintGrid::Quote, 3, 0), QStringLiteral("浦发银行"));
    EXPECT_EQ(hint.CellText(THintGrid::Quote, 1, 1), QString::fromStdString(q.Price.Str()));
    EXPECT_EQ(hint.CellText(THintGrid::Quote, 5, 0), QStringLiteral("14:10:00"));
    EXPECT_FALSE(hint.CellText(THintGrid::Levels, 1, 0).isEmpty());

    // The day so far (09:30 to 14:10) draws a price line across some 190 columns.
    const QImage chart = hint.ChartImage();
    const QRgb up = WindowsColorToRgb(TColorSettings().Zhang);
    const QRgb down = WindowsColorToRgb(TColorSettings().Die);
    std::set<int> lineColumns;
    for (int x = 43; x < 283; ++x) {
        for (int y = 7; y < 104; ++y) {
            if (chart.pixel(x, y) == up || chart.pixel(x, y) == down) {
                lineColumns.insert(x);
                break;
            }
        }
    }
    EXPECT_GT(lineColumns.size(), 150u);

    if (const QByteArray shot = qgetenv("TICKWELL_POPUP_SHOT"); !shot.isEmpty())
        hint.grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("-stock.png"));

    ASSERT_EQ(hint.ShowDetailFor(3, grid, QPoint(40, 40)).Action, THoverOutcome::TAction::Shown);
    EXPECT_EQ(hint.CellText(THintGrid::Quote, 1, 0), QStringLiteral("000001"));
    EXPECT_EQ(hint.CellText(THintGrid::Quote, 3, 0), QStringLiteral("上证综合"));
    int64_t count = 0;
    EXPECT_TRUE(ParseInt64(hint.CellText(THintGrid::Quote, 1, 4).toStdString(), count));
    EXPECT_GT(count, 0);
    EXPECT_EQ(hint.CellText(THintGrid::Gains, 3, 2), QStringLiteral("1,038"));

    if (const QByteArray shot = qgetenv("TICKWELL_POPUP_SHOT"); !shot.isEmpty())
        hint.grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("-index.png"));
}

}  // namespace

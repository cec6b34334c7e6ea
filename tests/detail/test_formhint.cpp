#include "detail/formhint.h"
#include "detail/hover.h"
#include "gui/fonts.h"
#include "intraday/realtimedata.h"
#include "portfolio/totleearn.h"
#include "quote/clock.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "store/settings.h"
#include "tests/support/afterclose.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using TAction = THoverOutcome::TAction;

// Stored (0x00BBGGRR) colours apart from each other, so every text tells
// which rule coloured it.
constexpr uint32_t kText = 0x202020;
constexpr uint32_t kCaption = 0x800000;  // dark blue
constexpr uint32_t kUp = 0x0000E0;       // red
constexpr uint32_t kDown = 0x00A000;     // green
constexpr uint32_t kFlat = 0xE00000;     // blue

QColor Rgb(uint32_t stored) {
    return QColor::fromRgb(WindowsColorToRgb(stored));
}

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TSettings TestSettings() {
    TSettings s;
    s.ColorSet.NormalFont = kText;
    s.ColorSet.TitleFont = kCaption;
    s.ColorSet.Zhang = kUp;
    s.ColorSet.Die = kDown;
    s.ColorSet.Ping = kFlat;
    return s;
}

// Three watched rows (a holding, a separator-like empty row, another
// security), two fixed indices and one rolling index: grid rows 0 title,
// 1-3 stocks, 4-5 fixed indices, 6 the rolling line.
class FormHintTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        TMainInfo& a = AddStock("600000", [](TQuoteData& q) {
            q.Name = "浦发银行";
            q.QuoteTime = "14:10:03";
            q.Price = "10.30";
            q.Change = "0.30";
            q.ChangePct = "3.00%";
            q.PrevClose = "10.00";
            q.Open = "10.00";
            q.VolumeText = "123,456";
            q.High = "10.50";
            q.Low = "9.80";
            q.AmountText = "12,345";
            q.OrderRatio = "0.00%";
            q.BidPrice = "9.90";
            q.BidVol = "120";
            q.AskPrice = "10.31";
            q.AskVol = "45";
            q.TurnoverRate = "0.12%";
            const char* prices[] = {"10.00", "10.01", "9.99", "", "x"};
            const char* vols[] = {"12345", "45", "100", "", "7"};
            for (size_t k = 0; k < 5; ++k) {
                q.Bids[k] = {prices[k], vols[k]};
                q.Asks[k] = {prices[4 - k], vols[4 - k]};
            }
            q.PriceMilli = 10300;
        });
        a.LimitUpText = "11.00";
        a.LimitDownText = "9.00";
        a.BuyText = "9.500";
        a.CostPriceText = "9.520";
        a.BreakevenText = "9.560";
        a.Count = 1500;
        a.CountText = "1,500";
        a.CostAmountText = "14,280";
        a.TodayGainText = "0.00";
        a.GainText = "-5";
        a.GainPctText = "";
        a.Remark = "长期持有";
        a.Series->ReplaceWithHistory("0930,10.00,100;0931,10.20,300;0932,10.30,350;");

        AddStock("------", [](TQuoteData&) {});
        AddStock("000001", [](TQuoteData& q) {
            q.Name = "平安银行";
            q.Price = "11.00";
            q.PrevClose = "11.00";
            q.PriceMilli = 11000;
        });

        AddIndex("sh000001", [](TQuoteData& q) {
            q.Name = "上证综合指数";
            q.QuoteTime = "14:10:00";
            q.Price = "3050.123";
            q.Change = "-12.345";
            q.ChangePct = "-0.40%";
            q.PrevClose = "3062.468";
            q.Open = "3060.000";
            q.High = "3070.000";
            q.Low = "3040.000";
            q.VolumeText = "98,765,432";
            q.AmountText = "3,456,789";
            q.BidPrice = "321";
            q.BidVol = "45";
            q.AskPrice = "1234";
            q.PriceMilli = 3050123;
        });
        AddIndex("sz399001", [](TQuoteData& q) { q.Name = "深证成指"; });
        AddIndex("hkHSI", [](TQuoteData& q) {
            q.Name = "恒生指数";
            q.Price = "16000.00";
            q.PriceMilli = 16000000;
        });

        totals_.TotalAmount = "14,280";
        totals_.MarketValue = "15,450";
        totals_.DayChange = "450.00";
        totals_.TotalGain = "1,170";
        totals_.GainRate = "8.19%";

        grid_.Lists = &lists_;
        grid_.StockCount = 3;
        grid_.RowCount = 7;
        grid_.IndexLinePos = 2;
        grid_.Totals = &totals_;

        hint_.ApplySettings(TestSettings());
    }

    void TearDown() override { lists_.Clear(); }

    TMainInfo& AddStock(const std::string& code, const std::function<void(TQuoteData&)>& fill) {
        auto r = NewRecord(code, "gg" + code, fill);
        TMainInfo& ref = *r;
        lists_.AppendStock(std::move(r));
        return ref;
    }
    TMainInfo& AddIndex(const std::string& code, const std::function<void(TQuoteData&)>& fill) {
        auto r = NewRecord(code, code, fill);
        TMainInfo& ref = *r;
        lists_.AppendIndex(std::move(r));
        return ref;
    }
    std::unique_ptr<TMainInfo> NewRecord(const std::string& code, const std::string& file,
                                         const std::function<void(TQuoteData&)>& fill) {
        auto r = std::make_unique<TMainInfo>();
        r->Code = code;
        r->Series = std::make_unique<TRealTimeData>(dir_.filePath(QString::fromStdString(file)) +
                                                    QStringLiteral(".dat"));
        r->Update(fill);
        return r;
    }

    QString Quote(int col, int row) const { return hint_.CellText(THintGrid::Quote, col, row); }
    QString Gains(int col, int row) const { return hint_.CellText(THintGrid::Gains, col, row); }
    QString Levels(int col, int row) const { return hint_.CellText(THintGrid::Levels, col, row); }

    // A point well inside the screen, where the placement rules leave the
    // popup below right of the pointer.
    static QPoint Middle() { return QPoint(20, 20); }

    QTemporaryDir dir_;
    TRecordLists lists_;
    TTotleEarn totals_;
    THoverGrid grid_;
    TFormHint hint_;
};

TEST_F(FormHintTest, AreasStackInOrderWithTheirHeights) {
    struct Case {
        bool chart, levels, gains;
        int quote, chartArea, line, levelsArea, gainsArea, client;
    };
    const Case cases[] = {
        {true, true, true, 119, 150, 1, 85, 67, 422},
        {true, false, false, 119, 150, 1, 0, 0, 270},
        {false, true, false, 119, 4, 1, 85, 0, 209},
        {false, false, true, 119, 4, 1, 0, 67, 191},
        {true, true, false, 119, 150, 1, 85, 0, 355},
        {true, false, true, 119, 150, 1, 0, 67, 337},
        {false, true, true, 119, 4, 1, 85, 67, 276},
        {false, false, false, 119, 0, 0, 0, 0, 120},  // the quote table and one pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chart << c.levels << c.gains);
        hint_.SetAreas(c.chart, c.levels, c.gains);
        const int heights[] = {c.quote, c.chartArea, c.line, c.levelsArea, c.gainsArea};
        const THintArea areas[] = {THintArea::Quote, THintArea::Chart, THintArea::Line,
                                   THintArea::Levels, THintArea::Gains};
        int y = 0;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(hint_.AreaRect(areas[i]), QRect(0, y, 325, heights[i])) << i;
            y += heights[i];
        }
        EXPECT_EQ(hint_.ClientSize(), QSize(325, c.client));
        EXPECT_EQ(hint_.size(), QSize(327, c.client + 2));  // the window's 1-pixel border
        EXPECT_EQ(hint_.ChartShown(), c.chart);
    }
}

TEST_F(FormHintTest, RowsResolveToTheirRecords) {
    struct Case {
        int row;
        int indexLinePos;
        THoverKind kind;
        int record;
        std::optional<bool> onIndexLine;
    };
    const Case cases[] = {
        {-1, 2, THoverKind::Outside, -1, std::nullopt},
        {0, 2, THoverKind::Outside, -1, std::nullopt},
        {7, 2, THoverKind::Outside, -1, std::nullopt},
        {1, 2, THoverKind::Stock, 0, false},
        {3, 2, THoverKind::Stock, 2, false},
        {4, 2, THoverKind::Index, 0, false},
        {5, 2, THoverKind::Index, 1, false},
        {6, 2, THoverKind::Index, 2, true},
        {6, -1, THoverKind::MissingIndex, -1, true},
        {6, 3, THoverKind::Beyond, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " pos " << c.indexLinePos);
        THoverGrid g = grid_;
        g.IndexLinePos = c.indexLinePos;
        const THoverTarget t = ResolveHoverRow(c.row, g);
        EXPECT_EQ(t.Kind, c.kind);
        EXPECT_EQ(t.Record, c.record);
        EXPECT_EQ(t.OnIndexLine, c.onIndexLine);
    }

    // More fixed index rows than indices: the extra row stands for nothing.
    THoverGrid wide = grid_;
    wide.RowCount = 9;
    EXPECT_EQ(ResolveHoverRow(7, wide).Kind, THoverKind::Beyond);
    EXPECT_EQ(ResolveHoverRow(7, wide).OnIndexLine, false);

    // Without any index the rolling line shows an empty index.
    TRecordLists noIndexes;
    THoverGrid bare = grid_;
    bare.Lists = &noIndexes;
    bare.StockCount = 0;
    bare.RowCount = 2;
    bare.IndexLinePos = 0;
    EXPECT_EQ(ResolveHoverRow(1, bare).Kind, THoverKind::MissingIndex);
}

TEST_F(FormHintTest, StockRowFillsQuoteLevelsGainsAndChart) {
    // After every session: in one, the fixture's record (never received)
    // would be marked delayed.
    const AfterTheClose pinned;
    const THoverOutcome out = hint_.ShowDetailFor(1, grid_, Middle());
    EXPECT_EQ(out.Action, TAction::Shown);
    EXPECT_EQ(out.PointerOnIndexLine, false);
    EXPECT_TRUE(hint_.isVisible());
    EXPECT_EQ(hint_.LastHoverRow(), 1);

    const char* const quote[7][6] = {
        {"代码", "600000", "名称", "浦发银行", "时间", "14:10:03"},
        {"当前价", "10.30", "涨跌额", "0.30", "涨跌幅", "3.00%"},
        {"昨收", "10.00", "今开", "10.00", "成交量", "123,456"},
        {"最高", "10.50", "最低", "9.80", "成交额", "12,345"},
        {"涨停价", "11.00", "跌停价", "9.00", "委比", "0.00%"},
        {"委买", "9.90", "买量", "120", "换手率", "0.12%"},
        {"委卖", "10.31", "卖量", "45", "", ""},
    };
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 6; ++col)
            EXPECT_EQ(Quote(col, row), U(quote[row][col])) << col << "," << row;
    }

    // Level volumes in lots by default.
    const char* const levels[5][7] = {
        {"买1", "10.00", "123", "", "卖1", "x", "0"}, {"买2", "10.01", "0", "", "卖2", "", "0"},
        {"买3", "9.99", "1", "", "卖3", "9.99", "1"}, {"买4", "", "0", "", "卖4", "10.01", "0"},
        {"买5", "x", "0", "", "卖5", "10.00", "123"},
    };
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 7; ++col)
            EXPECT_EQ(Levels(col, row), U(levels[row][col])) << col << "," << row;
    }

    const char* const gains[4][6] = {
        {"成交价", "9.500", "成本价", "9.520", "盈利价", "9.560"},
        {"持股数", "1,500", "总金额", "14,280", "现市值", "15,450"},  // 1500 x 10.30
        {"日涨跌", "0.00", "总收益", "-5", "收益率", ""},
        {"备注", "长期持有", "", "", "", ""},
    };
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 6; ++col)
            EXPECT_EQ(Gains(col, row), U(gains[row][col])) << col << "," << row;
    }

    // The chart was drawn from the series: its rising line is in the up colour.
    const QImage chart = hint_.ChartImage();
    ASSERT_EQ(chart.size(), QSize(325, 150));
    int upPixels = 0;
    for (int y = 0; y < chart.height(); ++y) {
        for (int x = 0; x < chart.width(); ++x)
            upPixels += chart.pixel(x, y) == Rgb(kUp).rgb();
    }
    EXPECT_GT(upPixels, 0);
}

TEST_F(FormHintTest, LevelVolumesFollowTheVolumeUnit) {
    struct Case {
        int unit;
        const char* bid1;  // "12345" as sent
        const char* bid2;  // "45"
        const char* bid3;  // "100"
    };
    for (const Case& c :
         {Case{0, "123", "0", "1"}, Case{1, "12345", "45", "100"}, Case{2, "12345", "45", "100"}}) {
        SCOPED_TRACE(c.unit);
        TSettings s = TestSettings();
        s.Other.VolumeUnit = c.unit;
        hint_.ApplySettings(s);
        hint_.FillStock(*lists_.Stock(0));
        EXPECT_EQ(Levels(2, 0), U(c.bid1));
        EXPECT_EQ(Levels(2, 1), U(c.bid2));
        EXPECT_EQ(Levels(2, 2), U(c.bid3));
    }
}

TEST_F(FormHintTest, IndexRowShowsCountsTotalsAndNoLevels) {
    hint_.ShowDetailFor(1, grid_, Middle());  // a stock first, so every area holds values
    const THoverOutcome out = hint_.ShowDetailFor(4, grid_, Middle());
    EXPECT_EQ(out.Action, TAction::Shown);
    EXPECT_EQ(out.PointerOnIndexLine, false);

    const char* const quote[7][6] = {
        {"代码", "000001", "名称", "上证综合", "时间", "14:10:00"},
        {"当前价", "3050.123", "涨跌额", "-12.345", "涨跌幅", "-0.40%"},
        {"昨收", "3062.468", "今开", "3060.000", "成交量", "98,765,432"},
        {"最高", "3070.000", "最低", "3040.000", "成交额", "3,456,789"},
        {"上涨", "321", "平盘", "45", "下跌", "1234"},
        {"", "", "", "", "", ""},
        {"", "", "", "", "", ""},
    };
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 6; ++col)
            EXPECT_EQ(Quote(col, row), U(quote[row][col])) << col << "," << row;
    }

    const char* const gains[4][6] = {
        {"成交价", "", "成本价", "", "盈利价", ""},
        {"持股数", "", "总金额", "14,280", "现市值", "15,450"},
        {"日涨跌", "450.00", "总收益", "1,170", "收益率", "8.19%"},
        {"备注", "", "", "", "", ""},
    };
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 6; ++col)
            EXPECT_EQ(Gains(col, row), U(gains[row][col])) << col << "," << row;
    }

    for (int row = 0; row < 5; ++row) {
        for (int col : {1, 2, 5, 6})
            EXPECT_EQ(Levels(col, row), QString()) << col << "," << row;
        EXPECT_EQ(Levels(0, row), U("买") + QString::number(row + 1));
        EXPECT_EQ(Levels(4, row), U("卖") + QString::number(row + 1));
    }

    // Back on a stock the table gets its own captions again.
    hint_.ShowDetailFor(3, grid_, Middle());
    EXPECT_EQ(Quote(0, 4), U("涨停价"));
    EXPECT_EQ(Quote(4, 5), U("换手率"));
    EXPECT_EQ(Quote(2, 6), U("卖量"));
    EXPECT_EQ(Quote(3, 0), U("平安银行"));
}

TEST_F(FormHintTest, RollingLineShowsItsIndexOrAnEmptyOne) {
    THoverOutcome out = hint_.ShowDetailFor(6, grid_, Middle());
    EXPECT_EQ(out.Action, TAction::Shown);
    EXPECT_EQ(out.PointerOnIndexLine, true);
    EXPECT_EQ(Quote(1, 0), U("HSI"));
    EXPECT_EQ(Quote(3, 0), U("恒生指数"));
    EXPECT_EQ(Quote(1, 1), U("16000.00"));

    // Before the line has rolled: no index, a blank chart, the totals still.
    hint_.ResetHoverRow();
    grid_.IndexLinePos = -1;
    out = hint_.ShowDetailFor(6, grid_, Middle());
    EXPECT_EQ(out.Action, TAction::Shown);
    EXPECT_EQ(out.PointerOnIndexLine, true);
    for (int row = 0; row < 7; ++row) {
        for (int col : {1, 3, 5})
            EXPECT_EQ(Quote(col, row), QString()) << col << "," << row;
    }
    EXPECT_EQ(Quote(0, 4), U("上涨"));
    EXPECT_EQ(Gains(3, 1), U("14,280"));
    QImage white(hint_.ChartImage().size(), hint_.ChartImage().format());
    white.fill(Qt::white);
    EXPECT_EQ(hint_.ChartImage(), white);
}

TEST_F(FormHintTest, TitleRowAndOutsideCloseRowsWithoutRecordChangeNothing) {
    hint_.ShowDetailFor(1, grid_, Middle());
    ASSERT_TRUE(hint_.isVisible());

    THoverOutcome out = hint_.ShowDetailFor(0, grid_, Middle());
    EXPECT_EQ(out.Action, TAction::Closed);
    EXPECT_FALSE(out.PointerOnIndexLine.has_value());
    EXPECT_FALSE(hint_.isVisible());
    EXPECT_EQ(hint_.LastHoverRow(), 0);

    hint_.ShowDetailFor(2, grid_, Middle());
    out = hint_.ShowDetailFor(-1, grid_, Middle());
    EXPECT_EQ(out.Action, TAction::Closed);
    EXPECT_EQ(hint_.LastHoverRow(), -1);

    // A fixed index row past the index list: the flag is set, nothing else.
    hint_.ShowDetailFor(1, grid_, Middle());
    THoverGrid wide = grid_;
    wide.RowCount = 9;
    out = hint_.ShowDetailFor(7, wide, Middle());
    EXPECT_EQ(out.Action, TAction::Skipped);
    EXPECT_EQ(out.PointerOnIndexLine, false);
    EXPECT_TRUE(hint_.isVisible());
    EXPECT_EQ(hint_.LastHoverRow(), 1);
    EXPECT_EQ(Quote(1, 0), U("600000"));
}

TEST_F(FormHintTest, RefillsOnlyWhenTheRowChanges) {
    hint_.ShowDetailFor(1, grid_, Middle());
    const QPoint shownAt = hint_.pos();
    lists_.Stock(0)->Update([](TQuoteData& q) {
        q.Price = "10.40";
        q.PriceMilli = 10400;
    });

    // Moving within the row: the snapshot and its place stay.
    EXPECT_EQ(hint_.ShowDetailFor(1, grid_, Middle() + QPoint(30, 3)).Action, TAction::Kept);
    EXPECT_EQ(Quote(1, 1), U("10.30"));
    EXPECT_EQ(hint_.pos(), shownAt);

    // To the next row and back: filled again.
    hint_.ShowDetailFor(2, grid_, Middle());
    EXPECT_EQ(hint_.ShowDetailFor(1, grid_, Middle()).Action, TAction::Shown);
    EXPECT_EQ(Quote(1, 1), U("10.40"));

    // After the remembered row is reset (the pointer re-entered the grid).
    lists_.Stock(0)->Update([](TQuoteData& q) { q.Price = "10.50"; });
    hint_.ResetHoverRow();
    EXPECT_EQ(hint_.ShowDetailFor(1, grid_, Middle()).Action, TAction::Shown);
    EXPECT_EQ(Quote(1, 1), U("10.50"));
}

TEST_F(FormHintTest, PlacementKeepsOffTheRightAndBottomEdges) {
    const QSize popup(327, 424);
    struct Case {
        QRect screen;
        QPoint cursor;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 1024, 768), QPoint(100, 100), QPoint(110, 120)},
        // Right edge: 10 pixels off it.
        {QRect(0, 0, 1024, 768), QPoint(900, 100), QPoint(1024 - 327 - 10, 120)},
        // Just fits on the right.
        {QRect(0, 0, 1024, 768), QPoint(1024 - 337, 100), QPoint(1024 - 327, 120)},
        // Bottom edge: above the pointer.
        {QRect(0, 0, 1024, 768), QPoint(100, 500), QPoint(110, 520 - 424 - 40)},
        // Just fits at the bottom.
        {QRect(0, 0, 1024, 768), QPoint(100, 768 - 444), QPoint(110, 768 - 424)},
        {QRect(0, 0, 1024, 768), QPoint(1000, 700), QPoint(687, 720 - 464)},
        // A second screen to the right of the first.
        {QRect(1024, 0, 800, 600), QPoint(1700, 500), QPoint(1824 - 337, 520 - 464)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormHint::PlaceNear(c.cursor, popup, c.screen), c.expected) << c.cursor.x();

    // Shown through the popup on the application's screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = hint_.size();
    hint_.ShowDetailFor(1, grid_, screen.topLeft() + QPoint(screen.width() - 5, 5));
    EXPECT_EQ(hint_.pos(), screen.topLeft() + QPoint(screen.width() - size.width() - 10, 25));
    hint_.ShowDetailFor(2, grid_, screen.topLeft() + QPoint(5, screen.height() - 5));
    EXPECT_EQ(hint_.pos(),
              screen.topLeft() + QPoint(15, screen.height() + 15 - size.height() - 40));
}

TEST_F(FormHintTest, PopupStaysWholeOnAScreenWhereNeitherSideFits) {
    // Neither below nor above the pointer fits: the popup goes beside it,
    // right or else left, whole inside the screen's available area and
    // clear of the pointer.
    const QSize popup(327, 424);
    const struct {
        QRect screen;
        QPoint cursor;
        QPoint expected;
    } cases[] = {
        // Centred on the pointer's height, right of it.
        {QRect(0, 0, 1024, 500), QPoint(100, 250), QPoint(110, 38)},
        // Near the top or the bottom: against that edge.
        {QRect(0, 0, 1024, 500), QPoint(100, 120), QPoint(110, 0)},
        {QRect(0, 0, 1024, 500), QPoint(100, 420), QPoint(110, 76)},
        // Near the right edge: left of the pointer.
        {QRect(0, 0, 1024, 500), QPoint(900, 250), QPoint(900 - 10 - 327, 38)},
        // A panel above the available area, a second screen to the right.
        {QRect(0, 30, 1024, 500), QPoint(100, 280), QPoint(110, 68)},
        {QRect(1024, 0, 800, 460), QPoint(1700, 230), QPoint(1700 - 10 - 327, 18)},
    };
    for (const auto& c : cases) {
        const QPoint at = TFormHint::PlaceNear(c.cursor, popup, c.screen);
        EXPECT_EQ(at, c.expected) << c.cursor.x() << "," << c.cursor.y();
        EXPECT_TRUE(c.screen.contains(QRect(at, popup)));
        EXPECT_FALSE(QRect(at, popup).contains(c.cursor));
    }
    // Taller than the screen: its top rows (name, price) stay on it.
    EXPECT_EQ(TFormHint::PlaceNear(QPoint(100, 150), popup, QRect(0, 0, 1024, 300)),
              QPoint(110, 0));

    // Shown through the popup, in the middle of the application's screen
    // when that is too short for either side.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(hint_.height() + 20, screen.height() / 2) << "the screen fits one side";
    const QPoint middle = screen.center();
    hint_.ShowDetailFor(1, grid_, middle);
    const QRect shown(hint_.pos(), hint_.size());
    EXPECT_TRUE(screen.contains(shown));
    EXPECT_FALSE(shown.contains(middle));
}

TEST_F(FormHintTest, ValueColoursFollowTheirRules) {
    hint_.FillStock(*lists_.Stock(0));
    const QColor text = Rgb(kText), caption = Rgb(kCaption), up = Rgb(kUp), down = Rgb(kDown),
                 flat = Rgb(kFlat);
    struct Case {
        THintGrid grid;
        int col, row;
        QColor expected;
        const char* what;
    };
    const Case stock[] = {
        {THintGrid::Quote, 0, 1, caption, "caption"},
        {THintGrid::Quote, 1, 0, text, "header value"},
        {THintGrid::Quote, 1, 1, up, "price with a rising change"},
        {THintGrid::Quote, 5, 1, up, "change rate with a rising change"},
        {THintGrid::Quote, 1, 2, text, "previous close"},
        {THintGrid::Quote, 3, 2, flat, "open at the previous close"},
        {THintGrid::Quote, 1, 3, up, "high above"},
        {THintGrid::Quote, 3, 3, down, "low below"},
        {THintGrid::Quote, 1, 4, up, "limit-up"},
        {THintGrid::Quote, 3, 4, text, "limit-down"},
        {THintGrid::Quote, 5, 4, flat, "order ratio 0.00%"},
        {THintGrid::Quote, 1, 5, down, "bid below"},
        {THintGrid::Quote, 1, 6, text, "ask"},
        {THintGrid::Levels, 0, 0, caption, "level caption"},
        {THintGrid::Levels, 1, 0, flat, "level at the previous close"},
        {THintGrid::Levels, 1, 1, up, "level above"},
        {THintGrid::Levels, 1, 2, down, "level below"},
        {THintGrid::Levels, 1, 4, down, "unreadable level price counts as 0"},
        {THintGrid::Levels, 2, 0, text, "level volume"},
        {THintGrid::Gains, 1, 0, text, "buy price"},
        {THintGrid::Gains, 1, 2, flat, "day gain 0.00"},
        {THintGrid::Gains, 3, 2, down, "loss"},
        {THintGrid::Gains, 5, 2, up, "empty gain rate"},
        {THintGrid::Gains, 0, 3, caption, "remark caption"},
        {THintGrid::Gains, 1, 3, text, "remark"},
    };
    for (const Case& c : stock)
        EXPECT_EQ(hint_.TextColor(c.grid, c.col, c.row), c.expected) << c.what;

    // A falling change turns row 1 down; a negative order ratio is down.
    lists_.Stock(0)->Update([](TQuoteData& q) {
        q.Change = "-0.10";
        q.OrderRatio = "-12.50%";
    });
    hint_.FillStock(*lists_.Stock(0));
    EXPECT_EQ(hint_.TextColor(THintGrid::Quote, 1, 1), down);
    EXPECT_EQ(hint_.TextColor(THintGrid::Quote, 5, 4), down);

    // On an index the counts of row 4 take up, unchanged and down.
    hint_.FillIndex(lists_.IndexRecord(0), &totals_);
    EXPECT_EQ(hint_.TextColor(THintGrid::Quote, 1, 4), up);
    EXPECT_EQ(hint_.TextColor(THintGrid::Quote, 3, 4), flat);
    EXPECT_EQ(hint_.TextColor(THintGrid::Quote, 5, 4), down);
    EXPECT_EQ(hint_.TextColor(THintGrid::Quote, 1, 1), down);
    EXPECT_EQ(hint_.TextColor(THintGrid::Gains, 1, 2), up);  // "450.00"
}

TEST_F(FormHintTest, GridFontsFollowTheStoredName) {
    struct Case {
        const char* name;
        int quote, gains, levels;
    };
    for (const Case& c : {Case{"宋体", 9, 9, 9}, Case{"Tahoma", 8, 8, 8}, Case{"Arial", 8, 9, 8}}) {
        SCOPED_TRACE(c.name);
        TSettings s = TestSettings();
        s.Interface.FontName = U(c.name);
        hint_.ApplySettings(s);
        EXPECT_EQ(hint_.GridFont(THintGrid::Quote).pointSize(), c.quote);
        EXPECT_EQ(hint_.GridFont(THintGrid::Gains).pointSize(), c.gains);
        EXPECT_EQ(hint_.GridFont(THintGrid::Levels).pointSize(), c.levels);
        EXPECT_EQ(hint_.GridFont(THintGrid::Quote).family(), ResolveFontFamily(U(c.name)));
    }
}

TEST_F(FormHintTest, TranslucentOnlyWhenAskedTo) {
    TSettings s = TestSettings();
    s.Interface.AlphaBlendValue = 200;
    hint_.ApplySettings(s);
    hint_.ShowDetailFor(1, grid_, Middle());
    EXPECT_NEAR(hint_.windowOpacity(), 200 / 255.0, 0.01);

    s.Interface.HintFormAlphaBlend = false;
    hint_.ApplySettings(s);
    EXPECT_DOUBLE_EQ(hint_.windowOpacity(), 1.0);

    EXPECT_TRUE(hint_.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(hint_.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(hint_.windowType(), Qt::Tool);
}

// ---- What the cell handlers paint ----

class FormHintPixels : public FormHintTest {
protected:
    // The popup's pixels; the client area starts at (1, 1).
    QImage Grab() { return hint_.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Pixel (x, y) of a grid whose area starts at `area`, client coordinates.
    static QRgb At(const QImage& image, const QRect& area, int x, int y) {
        return image.pixel(1 + area.x() + x, 1 + area.y() + y);
    }

    // How close the nearest pixel of the rectangle comes to the colour.
    static int Nearest(const QImage& image, const QRect& r, const QColor& color) {
        int best = 1 << 30;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = QColor::fromRgb(image.pixel(x, y));
                const int d = std::abs(c.red() - color.red()) +
                              std::abs(c.green() - color.green()) +
                              std::abs(c.blue() - color.blue());
                best = std::min(best, d);
            }
        }
        return best;
    }
};

TEST_F(FormHintPixels, BackgroundsBandsAndBorder) {
    hint_.FillStock(*lists_.Stock(0));
    const QImage img = Grab();
    ASSERT_EQ(img.size(), QSize(327, 424));
    const QRgb white = qRgb(255, 255, 255), cream = qRgb(255, 251, 240),
               header = qRgb(255, 255, 225), panel = qRgb(221, 221, 221);
    const QRect sg = hint_.AreaRect(THintArea::Quote);
    const QRect sg2 = hint_.AreaRect(THintArea::Levels);
    const QRect sg1 = hint_.AreaRect(THintArea::Gains);

    EXPECT_EQ(img.pixel(0, 0), qRgb(128, 128, 128));  // the window border
    EXPECT_EQ(img.pixel(326, 423), qRgb(128, 128, 128));

    // Quote table: header band over captions and values, then cream and white.
    EXPECT_EQ(At(img, sg, 1, 1), header);    // caption (0,0)
    EXPECT_EQ(At(img, sg, 44, 1), header);   // value (1,0)
    EXPECT_EQ(At(img, sg, 1, 18), cream);    // caption (0,1)
    EXPECT_EQ(At(img, sg, 44, 18), white);   // value (1,1), left edge
    EXPECT_EQ(At(img, sg, 42, 18), panel);   // the grid line after column 0
    EXPECT_EQ(At(img, sg, 1, 16), panel);    // the grid line after row 0
    EXPECT_EQ(At(img, sg, 324, 18), panel);  // beyond the last column

    // Levels: the spacer column (x 151..171) is one white band, lines included.
    for (int y = 0; y < 85; ++y)
        EXPECT_EQ(At(img, sg2, 155, y), white) << y;
    EXPECT_EQ(At(img, sg2, 150, 5), panel);  // the line before it

    // Gains: the remark band runs from cell (1,3) to cell (5,3) over the lines.
    for (int x = 43; x < 323; ++x)
        EXPECT_EQ(At(img, sg1, x, 51), white) << x;
    EXPECT_EQ(At(img, sg1, 1, 51), cream);  // "备注"

    // The chart area shows the chart image.
    const QRect chart = hint_.AreaRect(THintArea::Chart);
    const QImage drawn = hint_.ChartImage();
    for (int x : {0, 42, 100, 283, 324})
        EXPECT_EQ(img.pixel(1 + x, 1 + chart.y() + 55), drawn.pixel(x, 55)) << x;
}

TEST_F(FormHintPixels, TextsSitInTheirCellsInTheirColours) {
    hint_.FillStock(*lists_.Stock(0));
    const QImage img = Grab();
    const QRect sg = hint_.AreaRect(THintArea::Quote);
    // Cell (c, r) of the quote table in image coordinates.
    const auto cell = [&](int c, int r) {
        const int xs[] = {0, 43, 108, 151, 216, 259};
        const int ws[] = {42, 64, 42, 64, 42, 64};
        return QRect(1 + sg.x() + xs[c], 1 + sg.y() + r * 17, ws[c], 16);
    };
    const struct {
        int c, r;
        uint32_t color;
        uint32_t notColor;
    } cases[] = {
        {1, 3, kUp, kDown},     // high
        {3, 3, kDown, kUp},     // low
        {3, 2, kFlat, kUp},     // open
        {0, 1, kCaption, kUp},  // caption
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c << "," << c.r);
        const QRect r = cell(c.c, c.r);
        EXPECT_LT(Nearest(img, r, Rgb(c.color)), 90);
        EXPECT_GT(Nearest(img, r, Rgb(c.notColor)), 90);
    }

    // Values end 3 pixels before the cell's right edge, captions start 3 in.
    const auto inkColumns = [&](const QRect& r, QRgb back) {
        int first = -1, last = -1;
        for (int x = r.left(); x <= r.right(); ++x) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                if (img.pixel(x, y) != back) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        }
        return std::make_pair(first - r.left(), r.right() - last);
    };
    const auto value = inkColumns(cell(1, 1), qRgb(255, 255, 255));
    EXPECT_GE(value.second, 3);
    EXPECT_LE(value.second, 5);  // the glyph's own side bearing
    const auto caption = inkColumns(cell(0, 1), qRgb(255, 251, 240));
    EXPECT_GE(caption.first, 3);
    EXPECT_LE(caption.first, 5);
}

TEST_F(FormHintPixels, RemarkIsClippedShortOfTheBandsEnd) {
    lists_.Stock(0)->Remark = std::string(80, 'W');
    hint_.FillStock(*lists_.Stock(0));
    const QImage img = Grab();
    const QRect sg1 = hint_.AreaRect(THintArea::Gains);
    const int top = 1 + sg1.y() + 51, bandRight = 1 + 322;
    bool inkNearEnd = false;
    for (int y = top; y < top + 16; ++y) {
        EXPECT_EQ(img.pixel(bandRight, y), qRgb(255, 255, 255)) << y;
        EXPECT_EQ(img.pixel(bandRight - 1, y), qRgb(255, 255, 255)) << y;
        inkNearEnd = inkNearEnd || img.pixel(bandRight - 3, y) != qRgb(255, 255, 255) ||
                     img.pixel(bandRight - 4, y) != qRgb(255, 255, 255);
    }
    EXPECT_TRUE(inkNearEnd);  // the text does run across the whole band
}

}  // namespace

TEST_F(FormHintPixels, PrivacyLeavesStarsForEveryHoldingFigureAndTheQuotesAsTheyWere) {
    TMainInfo& held = *lists_.Stock(0);
    hint_.FillStock(held);
    const QImage plain = Grab();

    hint_.SetPrivacy(true);
    hint_.FillStock(held);
    const QImage hidden = Grab();
    const char* const gains[3][6] = {
        {"成交价", "***", "成本价", "***", "盈利价", "***"},
        {"持股数", "***", "总金额", "***", "现市值", "***"},
        {"日涨跌", "***", "总收益", "***", "收益率", ""},  // nothing to hide
    };
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 6; ++col)
            EXPECT_EQ(Gains(col, row), U(gains[row][col])) << col << "," << row;
    }
    EXPECT_EQ(Gains(1, 3), U("长期持有")) << "the remark is no figure";

    // The same popup drawn without privacy from a holding whose texts are
    // "***": every pixel of the gains area matches but the market value,
    // which is worked out from the count and so cannot be "***" there; it
    // matches the amount's cell beside it instead.
    const QRect sg1 = hint_.AreaRect(THintArea::Gains);
    const auto cell = [&](int c, int r) {
        const int xs[] = {0, 43, 108, 151, 216, 259};
        const int ws[] = {42, 64, 42, 64, 42, 64};
        return QRect(1 + sg1.x() + xs[c], 1 + sg1.y() + r * 17, ws[c], 16);
    };
    hint_.SetPrivacy(false);
    for (std::string* text :
         {&held.BuyText, &held.CostPriceText, &held.BreakevenText, &held.CountText,
          &held.CostAmountText, &held.TodayGainText, &held.GainText})
        *text = "***";
    hint_.FillStock(held);
    const QImage stars = Grab();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 6; ++col) {
            if (col == 5 && row == 1)
                continue;
            EXPECT_EQ(hidden.copy(cell(col, row)), stars.copy(cell(col, row))) << col << "," << row;
        }
    }
    EXPECT_EQ(hidden.copy(cell(5, 1)), hidden.copy(cell(3, 1)));
    EXPECT_NE(plain.copy(cell(5, 1)), hidden.copy(cell(5, 1)));

    // Quotes, levels and chart stay.
    for (const THintArea area : {THintArea::Quote, THintArea::Levels, THintArea::Chart}) {
        const QRect r = hint_.AreaRect(area).translated(1, 1);
        EXPECT_EQ(hidden.copy(r), plain.copy(r)) << static_cast<int>(area);
    }
}

TEST_F(FormHintTest, PrivacyHidesThePortfolioTotalsOnIndexRows) {
    hint_.SetPrivacy(true);
    hint_.ShowDetailFor(4, grid_, Middle());
    const std::pair<int, int> totals[] = {{3, 1}, {5, 1}, {1, 2}, {3, 2}, {5, 2}};
    for (const auto& [col, row] : totals)
        EXPECT_EQ(Gains(col, row), U("***")) << col << "," << row;
    EXPECT_EQ(Quote(3, 1), U("-12.345")) << "the index's quote stays";

    // Switched off, the next hover shows the figures again.
    hint_.SetPrivacy(false);
    hint_.ShowDetailFor(4, grid_, Middle());
    EXPECT_EQ(Gains(3, 2), U("1,170"));
}

// The main window's parts on their own, each on a bare widget with no
// TMainForm around it: the quote rows, the placement and the alert desk.

#include "mainwin/alertdesk.h"
#include "mainwin/gridcolumns.h"
#include "mainwin/placement.h"
#include "mainwin/quotegrid.h"
#include "mainwin/quoterows.h"
#include "mainwin/trayicon.h"
#include "portfolio/calcgain.h"
#include "portfolio/feeparams.h"
#include "quote/clock.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TMainInfo> Index(const char* code, const char* name, const char* price) {
    auto r = std::make_unique<TMainInfo>();
    r->Code = code;
    r->Update([&](TQuoteData& q) {
        q.Name = name;
        q.Price = price;
    });
    return r;
}

// Two watched stocks, one fixed index and two rolling ones.
class QuoteRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lists_.AddStock("600000", "浦发银行"));
        ASSERT_TRUE(lists_.AddStock("000001", "平安银行"));
        lists_.AppendIndex(Index("sh000001", "上证指数", "3000.00"));
        lists_.AppendIndex(Index("sz399001", "深证成指", "9000.00"));
        lists_.AppendIndex(Index("sz399006", "创业板指数据很长", "1800.00"));
        rows_.Reload(2, 1, 2);
    }
    void TearDown() override { lists_.Clear(); }
    void Quote(int pos, const char* price, const char* name) {
        lists_.Stock(pos)->Update([&](TQuoteData& q) {
            q.CodeEx = pos == 0 ? "sh600000" : "sz000001";
            q.Price = price;
            q.Name = name;
        });
    }
    std::string Cell(int row, int column) const { return grid_.CellText(row, column); }

    TQuoteGrid grid_;
    TRecordLists lists_;
    TQuoteRows rows_{grid_, lists_};
};

}  // namespace

TEST_F(QuoteRowsTest, RowsFollowTheRecordsAndTheRollingLineCycles) {
    EXPECT_EQ(grid_.RowCount(), 5);  // titles, two stocks, one index, the rolling line
    EXPECT_EQ(Cell(1, kCodeColumn), "600000");
    EXPECT_EQ(Cell(3, kCodeColumn), "000001");  // index rows drop the market
    EXPECT_EQ(Cell(3, kLimitUpColumn), "-");

    Quote(0, "10.50", "浦发银行");
    std::vector<std::string> tested;
    auto calculator = MakeCalcGain(TFeeParams());
    rows_.ApplyQuotes(*calculator, [&](const TMainInfo& record, const TQuoteData& q) {
        tested.push_back(record.Code + "=" + std::string(q.Price.View()));
    });
    EXPECT_EQ(Cell(1, 2), "10.50");
    EXPECT_EQ(tested, (std::vector<std::string>{"600000=10.50", "000001="}));

    // The rolling line shows the rolling indices in turn, names cut to 8
    // GBK bytes, and stays while the pointer rests on it.
    rows_.NextIndexLine();
    EXPECT_EQ(Cell(4, kNameColumn), "深证成指");
    rows_.NextIndexLine();
    EXPECT_EQ(Cell(4, kNameColumn), "创业板指");
    rows_.SetPointerOnIndexLine(true);
    rows_.NextIndexLine();
    EXPECT_EQ(Cell(4, kNameColumn), "创业板指");
    rows_.SetPointerOnIndexLine(false);
    rows_.NextIndexLine();
    EXPECT_EQ(Cell(4, kNameColumn), "深证成指");
    EXPECT_EQ(rows_.IndexLinePos(), 1);
}

TEST_F(QuoteRowsTest, OldRowsTurnStaleInTheSessionAndASuspensionSaysSo) {
    QDateTime now(QDate(2026, 12, 18), QTime(10, 30, 20));  // a Friday
    Clock::SetNowForTesting([&now] { return now; });
    rows_.SetRefreshInterval(3000);
    grid_.SetAppearance(QStringLiteral("Tahoma"), TColorSettings(), false);
    const auto quote = [&](TMainInfo& r, const char* time, const char* change, int ageMs) {
        r.Update([&](TQuoteData& q) {
            q.QuoteTime = time;
            q.Change = change;
            q.ReceivedMs = now.toMSecsSinceEpoch() - ageMs;
        });
    };
    quote(*lists_.Stock(0), "10:30:18", "0.010", 2000);
    quote(*lists_.Stock(1), "10:30:00", "0.010", 20000);
    quote(*lists_.IndexRecord(0), "10:30:18", "1.000", 2000);
    auto calculator = MakeCalcGain(TFeeParams());
    rows_.ApplyQuotes(*calculator, nullptr);
    EXPECT_FALSE(grid_.RowStale(1));
    EXPECT_TRUE(grid_.RowStale(2));  // 20 s since its last quote
    EXPECT_FALSE(grid_.RowStale(3));
    EXPECT_EQ(grid_.CellStyle(2, 2).Text, ToQColor(TColorSettings().Stale));
    EXPECT_FALSE(rows_.AllStale());

    // Quoted in the session without a trade: suspended, not stale.
    quote(*lists_.Stock(0), "10:30:18", "-", 2000);
    rows_.ApplyQuotes(*calculator, nullptr);
    EXPECT_EQ(Cell(1, 3), "停牌");
    EXPECT_FALSE(grid_.RowStale(1));

    // Every row stale: the tray says so.
    quote(*lists_.Stock(0), "10:30:00", "0.010", 20000);
    quote(*lists_.IndexRecord(0), "10:30:00", "1.000", 20000);
    rows_.ApplyQuotes(*calculator, nullptr);
    EXPECT_TRUE(rows_.AllStale());

    // After the close nothing is stale.
    now = QDateTime(now.date(), QTime(15, 30));
    rows_.ApplyQuotes(*calculator, nullptr);
    EXPECT_FALSE(grid_.RowStale(2));
    EXPECT_FALSE(rows_.AllStale());
    Clock::SetNowForTesting(nullptr);
}

TEST_F(QuoteRowsTest, SelectionNamesTheRecordBehindARow) {
    Quote(1, "12.00", "平安银行");
    rows_.RowsChanged(0);
    const TRowSelection stock = rows_.Select(2);
    EXPECT_EQ(stock.Code, QStringLiteral("000001"));
    EXPECT_EQ(stock.Name, QStringLiteral("平安银行"));
    EXPECT_EQ(stock.FullCode, QStringLiteral("sz000001"));
    EXPECT_TRUE(stock.WatchedRow);

    const TRowSelection index = rows_.Select(3);
    EXPECT_EQ(index.Code, QStringLiteral("000001"));
    EXPECT_EQ(index.FullCode, QStringLiteral("sh000001"));  // not the watched 000001
    EXPECT_FALSE(index.WatchedRow);

    EXPECT_TRUE(rows_.Select(0).FullCode.isEmpty());
    EXPECT_TRUE(rows_.Select(4).FullCode.isEmpty()) << "the rolling line before it rolled";
}

TEST_F(QuoteRowsTest, RowsChangedKeepsTheCountWithinTheList) {
    ASSERT_TRUE(lists_.AddStock("000002", "万科Ａ"));
    rows_.RowsChanged(+1);
    EXPECT_EQ(rows_.StockCount(), 3);
    EXPECT_EQ(Cell(3, kCodeColumn), "000002");
    rows_.RowsChanged(+5);  // more than the list holds
    EXPECT_EQ(rows_.StockCount(), 3);
    EXPECT_EQ(grid_.RowCount(), 6);
}

TEST_F(QuoteRowsTest, LayoutStopsAtTheScreen) {
    TInterfaceSettings ui;
    const QSize whole = rows_.Layout(ui, QSize());
    EXPECT_GT(whole.width(), 0);
    const QSize small(whole.width() - 20, whole.height() - 10);
    EXPECT_EQ(rows_.Layout(ui, small), small);
    ui.ShowDP = false;
    EXPECT_EQ(rows_.Layout(ui, QSize()).height(), whole.height() - grid_.RowHeight(0) - 1);
}

namespace {

// A bare window of 200 x 100 holding a grid, on a screen of 800 x 600.
class PlacementTest : public ::testing::Test {
protected:
    PlacementTest() {
        window_.setFixedSize(200, 100);
        grid_->setGeometry(0, 0, 200, 100);
        TPlacementHooks hooks;
        hooks.CanHide = [this] { return canHide_; };
        hooks.BeforeHide = [this] { ++beforeHide_; };
        placement_ = new TWindowPlacement(window_, *grid_, QSize(800, 600), std::move(hooks));
    }

    QWidget window_;
    TQuoteGrid* grid_ = new TQuoteGrid(&window_);
    TWindowPlacement* placement_ = nullptr;  // owned by the window
    bool canHide_ = true;
    int beforeHide_ = 0;
};

}  // namespace

TEST_F(PlacementTest, AStartBeyondTheScreenDocksWhereItLands) {
    placement_->PlaceAtStart(QPoint(900, -40));
    EXPECT_EQ(window_.pos(), QPoint(600, 0));
    EXPECT_EQ(placement_->DockEdges(), (TDockEdges{false, true, true, false}));
    EXPECT_TRUE(placement_->TimerDock().isActive());

    placement_->TimerDockTimer();  // the pointer is elsewhere
    EXPECT_EQ(window_.pos(), QPoint(800 - kDockStrip, kDockStrip - 100));
    EXPECT_TRUE(placement_->Hidden());
    EXPECT_TRUE(placement_->DockedAway());
    placement_->PointerEnteredGrid();
    EXPECT_EQ(window_.pos(), QPoint(600, 0));
    EXPECT_FALSE(placement_->Hidden());
}

TEST_F(PlacementTest, AStartInsideTheScreenDocksNowhere) {
    placement_->PlaceAtStart(QPoint(300, 200));
    EXPECT_EQ(window_.pos(), QPoint(300, 200));
    EXPECT_FALSE(placement_->DockEdges().Any());
    EXPECT_FALSE(placement_->TimerDock().isActive());
}

TEST_F(PlacementTest, HidesOnlyWhenItCanBeHadBackUnlessClosing) {
    placement_->PlaceAtStart(QPoint(300, 200));
    window_.show();
    canHide_ = false;
    placement_->Hide();
    EXPECT_TRUE(window_.isVisible());
    placement_->Toggle();
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(beforeHide_, 1) << "the popup closes either way";

    canHide_ = true;
    placement_->Toggle();
    EXPECT_FALSE(window_.isVisible());
    EXPECT_TRUE(placement_->Hidden());
    placement_->Toggle();
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(window_.pos(), QPoint(300, 200));

    canHide_ = false;
    placement_->SetClosing();
    placement_->Hide();
    EXPECT_FALSE(window_.isVisible());
}

TEST_F(PlacementTest, ADragIsKeptOnTheScreenAndDocksAtTheEdgesItReaches) {
    placement_->PlaceAtStart(QPoint(300, 200));
    window_.show();
    placement_->BeginDrag(QPoint(10, 10));
    EXPECT_TRUE(placement_->DragTo(QPoint(5, 300), true));
    EXPECT_EQ(window_.pos(), QPoint(0, 290));
    EXPECT_EQ(placement_->DockEdges(), (TDockEdges{true, false, false, false}));
    EXPECT_FALSE(placement_->DragTo(QPoint(400, 300), false)) << "the release went elsewhere";
    EXPECT_EQ(window_.pos(), QPoint(0, 290));
    EXPECT_FALSE(placement_->EndDrag());
}

namespace {

struct DeskRecord {
    std::unique_ptr<TMainInfo> Record = std::make_unique<TMainInfo>();
    TQuoteData Quote;
};

// A refresh that moved 600000 across its alert price of 10.
DeskRecord Crossing(int64_t last, int64_t price) {
    DeskRecord d;
    d.Record->Code = "600000";
    d.Record->Alert1Milli = 10000;
    d.Quote.Name = "浦发银行";
    d.Quote.LastPriceMilli = last;
    d.Quote.PriceMilli = price;
    return d;
}

class AlertDeskTest : public ::testing::Test {
protected:
    AlertDeskTest() {
        TAlertDeskHooks hooks;
        hooks.TrayFlashing = [this] { return flashing_; };
        hooks.SetTrayFlashing = [this](bool on) { flashing_ = on; };
        hooks.SendSms = [this](const QString& text) { sms_.push_back(text); };
        hooks.SetupRequested = [this](const QString& code) { setup_.push_back(code); };
        desk_ = std::make_unique<TAlertDesk>(std::move(hooks));
    }
    ~AlertDeskTest() override {
        desk_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Refresh(int64_t last, int64_t price) {
        const DeskRecord d = Crossing(last, price);
        desk_->Test(*d.Record, d.Quote);
    }
    TFormAlert* Window() const { return desk_->Windows().Find(QStringLiteral("600000")); }

    bool flashing_ = false;
    std::vector<QString> sms_;
    std::vector<QString> setup_;
    std::unique_ptr<TAlertDesk> desk_;
};

}  // namespace

TEST_F(AlertDeskTest, EachTypeDeliversItsOwnWay) {
    Clock::SetTickCountForTesting([] { return 1000u; });
    desk_->SetDelivery(0, 200);
    Refresh(9800, 10200);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_FALSE(desk_->ReleaseHeld());
    desk_->CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Window(), nullptr);

    desk_->SetDelivery(1, 200);
    Refresh(10200, 9900);
    ASSERT_NE(Window(), nullptr);
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_TRUE(flashing_);
    EXPECT_TRUE(desk_->ReleaseHeld());
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_FALSE(flashing_);
    desk_->CloseAll();

    desk_->SetDelivery(2, 200);
    Refresh(9900, 10100);
    EXPECT_EQ(sms_, (std::vector<QString>{QStringLiteral("浦发银行已经高于警戒价位:10")}));
    EXPECT_EQ(Window(), nullptr) << "an SMS opens no window";
    Clock::SetTickCountForTesting(nullptr);
}

TEST_F(AlertDeskTest, TheWindowsSetUpButtonReachesTheHookLater) {
    desk_->SetDelivery(0, 200);
    Refresh(9800, 10200);
    ASSERT_NE(Window(), nullptr);
    Window()->ImageSetupClick();
    EXPECT_TRUE(setup_.empty()) << "queued: the window may go while the dialog is open";
    QCoreApplication::processEvents();
    EXPECT_EQ(setup_, std::vector<QString>{QStringLiteral("600000")});
}

TEST(TrayHint, NamesTheQuoteServiceUnlessThereIsNoHint) {
    EXPECT_EQ(TrayHintWithSource(QStringLiteral("Tickwell"), QStringLiteral("腾讯")),
              QStringLiteral("Tickwell\n行情来源：腾讯"));
    // A window hidden behind an empty hint stays without one.
    EXPECT_EQ(TrayHintWithSource(QString(), QStringLiteral("腾讯"), true), QString());
    EXPECT_EQ(TrayHintWithSource(QStringLiteral("Tickwell"), QStringLiteral("新浪"), true),
              QStringLiteral("Tickwell\n行情来源：新浪\n行情全部延迟"));
}

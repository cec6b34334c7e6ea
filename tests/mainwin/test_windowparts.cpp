// The main window's parts on their own, each on a bare widget with no
// TMainForm around it: the quote rows, the placement and the alert desk.

#include "mainwin/alertdesk.h"
#include "mainwin/formalertlist.h"
#include "mainwin/gridcolumns.h"
#include "mainwin/hideclock.h"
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
#include "store/sqliteinifile.h"

#include <QCoreApplication>
#include <QImage>
#include <QTableWidget>
#include <QTemporaryDir>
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

TEST_F(QuoteRowsTest, PrivacyPutsStarsInEveryMoneyCellAndLeavesTheRestAsItWas) {
    // 1000 shares at a cost of 10.00, now 10.50: a gain, and totals.
    TMainInfo& held = *lists_.Stock(0);
    held.CostMilli = 10000;
    held.Count = 1000;
    lists_.Stock(0)->Update([](TQuoteData& q) {
        q.CodeEx = "sh600000";
        q.Name = "浦发银行";
        q.Price = "10.50";
        q.PrevClose = "10.20";
        q.PriceMilli = 10500;
    });
    auto calculator = MakeCalcGain(TFeeParams());
    rows_.ApplyQuotes(*calculator, nullptr);
    rows_.NextIndexLine();
    const int moneyRows[] = {1, 2, 3, 4};  // both holdings, the index row, the rolling line
    ASSERT_FALSE(Cell(1, kGainColumn).empty());
    ASSERT_FALSE(Cell(3, kGainColumn).empty()) << "the totals";
    grid_.resize(rows_.Layout(TInterfaceSettings(), QSize()));
    const QImage plain = grid_.grab().toImage();

    rows_.SetPrivacy(true);
    for (const int row : moneyRows)
        EXPECT_EQ(Cell(row, kGainColumn), "***") << row;
    rows_.ApplyQuotes(*calculator, nullptr);  // and after the next refresh
    rows_.NextIndexLine();
    for (const int row : moneyRows)
        EXPECT_EQ(Cell(row, kGainColumn), "***") << row;
    EXPECT_EQ(Cell(1, 2), "10.50") << "the quotes stay";
    const QImage hidden = grid_.grab().toImage();

    // The plain grid with "***" written into exactly those cells draws the
    // same pixels: nothing else changed, and nothing of the figures shows.
    rows_.SetPrivacy(false);
    EXPECT_NE(Cell(1, kGainColumn), "***");
    for (const int row : moneyRows)
        grid_.SetCell(row, kGainColumn, "***");
    grid_.FlushChanges();
    EXPECT_EQ(hidden, grid_.grab().toImage());
    EXPECT_NE(hidden, plain);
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

// An index amount of ten figures, a Hong Kong index price in 宋体: the
// column widens to the widest text it holds instead of cutting it on the
// left, and a text that grows after the layout asks for a new one.
TEST_F(QuoteRowsTest, AColumnWidensToItsWidestFigure) {
    grid_.SetAppearance(QStringLiteral("宋体"), TColorSettings{}, false);
    TInterfaceSettings ui;
    rows_.Layout(ui, QSize());
    const int amountWidth = grid_.ColumnWidth(6);
    const int priceWidth = grid_.ColumnWidth(2);
    auto calculator = MakeCalcGain(TFeeParams());

    lists_.IndexRecord(0)->Update([](TQuoteData& q) {
        q.AmountText = "1,791,221,033";
        q.Price = "17783.518";
    });
    rows_.ApplyQuotes(*calculator, nullptr);
    ASSERT_EQ(Cell(3, 6), "1,791,221,033");
    int narrow = 0;
    QObject::connect(&grid_, &TQuoteGrid::ColumnTooNarrow, [&] { ++narrow; });
    grid_.resize(rows_.Layout(ui, QSize()));
    for (const int column : {2, 6}) {
        EXPECT_GE(grid_.ColumnWidth(column), grid_.NeededWidth(column)) << column;
        EXPECT_GE(grid_.NeededWidth(column), kGridColumns[column].Width / 2) << column;
    }
    EXPECT_GT(grid_.ColumnWidth(6), amountWidth);
    EXPECT_GE(grid_.ColumnWidth(2), priceWidth);

    // Drawn after the layout, a wider figure reports the column once.
    lists_.IndexRecord(0)->Update([](TQuoteData& q) { q.AmountText = "151,791,221,033"; });
    rows_.ApplyQuotes(*calculator, nullptr);
    grid_.grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(narrow, 1);
    rows_.Layout(ui, QSize());
    EXPECT_GE(grid_.ColumnWidth(6), grid_.NeededWidth(6));
    grid_.grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(narrow, 1) << "laid out again, it fits";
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

TEST_F(PlacementTest, AWindowThatSlidAwayStartsDockedAndSlidesAgain) {
    placement_->PlaceAtStart(QPoint(800 - kDockStrip, kDockStrip - 100));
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

// Saved on a larger screen, beyond this one's corner: it comes whole onto
// the screen and docks at no edge, so it never slides away on its own.
TEST_F(PlacementTest, AStartFromALargerScreenDocksNowhere) {
    placement_->PlaceAtStart(QPoint(900, 700));
    EXPECT_EQ(window_.pos(), QPoint(599, 499));
    EXPECT_FALSE(placement_->DockEdges().Any());
    EXPECT_FALSE(placement_->TimerDock().isActive());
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

// Shown again from the tray, a docked window stays out until the pointer
// has been on it and left: a leave the window system sends on its own (the
// pointer was never there) slides nothing away.
TEST_F(PlacementTest, OnlyAPointerThatWasOnTheWindowSlidesItAwayWhenItLeaves) {
    placement_->PlaceAtStart(QPoint(600, 200));
    window_.show();
    ASSERT_TRUE(placement_->DockEdges().Right);
    placement_->Toggle();
    placement_->Toggle();
    ASSERT_TRUE(window_.isVisible());

    placement_->PointerLeftGrid();
    EXPECT_FALSE(placement_->TimerDock().isActive()) << "a stray leave";
    placement_->PointerEnteredGrid();
    placement_->PointerLeftGrid();
    EXPECT_TRUE(placement_->TimerDock().isActive());

    // Hidden and shown again, the pointer's earlier visit no longer counts.
    placement_->Toggle();
    placement_->Toggle();
    placement_->PointerLeftGrid();
    EXPECT_FALSE(placement_->TimerDock().isActive());
}

// Docked at the right edge, left by the pointer (the slide is due), then
// dragged back to the middle before the slide came: the window stays
// whole where it was put, shown and painted in full.
TEST_F(PlacementTest, ADragOffTheDockCancelsTheSlideThatWasDue) {
    placement_->PlaceAtStart(QPoint(300, 200));
    window_.show();
    placement_->BeginDrag(QPoint(10, 10));
    ASSERT_TRUE(placement_->DragTo(QPoint(795, 210), true));
    EXPECT_TRUE(placement_->EndDrag());
    ASSERT_TRUE(placement_->DockEdges().Right);
    placement_->PointerLeftGrid();
    ASSERT_TRUE(placement_->TimerDock().isActive());

    placement_->BeginDrag(QPoint(10, 10));
    ASSERT_TRUE(placement_->DragTo(QPoint(400, 300), true));
    EXPECT_TRUE(placement_->EndDrag());
    EXPECT_FALSE(placement_->DockEdges().Any());
    placement_->TimerDockTimer();  // a tick that was already queued
    EXPECT_EQ(window_.pos(), QPoint(390, 290));
    EXPECT_FALSE(placement_->Hidden());
    EXPECT_FALSE(placement_->DockedAway());
    EXPECT_FALSE(placement_->TimerDock().isActive());
    EXPECT_EQ(grid_->ShownArea(), grid_->rect());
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
        hooks.CanHold = [this] { return canHold_; };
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
    bool canHold_ = true;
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

TEST_F(AlertDeskTest, WithoutATrayOrHotKeyAHeldBackAlertShowsAtOnce) {
    canHold_ = false;
    desk_->SetDelivery(1, 200);
    Refresh(9800, 10200);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(Window()->isVisible()) << "nothing could release it";
    EXPECT_FALSE(flashing_);
}

TEST_F(AlertDeskTest, APriceWobblingAroundTheLevelFiresOnceForEveryDelivery) {
    // 10.55 / 10.65 around an alert of 10.60, a refresh a second for 20 s.
    for (const int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        desk_ = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TAlertDeskHooks hooks;
        hooks.TrayFlashing = [this] { return flashing_; };
        hooks.SetTrayFlashing = [this](bool on) { flashing_ = on; };
        hooks.SendSms = [this](const QString& text) { sms_.push_back(text); };
        int shown = 0;
        desk_ = std::make_unique<TAlertDesk>(std::move(hooks));
        desk_->SetDelivery(type, 200);
        sms_.clear();
        int64_t last = 0;
        int64_t price = 10650;
        for (int second = 0; second < 20; ++second) {
            last = price;
            price = second % 2 == 0 ? 10550 : 10650;
            DeskRecord d = Crossing(last, price);
            d.Record->Alert1Milli = 10600;
            desk_->Test(*d.Record, d.Quote);
            if (Window() != nullptr) {
                ++shown;
                desk_->CloseAll();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        EXPECT_EQ(shown + static_cast<int>(sms_.size()), 1);
        desk_->ReleaseHeld();
    }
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

namespace {

// One refresh of a change-alert sequence, or a restart of the program.
struct ChangeStep {
    const char* When;  // "yyyy-MM-dd HH:mm"
    int64_t Price;     // thousandths; 0: the program restarts here
};

}  // namespace

TEST(ChangeAlertDeskTest, EachLevelFiresOncePerDayAcrossARestart) {
    const struct {
        const char* What;
        int64_t Up, Down;  // hundredths of a percent; the close is 10.00
        std::vector<ChangeStep> Steps;
        std::vector<const char*> Texts;
    } cases[] = {
        {"reached, above, back below and up again: once",
         500,
         0,
         {{"2026-12-16 09:31", 10300},
          {"2026-12-16 09:32", 10500},
          {"2026-12-16 09:33", 10600},
          {"2026-12-16 09:34", 10400},
          {"2026-12-16 09:35", 10550}},
         {"浦发银行涨幅已达 5.00%"}},
        {"a restart in the middle of the day keeps it quiet",
         500,
         0,
         {{"2026-12-16 10:00", 10520}, {"2026-12-16 11:00", 0}, {"2026-12-16 13:10", 10550}},
         {"浦发银行涨幅已达 5.20%"}},
        {"the next day it fires again",
         500,
         0,
         {{"2026-12-16 10:00", 10520}, {"2026-12-16 23:00", 0}, {"2026-12-17 09:31", 10510}},
         {"浦发银行涨幅已达 5.20%", "浦发银行涨幅已达 5.10%"}},
        {"the fall level, across a restart",
         0,
         300,
         {{"2026-12-16 09:31", 9800},
          {"2026-12-16 09:32", 9690},
          {"2026-12-16 09:33", 9600},
          {"2026-12-16 09:34", 0},
          {"2026-12-16 09:35", 9500}},
         {"浦发银行跌幅已达 3.10%"}},
        {"both levels on one day, each once",
         200,
         200,
         {{"2026-12-16 09:31", 10250},
          {"2026-12-16 09:32", 9750},
          {"2026-12-16 09:33", 0},
          {"2026-12-16 09:34", 10300},
          {"2026-12-16 09:35", 9700}},
         {"浦发银行涨幅已达 2.50%", "浦发银行跌幅已达 2.50%"}},
        {"not reached", 500, 500, {{"2026-12-16 09:31", 10499}, {"2026-12-16 09:32", 9501}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        std::vector<QString> sms;
        QDateTime now;
        Clock::SetNowForTesting([&now] { return now; });
        auto start = [&] {
            TAlertDeskHooks hooks;
            hooks.SendSms = [&sms](const QString& text) { sms.push_back(text); };
            hooks.SettingsPath = dir.filePath(QStringLiteral("tickwell.db"));
            auto desk = std::make_unique<TAlertDesk>(std::move(hooks));
            desk->SetDelivery(2, 200);
            return desk;
        };
        auto desk = start();
        int64_t last = 0;
        for (const ChangeStep& step : c.Steps) {
            now = QDateTime::fromString(QString::fromLatin1(step.When),
                                        QStringLiteral("yyyy-MM-dd HH:mm"));
            if (step.Price == 0) {
                desk = start();
                last = 0;
                continue;
            }
            DeskRecord d;
            d.Record->Code = "600000";
            d.Record->AlertUpPct = c.Up;
            d.Record->AlertDownPct = c.Down;
            d.Quote.Name = "浦发银行";
            d.Quote.PrevClose = "10.000";
            d.Quote.LastPriceMilli = last;
            d.Quote.PriceMilli = step.Price;
            desk->Test(*d.Record, d.Quote);
            last = step.Price;
        }
        std::vector<QString> expected;
        for (const char* text : c.Texts)
            expected.push_back(QString::fromUtf8(text));
        EXPECT_EQ(sms, expected);
        desk.reset();
        Clock::SetNowForTesting(nullptr);
    }
}

// 2026-12-14 is a Monday.
TEST(HideSpanTest, SpansByTheClockAndTheWeekday) {
    const struct {
        const char* From;
        const char* To;
        const char* Days;
        const char* Now;
        const char* Start;  // empty: outside every span
    } cases[] = {
        {"09:00", "17:30", "12345", "2026-12-14 08:59", ""},
        {"09:00", "17:30", "12345", "2026-12-14 09:00", "2026-12-14 09:00"},
        {"09:00", "17:30", "12345", "2026-12-14 17:29", "2026-12-14 09:00"},
        {"09:00", "17:30", "12345", "2026-12-14 17:30", ""},
        {"09:00", "17:30", "12345", "2026-12-19 10:00", ""},  // Saturday
        {"9:00", "17:30", "6", "2026-12-19 10:00", "2026-12-19 09:00"},
        // An end before the start spans midnight; the span is the day's it begins on.
        {"22:00", "06:00", "5", "2026-12-18 23:00", "2026-12-18 22:00"},
        {"22:00", "06:00", "5", "2026-12-19 05:59", "2026-12-18 22:00"},
        {"22:00", "06:00", "5", "2026-12-19 06:00", ""},
        {"22:00", "06:00", "5", "2026-12-18 05:00", ""},  // Thursday's span is not set
        {"22:00", "06:00", "", "2026-12-18 23:00", ""},
    };
    const auto at = [](const char* text) {
        return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.From << "-" << c.To << " " << c.Days << " " << c.Now);
        const auto span = MakeHideSpan(QString::fromLatin1(c.From), QString::fromLatin1(c.To),
                                       QString::fromLatin1(c.Days));
        ASSERT_TRUE(span.has_value());
        const std::optional<QDateTime> start = HideSpanStart(*span, at(c.Now));
        if (*c.Start == '\0')
            EXPECT_FALSE(start.has_value());
        else
            EXPECT_EQ(start, at(c.Start));
    }
    for (const auto& [from, to] : {std::pair{"", "17:00"}, std::pair{"25:00", "17:00"},
                                   std::pair{"09:00", "09:00"}, std::pair{"nine", "17:00"}})
        EXPECT_FALSE(MakeHideSpan(QString::fromLatin1(from), QString::fromLatin1(to),
                                  QStringLiteral("12345")))
            << from << "-" << to;
}

TEST_F(AlertDeskTest, TheClocksHideHoldsAlertsUntilTheWindowIsShownByHand) {
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(8, 59));
    Clock::SetNowForTesting([&now] { return now; });
    int hides = 0;
    bool hidden = false;
    THideByClock clock([&] {
        ++hides;
        hidden = true;
    });
    clock.SetSpan(
        MakeHideSpan(QStringLiteral("09:00"), QStringLiteral("17:30"), QStringLiteral("12345")));
    desk_.reset();
    TAlertDeskHooks hooks;
    hooks.TrayFlashing = [this] { return flashing_; };
    hooks.SetTrayFlashing = [this](bool on) { flashing_ = on; };
    hooks.HoldAll = [&] { return clock.InActedSpan() && hidden; };
    desk_ = std::make_unique<TAlertDesk>(std::move(hooks));
    desk_->SetDelivery(0, 200);

    clock.Check();
    EXPECT_EQ(hides, 0);
    now = now.addSecs(60);  // 09:00, the span begins
    clock.Check();
    EXPECT_EQ(hides, 1);
    Refresh(9800, 10200);
    ASSERT_NE(Window(), nullptr);
    EXPECT_FALSE(Window()->isVisible()) << "held back while hidden by the clock";
    EXPECT_TRUE(flashing_);
    EXPECT_TRUE(desk_->ReleaseHeld());
    desk_->CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    hidden = false;  // the user shows it by hand
    now = now.addSecs(3600);
    clock.Check();
    EXPECT_EQ(hides, 1) << "not hidden again within the same span";
    Refresh(10200, 9900);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(Window()->isVisible()) << "shown, the window lets alerts through";

    now = QDateTime(QDate(2026, 12, 15), QTime(9, 0, 5));  // the next span
    clock.Check();
    EXPECT_EQ(hides, 2);
    EXPECT_FALSE(clock.TakeDue());
    Clock::SetNowForTesting(nullptr);
}

TEST(AlertListTest, EditsAreCheckedStoredAndTestedAtTheNextRefresh) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("tickwell.db"));
    const auto stored = [&db](const char* key) {
        TSQLiteIniFile ini(db);
        ini.SetOptionName(QStringLiteral("Stocks"));
        return ini.ReadString(QStringLiteral("600000"), QString::fromLatin1(key),
                              QStringLiteral("<none>"));
    };
    TRecordLists lists;
    ASSERT_TRUE(lists.AddStock("600000", "浦发银行"));
    ASSERT_TRUE(lists.AddStock("000001", "平安银行"));
    TMainInfo& record = *lists.Stock(0);
    record.Alert1Milli = 10600;
    std::vector<QString> sms;
    TAlertDeskHooks hooks;
    hooks.SendSms = [&sms](const QString& text) { sms.push_back(text); };
    TAlertDesk desk(std::move(hooks));
    desk.SetDelivery(2, 200);
    std::vector<QString> shown;
    const TMessagePresenter recorder = [&shown](const QString& text, const QString&,
                                                QMessageBox::Icon) { shown.push_back(text); };

    {
        TFormAlertList list(db, lists, desk, recorder);
        QTableWidget& levels = *list.Levels();
        ASSERT_EQ(levels.rowCount(), 1) << "only securities with a level";
        EXPECT_EQ(levels.item(0, TFormAlertList::kCode)->text(), QStringLiteral("600000"));
        EXPECT_EQ(levels.item(0, TFormAlertList::kAlert1)->text(), QStringLiteral("10.6"));

        levels.item(0, TFormAlertList::kUpPct)->setText(QStringLiteral("101"));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("“涨幅警戒(%)”应为")))
            << shown[0].toStdString();
        EXPECT_EQ(levels.item(0, TFormAlertList::kUpPct)->text(), QStringLiteral("0"));
        EXPECT_EQ(stored("AlertUpPct"), QStringLiteral("<none>"));
        EXPECT_EQ(record.AlertUpPct, 0);

        levels.item(0, TFormAlertList::kAlert1)->setText(QStringLiteral("10.8"));
        levels.item(0, TFormAlertList::kDownPct)->setText(QStringLiteral("3.5"));
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_EQ(stored("Alert"), QStringLiteral("10.8"));
        EXPECT_EQ(stored("AlertDownPct"), QStringLiteral("3.5"));
        EXPECT_EQ(record.Alert1Milli, 10800);
        EXPECT_EQ(record.AlertDownPct, 350);
    }

    // The next refresh tests the new level.
    TQuoteData q;
    q.Name = "浦发银行";
    q.PrevClose = "10.700";
    q.LastPriceMilli = 10700;
    q.PriceMilli = 10850;
    desk.Test(record, q);
    EXPECT_EQ(sms, std::vector<QString>{QStringLiteral("浦发银行已经高于警戒价位:10.8")});

    TFormAlertList again(db, lists, desk, recorder);
    EXPECT_TRUE(again.Levels()
                    ->item(0, TFormAlertList::kFiredAt)
                    ->text()
                    .startsWith(QStringLiteral("警戒价位1 ")));
    ASSERT_EQ(again.History()->rowCount(), 1);
    EXPECT_EQ(again.History()->item(0, 2)->text(), sms[0]);
    EXPECT_EQ(again.History()->item(0, 3)->text(), QStringLiteral("短信"));
    again.ClearFired();
    EXPECT_EQ(stored("Alert"), QStringLiteral("0"));
    EXPECT_EQ(record.Alert1Milli, 0);
    EXPECT_EQ(stored("AlertDownPct"), QStringLiteral("3.5")) << "it did not fire";
    ASSERT_EQ(again.Levels()->rowCount(), 1);
    EXPECT_EQ(again.Levels()->item(0, TFormAlertList::kAlert1)->text(), QStringLiteral("0"));

    // The quick alert opens on a security that has no level yet.
    TFormAlertList quick(db, lists, desk, recorder, QStringLiteral("000001"));
    EXPECT_EQ(quick.Levels()->rowCount(), 2);
    EXPECT_EQ(quick.Levels()->currentRow(), quick.RowOf(QStringLiteral("000001")));
    EXPECT_EQ(quick.Levels()->currentColumn(), TFormAlertList::kAlert1);
    lists.Clear();
}

TEST(AlertHistoryTest, TheDaysAlertsOutliveARestartAndOlderDaysGo) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("tickwell.db"));
    {
        TSQLiteIniFile ini(db);
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.WriteString(QStringLiteral("AlertLog"),
                        QStringLiteral("2026-12-15 14:00:00.000 600000"),
                        QStringLiteral("短信\t昨天的"));
    }
    QDateTime now(QDate(2026, 12, 16), QTime(10, 0));
    Clock::SetNowForTesting([&now] { return now; });
    const auto start = [&db] {
        TAlertDeskHooks hooks;
        hooks.SendSms = [](const QString&) {};
        hooks.SettingsPath = db;
        auto desk = std::make_unique<TAlertDesk>(std::move(hooks));
        desk->SetDelivery(2, 200);
        return desk;
    };
    auto desk = start();
    desk->Deliver(QStringLiteral("600000"), QStringLiteral("浦发银行已经高于警戒价位:10"));
    now = now.addSecs(90);
    desk->Deliver(QStringLiteral("000001"), QStringLiteral("平安银行涨幅已达 5.02%"));
    ASSERT_EQ(desk->History().size(), 2u) << "yesterday's entry is not today's";

    desk = start();
    const std::vector<TAlertEvent>& history = desk->History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].When, QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    EXPECT_EQ(history[0].Code, QStringLiteral("600000"));
    EXPECT_EQ(history[0].Text, QStringLiteral("浦发银行已经高于警戒价位:10"));
    EXPECT_EQ(history[0].Delivery, QStringLiteral("短信"));
    EXPECT_EQ(history[1].Code, QStringLiteral("000001"));
    {
        TSQLiteIniFile ini(db);
        ini.SetOptionName(QStringLiteral("Stocks"));
        QStringList keys;
        ini.ReadSection(QStringLiteral("AlertLog"), keys);
        EXPECT_EQ(keys.size(), 2) << "the older day's entry was removed";
    }
    Clock::SetNowForTesting(nullptr);
}

TEST(TrayHint, NamesTheQuoteServiceUnlessThereIsNoHint) {
    EXPECT_EQ(TrayHintWithSource(QStringLiteral("Tickwell"), QStringLiteral("腾讯")),
              QStringLiteral("Tickwell\n行情来源：腾讯"));
    // A window hidden behind an empty hint stays without one.
    EXPECT_EQ(TrayHintWithSource(QString(), QStringLiteral("腾讯"), true), QString());
    EXPECT_EQ(TrayHintWithSource(QStringLiteral("Tickwell"), QStringLiteral("新浪"), true),
              QStringLiteral("Tickwell\n行情来源：新浪\n行情全部延迟"));
}

// The main window on the offscreen platform, in a temporary program folder
// with its own settings store.

#include "../quote/processuntil.h"
#include "detail/formhint.h"
#include "intraday/fixhqthread.h"
#include "intraday/realtimedata.h"
#include "mainwin/alertdesk.h"
#include "mainwin/formalert.h"
#include "mainwin/gridcolumns.h"
#include "mainwin/mainform.h"
#include "mainwin/menus.h"
#include "mainwin/placement.h"
#include "mainwin/quotegrid.h"
#include "mainwin/quoterows.h"
#include "quote/clock.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "quote/refreshcycle.h"
#include "services/servicehub.h"
#include "store/firstrun.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"
#include "tests/support/afterclose.h"
#include "tools/market/catalogue.h"
#include "tools/market/marketclock.h"
#include "tools/market/simmarket.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Shown {
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon;
};

// Counts the emissions of one signal.
struct SignalCount {
    template <typename Sender, typename Signal>
    SignalCount(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, &context, [this] { ++count; });
    }
    QObject context;
    int count = 0;
};

class MainFormTest : public ::testing::Test {
public:  // the layout cases set the store up through it
    void SetUp() override {
        tmp_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(tmp_->isValid());
        paths_ = ResolveSettingsPaths(Exe(), Fallback());
        ASSERT_TRUE(paths_.BesideExecutable);
        PrepareFolders(paths_);
        PrepareSettingsStore(paths_);
        // A closed loopback port: nothing reaches a real service.
        Write("Option", "Hosts", "Quote", "http://127.0.0.1:1");
    }
    void TearDown() override { forms_.clear(); }

    QString Exe() const { return tmp_->filePath(QStringLiteral("tickwell")); }
    // Never the user's own data folder, whatever happens to the program's.
    QString Fallback() const { return tmp_->filePath(QStringLiteral("user")); }
    // A simulated market whose clock stands still in the middle of the morning.
    static TMarketOptions MorningMarket() {
        TMarketOptions options;
        options.startSecond = TMarketClock::ParseTimeOfDay("10:30:00");
        options.pinned = true;
        return options;
    }

    void Write(const char* table, const char* section, const char* key, const QString& value) {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(table));
        ini.WriteString(QString::fromUtf8(section), QString::fromUtf8(key), value);
    }
    void Write(const char* table, const char* section, const char* key, const char* value) {
        Write(table, section, key, QString::fromUtf8(value));
    }
    QStringList Keys(const char* table, const char* section) {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(table));
        QStringList keys;
        ini.ReadSection(QString::fromUtf8(section), keys);
        return keys;
    }
    QString Read(const char* table, const char* section, const char* key) {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(table));
        return ini.ReadString(QString::fromUtf8(section), QString::fromUtf8(key), QString());
    }
    // The watched list in this order.
    void SetOrder(const std::vector<const char*>& codes) {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.EraseSection(QStringLiteral("Stocks"));
        for (size_t i = 0; i < codes.size(); ++i)
            ini.WriteString(QStringLiteral("Stocks"),
                            QString::fromLatin1(codes[i]) +
                                QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')),
                            QString());
    }
    void AddScrollIndices() {
        Write("Stocks", "ZSScroll", "sh000016", "上证50");
        Write("Stocks", "ZSScroll", "sh000300", "沪深300");
        Write("Stocks", "ZSScroll", "sz399006", "创业板指");
    }

    TMainForm& Open(bool startWork = false) {
        TMainFormOptions options;
        options.ExecutablePath = Exe();
        options.UserDataFolder = Fallback();
        options.LockFolder = tmp_->path();
        options.StartWork = startWork;
        // The offscreen platform's screen (800 x 600) is narrower than the grid.
        options.ScreenSize = QSize(1600, 900);
        // Hiding needs a way back; the offscreen platform has no tray.
        options.TrayAvailable = [] { return true; };
        options.AutostartFolder = tmp_->filePath(QStringLiteral("autostart"));
        options.ShowMessage = [this](const QString& text, const QString& caption,
                                     QMessageBox::Icon icon) {
            shown_.push_back({text, caption, icon});
        };
        forms_.push_back(std::make_unique<TMainForm>(std::move(options)));
        return *forms_.back();
    }

    std::unique_ptr<QTemporaryDir> tmp_;
    TSettingsPaths paths_;
    std::vector<Shown> shown_;
    std::vector<std::unique_ptr<TMainForm>> forms_;
};

std::vector<std::string> Column(const TQuoteGrid& grid, int column, int first, int last) {
    std::vector<std::string> texts;
    for (int r = first; r <= last; ++r)
        texts.push_back(grid.CellText(r, column));
    return texts;
}

std::vector<std::string> Row(const TQuoteGrid& grid, int row) {
    std::vector<std::string> texts;
    for (int c = 0; c < kGridColumnCount; ++c)
        texts.push_back(grid.CellText(row, c));
    return texts;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TMainInfo& StockRecord(TMainForm& form, const char* code) {
    const int pos = form.Records().FindStockByCode(code);
    EXPECT_GE(pos, 0) << code;
    return *form.Records().Stock(pos);
}

TMainInfo& IndexRecord(TMainForm& form, const char* code) {
    const int pos = form.Records().FindIndexByCode(code);
    EXPECT_GE(pos, 0) << code;
    return *form.Records().IndexRecord(pos);
}

}  // namespace

TEST(MainFormFirstRun, EmptyFolderGetsFoldersStoreAndTheFirstRunRows) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TMainFormOptions options;
    options.ExecutablePath = tmp.filePath(QStringLiteral("tickwell"));
    options.UserDataFolder = tmp.filePath(QStringLiteral("user"));
    options.LockFolder = tmp.path();
    options.StartWork = false;
    TMainForm form(std::move(options));

    EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("tickwell.db"))));
    EXPECT_TRUE(QDir(tmp.filePath(QStringLiteral("Data"))).exists());
    EXPECT_TRUE(QDir(tmp.filePath(QStringLiteral("Temp"))).exists());
    EXPECT_EQ(form.Rows().StockCount(), 4);
    EXPECT_EQ(form.Rows().FixedIndexCount(), 2);
    const TQuoteGrid& grid = form.Grid();
    ASSERT_EQ(grid.RowCount(), 8);
    EXPECT_EQ(Column(grid, 0, 1, 6), (std::vector<std::string>{"000001", "000002", "600000",
                                                               "300001", "000001", "399001"}));
    EXPECT_EQ(Column(grid, 1, 1, 6), (std::vector<std::string>{"深发展Ａ", "万  科Ａ", "浦发银行",
                                                               "特锐德", "上证指数", "深证成指"}));
    EXPECT_EQ(grid.CellText(0, 0), "代码");
    EXPECT_EQ(grid.CellText(0, 19), "收益");
    // Before any refresh the rows show the snapshot defaults.
    EXPECT_EQ(grid.CellText(1, 2), "-");
    EXPECT_EQ(grid.CellText(1, 19), "0");
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Placement().Hidden());
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_DOUBLE_EQ(form.windowOpacity(), 200 / 255.0);
}

TEST_F(MainFormTest, WindowSizeFollowsColumnsAndRows) {
    struct Case {
        const char* what;
        std::function<void(MainFormTest&)> setUp;
        QSize client;
    };
    const Case cases[] = {
        // 20 columns (1021 px) + 21 lines; 7 rows of 15 + 8 lines.
        {"defaults", [](MainFormTest&) {}, QSize(1042, 113)},
        {"five columns, no title, no rolling line",
         [](MainFormTest& t) {
             t.Write("Option", "Interface", "Fields", ",0,1,2,3,4,");
             t.Write("Option", "Interface", "ShowTitle", "0");
             t.Write("Option", "Interface", "ShowDP", "0");
             t.AddScrollIndices();
         },
         QSize(46 + 56 + 56 + 50 + 50 + 6, 6 * 15 + 7)},
        {"a separator of 3 pixels",
         [](MainFormTest& t) {
             t.SetOrder({"000001", "------", "000002", "600000", "300001"});
         },
         QSize(1042, 113 + 4)},
        {"a separator of 0 pixels keeps its line",
         [](MainFormTest& t) {
             t.Write("Option", "Interface", "DivideHeight", "0");
             t.SetOrder({"000001", "------", "000002", "600000", "300001"});
         },
         QSize(1042, 113 + 1)},
        {"rolling indices show the last row",
         [](MainFormTest& t) {
             t.Write("Option", "Interface", "Fields", ",0,1,2,3,");
             t.AddScrollIndices();
         },
         QSize(46 + 56 + 56 + 50 + 5, 113 + 16)},
        {"the same columns in any order and width setting text",
         [](MainFormTest& t) { t.Write("Option", "Interface", "Fields", ",19,,3,x,0,190,"); },
         QSize(56 + 50 + 46 + 4, 113)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.setUp(*this);
        TMainForm& form = Open();
        EXPECT_EQ(form.size(), c.client);
        EXPECT_EQ(form.Grid().ContentSize(), c.client);
    }
}

TEST_F(MainFormTest, HiddenColumnsAndRowsHaveNoWidthOrHeight) {
    Write("Option", "Interface", "Fields", ",0,1,2,3,4,");
    Write("Option", "Interface", "ShowTitle", "0");
    SetOrder({"000001", "------", "000002"});
    TMainForm& form = Open();
    const TQuoteGrid& grid = form.Grid();
    EXPECT_EQ(grid.ColumnWidth(4), 50);
    EXPECT_EQ(grid.ColumnWidth(5), -1);
    EXPECT_EQ(grid.ColumnWidth(19), -1);
    EXPECT_EQ(grid.RowHeight(0), -1);
    EXPECT_EQ(grid.RowHeight(1), 15);
    EXPECT_EQ(grid.RowHeight(2), 3);
    EXPECT_EQ(grid.RowKind(2), TQuoteGrid::TRowKind::Separator);
    EXPECT_EQ(grid.RowHeight(grid.IndexLineRow()), -1);  // no rolling indices
}

TEST_F(MainFormTest, ApplyQuotesFillsEveryColumnFromTheRecords) {
    Write("Stocks", "ZSFix", "sh000010", "上证180金融");
    TMainForm& form = Open();
    TMainInfo& stock = StockRecord(form, "600000");
    stock.Count = 1000;
    stock.CostMilli = 10000;
    stock.Update([](TQuoteData& q) {
        q.Name = "浦发银行";
        q.Price = "10.500";
        q.PriceMilli = 10500;
        q.Change = "0.300";
        q.ChangePct = "2.94%";
        q.VolumeText = "298,919";
        q.AmountText = "31,644";
        q.BidPrice = "10.490";
        q.AskPrice = "10.500";
        q.BidVol = "401";
        q.AskVol = "434";
        q.OrderRatio = "-26.02%";
        q.TurnoverRate = "0.21%";
        q.PrevClose = "10.200";
        q.Open = "10.250";
        q.High = "10.600";
        q.Low = "10.150";
    });
    TMainInfo& index = IndexRecord(form, "sh000010");
    index.Update([](TQuoteData& q) {
        q.Name = "上证180金融";
        q.Price = "3561.753";
        q.Change = "45.970";
        q.ChangePct = "1.31%";
        q.VolumeText = "17,607,388";
        q.AmountText = "27,844,924";
        q.BidPrice = "600";  // an index's counts never reach the grid
        q.PrevClose = "3515.783";
        q.Open = "3557.389";
        q.High = "3571.314";
        q.Low = "3557.389";
    });

    SignalCount applied(&form, &TMainForm::QuotesApplied);
    form.ApplyQuotes();
    EXPECT_EQ(applied.count, 1);

    const TQuoteGrid& grid = form.Grid();
    const int row = 3;  // 000001, 000002, 600000
    // Sell fees of 1000 shares at 10.50 with the first-run fees: stamp tax
    // 5.25, commission 5 (the minimum), transfer fee 0.105;
    // 10500 - 10000 - 10.355 = 489.645.
    EXPECT_EQ(Row(grid, row),
              (std::vector<std::string>{"600000",  "浦发银行", "10.500", "0.300",  "2.94%",
                                        "298,919", "31,644",   "10.490", "10.500", "401",
                                        "434",     "-26.02%",  "0.21%",  "10.200", "10.250",
                                        "10.600",  "10.150",   "11.22",  "9.18",   "490"}));
    EXPECT_EQ(stock.GainMilli, 489645);
    EXPECT_EQ(stock.GainPctText, "4.90%");
    EXPECT_EQ(stock.GainPctMilli, 4896);
    EXPECT_EQ(stock.TodayGainText, "300.00");
    EXPECT_EQ(form.Rows().Totals().TotalGain, "490");

    // Rows without a holding show "-" as their gain.
    EXPECT_EQ(grid.CellText(1, 19), "-");
    EXPECT_EQ(StockRecord(form, "000001").TodayGainText, "-");

    // The new fixed index (second in key order) without prefix and with
    // its name cut; the portfolio's gain in the last column; limits left
    // as they were.
    const int indexRow = form.Rows().StockCount() + 2;
    EXPECT_EQ(Row(grid, indexRow),
              (std::vector<std::string>{
                  "000010",   "上证180",  "3561.753", "45.970", "1.31%", "17,607,388", "27,844,924",
                  "-",        "-",        "-",        "-",      "-",     "-",          "3515.783",
                  "3557.389", "3571.314", "3557.389", "-",      "-",     "490"}));
}

TEST_F(MainFormTest, LargeDayChangeIsShownWhole) {
    TMainForm& form = Open();
    TMainInfo& stock = StockRecord(form, "000001");
    stock.Count = 3000000;
    stock.CostMilli = 9000;
    stock.Update([](TQuoteData& q) {
        q.Price = "11.000";
        q.PriceMilli = 11000;
        q.PrevClose = "10.000";
    });
    form.ApplyQuotes();
    // 3,000,000 yuan: more than a 32-bit count of cents would hold.
    EXPECT_EQ(stock.TodayGainText, "3000000.00");
    EXPECT_GT(stock.GainMilli, int64_t(5'900'000'000));
}

TEST_F(MainFormTest, CellColoursFollowTheChange) {
    // After every session: in one, rows never received are drawn stale.
    const AfterTheClose pinned;
    // Distinct colours, so a mixed-up rule shows.
    Write("Option", "ColorSet", "TitleFont", "1193046");  // 0x123456
    Write("Option", "ColorSet", "Zhang", "255");
    Write("Option", "ColorSet", "Die", "32768");
    Write("Option", "ColorSet", "Ping", "8388608");  // navy
    SetOrder({"000001", "000002", "600000", "300001", "------", "000858"});
    TMainForm& form = Open();
    const struct {
        const char* code;
        const char* change;
        const char* high;
    } quotes[] = {
        {"000001", "-", "10.000"},      {"000002", "停牌", "10.000"}, {"600000", "0.000", "10.000"},
        {"300001", "-0.100", "10.100"}, {"000858", "0.100", "9.900"},
    };
    for (const auto& q : quotes) {
        StockRecord(form, q.code).Update([&](TQuoteData& d) {
            d.Change = q.change;
            d.PrevClose = "10.000";
            d.High = q.high;
            d.Price = "10.000";
        });
    }
    form.ApplyQuotes();

    const TQuoteGrid& grid = form.Grid();
    const QColor title = QColor(0x56, 0x34, 0x12);
    const QColor rise(255, 0, 0), fall(0, 128, 0), same(0, 0, 128);
    const struct {
        int row;
        QColor price;  // column 2, like 0 to 12
        QColor high;   // column 15
    } expected[] = {
        {1, title, same},  // no trade yet
        {2, title, same},  // suspended
        {3, same, same},   // unchanged
        {4, fall, rise},   // falling, high above the previous close
        {6, rise, fall},   // rising, high below it (row 5 is the separator)
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.row);
        EXPECT_EQ(grid.CellStyle(e.row, 0).Text, e.price);
        EXPECT_EQ(grid.CellStyle(e.row, 2).Text, e.price);
        EXPECT_EQ(grid.CellStyle(e.row, 12).Text, e.price);
        EXPECT_EQ(grid.CellStyle(e.row, 13).Text, same);
        EXPECT_EQ(grid.CellStyle(e.row, 15).Text, e.high);
        EXPECT_EQ(grid.CellStyle(e.row, 17).Text, rise);
        EXPECT_EQ(grid.CellStyle(e.row, 18).Text, fall);
        EXPECT_EQ(grid.CellStyle(e.row, 19).Text, fall);  // "-": no holding
    }
    EXPECT_FALSE(grid.CellStyle(5, 1).HasText);
    EXPECT_EQ(grid.CellStyle(0, 3).Text, title);
    EXPECT_EQ(grid.CellStyle(0, 3).Background, QColor(221, 221, 221));
    EXPECT_EQ(grid.CellStyle(7, 3).Background, QColor(255, 251, 240));
}

TEST_F(MainFormTest, RollingLineCyclesInListOrderAndHoldsUnderThePointer) {
    AddScrollIndices();
    TMainForm& form = Open();
    ASSERT_EQ(form.Rows().ScrollIndexCount(), 3);
    const TQuoteGrid& grid = form.Grid();
    const int line = grid.IndexLineRow();
    EXPECT_EQ(grid.RowHeight(line), 15);
    IndexRecord(form, "sh000300").Update([](TQuoteData& q) {
        q.Price = "3981.012";
        q.BidPrice = "120";
    });

    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        form.TimerDPTimer();
        shown.push_back(grid.CellText(line, 0));
    }
    // Section keys come in key order: sh000016, sh000300, sz399006.
    EXPECT_EQ(shown, (std::vector<std::string>{"000016", "000300", "399006", "000016"}));

    form.TimerDPTimer();  // sh000300
    EXPECT_EQ(grid.CellText(line, 2), "3981.012");
    EXPECT_EQ(grid.CellText(line, 7), "-");
    EXPECT_EQ(grid.CellText(line, 17), "");
    EXPECT_EQ(grid.CellText(line, 18), "");

    form.Rows().SetPointerOnIndexLine(true);
    form.TimerDPTimer();
    form.TimerDPTimer();
    EXPECT_EQ(grid.CellText(line, 0), "000300");
    form.Rows().SetPointerOnIndexLine(false);
    form.TimerDPTimer();
    EXPECT_EQ(grid.CellText(line, 0), "399006");
}

TEST_F(MainFormTest, PointerOverTheRollingLineHoldsIt) {
    AddScrollIndices();
    TMainForm& form = Open();
    form.TimerDPTimer();
    TQuoteGrid& grid = form.Grid();
    const QRect line = grid.CellRect(grid.IndexLineRow(), 3);
    QMouseEvent over(QEvent::MouseMove, QPointF(line.center()), QPointF(line.center()),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&grid, &over);
    EXPECT_TRUE(form.Rows().PointerOnIndexLine());
    form.TimerDPTimer();
    EXPECT_EQ(grid.CellText(grid.IndexLineRow(), 0), "000016");

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&grid, &leave);
    EXPECT_FALSE(form.Rows().PointerOnIndexLine());
    form.TimerDPTimer();
    EXPECT_EQ(grid.CellText(grid.IndexLineRow(), 0), "000300");
}

TEST_F(MainFormTest, WithoutRollingIndicesTheLineStaysHiddenAndStill) {
    TMainForm& form = Open();
    form.TimerDPTimer();
    form.TimerDPTimer();
    EXPECT_EQ(form.Rows().IndexLinePos(), -1);
    EXPECT_EQ(form.Grid().CellText(form.Grid().IndexLineRow(), 0), "");
    EXPECT_EQ(form.Grid().RowHeight(form.Grid().IndexLineRow()), -1);
}

TEST_F(MainFormTest, GridFontFollowsTheSetting) {
    Write("Option", "Interface", "FontName", "宋体");
    TMainForm& song = Open();
    EXPECT_EQ(song.Grid().Font().pixelSize(), 12);
    EXPECT_EQ(song.Grid().Font(), TQuoteGrid::GridFont(QStringLiteral("宋体")));

    Write("Option", "Interface", "FontName", "Tahoma");
    song.LoadSettings();
    EXPECT_EQ(song.Grid().Font().pixelSize(), 11);
    EXPECT_EQ(song.Grid().Font(), TQuoteGrid::GridFont(QStringLiteral("Tahoma")));
}

TEST_F(MainFormTest, RowsChangedGrowsAndShrinksTheGrid) {
    TMainForm& form = Open();
    const QSize before = form.size();
    ASSERT_TRUE(form.Records().AddStock("000858", "五粮液"));
    form.PostRowsChanged(+1);
    EXPECT_EQ(form.Rows().StockCount(), 4);  // posted: nothing happens yet
    ASSERT_TRUE(ProcessUntil([&] { return form.Rows().StockCount() == 5; }));
    EXPECT_EQ(form.size(), QSize(before.width(), before.height() + 16));
    EXPECT_EQ(form.Grid().CellText(5, 0), "000858");
    EXPECT_EQ(form.Grid().CellText(5, 1), "五粮液");
    EXPECT_EQ(form.Grid().CellText(6, 0), "000001");  // the first index moved down

    {
        std::lock_guard<std::recursive_mutex> lock(form.Records().ListLock());
        form.Records().TakeStock(0);
    }
    form.PostRowsChanged(-1);
    ASSERT_TRUE(ProcessUntil([&] { return form.Rows().StockCount() == 4; }));
    EXPECT_EQ(form.size(), before);
    // Every row shows its own record again, not its old neighbour's.
    EXPECT_EQ(Column(form.Grid(), 0, 1, 4),
              (std::vector<std::string>{"000002", "600000", "300001", "000858"}));
}

TEST_F(MainFormTest, RowsChangedFillsTheIndexRowsAsARefreshDoes) {
    Write("Stocks", "ZSFix", "sh000010", "上证180金融");
    TMainForm& form = Open();
    TMainInfo& stock = StockRecord(form, "600000");
    stock.Count = 1000;
    stock.CostMilli = 10000;
    stock.Update([](TQuoteData& q) {
        q.Price = "10.500";
        q.PriceMilli = 10500;
        q.PrevClose = "10.200";
    });
    IndexRecord(form, "sh000010").Update([](TQuoteData& q) { q.Name = "上证180金融"; });
    form.ApplyQuotes();
    const TQuoteGrid& grid = form.Grid();
    const int indexRow = form.Rows().StockCount() + 2;
    const std::vector<std::string> refreshed = Row(grid, indexRow);
    ASSERT_EQ(refreshed[1], "上证180");  // cut to 8 GBK bytes
    ASSERT_EQ(refreshed[19], "490");     // the portfolio's gain

    // Until the next refresh, or for good while refreshing is stopped.
    ASSERT_TRUE(form.Records().AddStock("000858", "五粮液"));
    form.RowsChanged(+1);
    EXPECT_EQ(Row(grid, indexRow + 1), refreshed);
    {
        std::lock_guard<std::recursive_mutex> lock(form.Records().ListLock());
        form.Records().TakeStock(0);
    }
    form.RowsChanged(-1);
    EXPECT_EQ(Row(grid, indexRow), refreshed);
}

TEST_F(MainFormTest, SecondInstanceEndsQuietlyWhenOnlyOneIsAllowed) {
    Write("Option", "Other", "AllowMulti", "0");
    TMainForm& first = Open();
    EXPECT_FALSE(first.EndAfterCreation());
    EXPECT_TRUE(first.isVisible());

    TMainForm& second = Open(true);
    EXPECT_TRUE(second.EndAfterCreation());
    EXPECT_FALSE(second.isVisible());
    EXPECT_FALSE(second.Timer().isActive());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].Text, QStringLiteral("您已经运行了Tickwell，点“确定”按钮退出！"));
    EXPECT_EQ(shown_[0].Caption, QStringLiteral("Tickwell"));
    EXPECT_EQ(shown_[0].Icon, QMessageBox::Critical);

    // The second copy leaves the store alone when it goes.
    Write("Option", "Position", "Left", "77");
    forms_.pop_back();
    EXPECT_EQ(Read("Option", "Position", "Left"), QStringLiteral("77"));
    EXPECT_TRUE(first.isVisible());
}

TEST_F(MainFormTest, RefusedSecondCopyWritesNothing) {
    Write("Option", "Other", "AllowMulti", "0");
    TMainForm& first = Open();
    TRealTimeData& series = *StockRecord(first, "600000").Series;
    const QDate today = QDate::currentDate();
    series.AddPoint(10'000, 100, 600, today);
    series.Save();

    TMainForm& second = Open();
    ASSERT_TRUE(second.EndAfterCreation());
    // Meanwhile the running copy saves a fuller day.
    series.AddPoint(10'010, 300, 601, today);
    series.Save();
    const QString file = series.FilePath();
    const QByteArray fuller = FileBytes(file);
    const QByteArray store = FileBytes(paths_.SettingsPath);

    forms_.pop_back();  // the refused copy ends
    EXPECT_TRUE(FileBytes(file) == fuller) << "series overwritten";
    EXPECT_TRUE(FileBytes(paths_.SettingsPath) == store) << "store changed";
    EXPECT_EQ(QDir(paths_.DataDir).entryList(QDir::Files),
              QStringList{QStringLiteral("gg600000.dat")});
}

TEST_F(MainFormTest, ManyInstancesWhenAllowed) {
    TMainForm& first = Open();
    TMainForm& second = Open();
    EXPECT_FALSE(first.EndAfterCreation());
    EXPECT_FALSE(second.EndAfterCreation());
    EXPECT_TRUE(shown_.empty());
}

TEST_F(MainFormTest, MiniStartKeepsTheWindowHiddenUntilTheTrayShowsIt) {
    Write("Option", "Other", "MiniStart", "1");
    TMainForm& form = Open();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Placement().Hidden());
    form.TrayIconClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Placement().Hidden());
    form.TrayIconClick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Placement().Hidden());
}

TEST_F(MainFormTest, PrivacyComesFromTheMenusAndStaysAcrossARestart) {
    Write("Option", "Other", "Privacy", "1");
    {
        TMainForm& form = Open();
        EXPECT_TRUE(form.Rows().Privacy());
        EXPECT_EQ(form.Grid().CellText(1, kGainColumn), "***");
        QAction* item = form.Menus().Item("ItemPrivacy");
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isChecked());
        EXPECT_TRUE(form.Menus().GridMenu()->actions().contains(item));
        EXPECT_TRUE(form.Menus().TrayMenu()->actions().contains(item));
        item->trigger();
        EXPECT_FALSE(form.Rows().Privacy());
        EXPECT_NE(form.Grid().CellText(1, kGainColumn), "***");
        EXPECT_EQ(Read("Option", "Other", "Privacy"), QStringLiteral("0"));
        item->trigger();
        EXPECT_EQ(Read("Option", "Other", "Privacy"), QStringLiteral("1"));
        forms_.clear();
    }
    TMainForm& again = Open();
    EXPECT_TRUE(again.Rows().Privacy());
    EXPECT_EQ(again.Grid().CellText(1, kGainColumn), "***");
}

TEST_F(MainFormTest, InsideTheHideSpanTheWindowStartsHiddenAndHoldsAlerts) {
    Clock::SetNowForTesting([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); });
    Write("Option", "Other", "HideFrom", "09:00");
    Write("Option", "Other", "HideTo", "17:30");
    TMainForm& form = Open();
    EXPECT_TRUE(form.Placement().Hidden());
    EXPECT_FALSE(form.isVisible());

    const QString code = QStringLiteral("600000");
    form.Alerts().Deliver(code, QStringLiteral("浦发银行已经高于警戒价位:10"));
    TFormAlert* held = form.Alerts().Windows().Find(code);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->isVisible()) << "held back to the tray icon";
    form.TrayIconClick();  // the held-back window first
    EXPECT_TRUE(held->isVisible());
    form.TrayIconClick();  // then the window itself, by hand
    EXPECT_FALSE(form.Placement().Hidden());
    form.Alerts().CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    form.Alerts().Deliver(code, QStringLiteral("浦发银行已经低于警戒价位:10"));
    ASSERT_NE(form.Alerts().Windows().Find(code), nullptr);
    EXPECT_TRUE(form.Alerts().Windows().Find(code)->isVisible()) << "shown by hand: alerts pass";
    form.Alerts().CloseAll();
    Clock::SetNowForTesting(nullptr);
}

TEST_F(MainFormTest, StoredPositionIsUsedAndDockEdgesFollow) {
    Write("Option", "Position", "Left", "0");
    Write("Option", "Position", "Top", "40");
    TMainForm& form = Open();
    EXPECT_EQ(form.pos(), QPoint(0, 40));
    EXPECT_TRUE(form.Placement().DockEdges().Left);
    EXPECT_FALSE(form.Placement().DockEdges().Top);
}

TEST_F(MainFormTest, ClosingStopsTheWorkerThenSavesAndFreesTheRecords) {
    TSimMarket market(MorningMarket());
    ASSERT_TRUE(market.Start());
    TFaultSwitches stall;
    stall.stall = true;
    market.SetFaults(stall);  // the refresh hangs in its request
    Write("Option", "Hosts", "Quote", QString::fromStdString(market.BaseUrl()));
    Write("Option", "Position", "Left", "31");
    Write("Option", "Position", "Top", "45");

    TMainForm& form = Open(true);
    ASSERT_TRUE(ProcessUntil([&] { return form.Services().Refresh().LiveWorkers() == 1u; }));
    form.move(52, 61);
    SignalCount closed(&form, &TMainForm::Closed);
    QDeadlineTimer deadline(5000);
    form.close();
    EXPECT_FALSE(deadline.hasExpired());
    EXPECT_EQ(closed.count, 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Timer().isActive());
    EXPECT_FALSE(form.TimerDP().isActive());
    EXPECT_EQ(form.Services().Refresh().LiveWorkers(), 0u);
    EXPECT_TRUE(form.Records().StockRecords().empty());

    EXPECT_EQ(Read("Option", "Position", "Left"), QStringLiteral("52"));
    EXPECT_EQ(Read("Option", "Position", "Top"), QStringLiteral("61"));
    EXPECT_EQ(Keys("Stocks", "Stocks"),
              (QStringList{QStringLiteral("000001000"), QStringLiteral("000002001"),
                           QStringLiteral("300001003"), QStringLiteral("600000002")}));
    EXPECT_EQ(Read("Stocks", "600000", "DQJ"), QStringLiteral("-"));
    EXPECT_EQ(Read("Stocks", "sz399001", "ZSP"), QStringLiteral("-"));
    market.Stop();
}

TEST_F(MainFormTest, PositionIsNotSavedWhenNotRemembered) {
    Write("Option", "Other", "RememberPosition", "0");
    TMainForm& form = Open();
    form.move(52, 61);
    form.close();
    EXPECT_EQ(Read("Option", "Position", "Left"), QString());
}

TEST_F(MainFormTest, ExitForUpdateClosesTheWindow) {
    TMainForm& form = Open();
    SignalCount closed(&form, &TMainForm::Closed);
    form.PostExitForUpdate();
    EXPECT_EQ(closed.count, 0);
    ASSERT_TRUE(ProcessUntil([&] { return closed.count == 1; }));
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Records().StockRecords().empty());
}

TEST_F(MainFormTest, RefreshesFromTheSimulatedMarketAndKeepsTheSeries) {
    TSimMarket market(MorningMarket());
    ASSERT_TRUE(market.Start());
    Write("Option", "Hosts", "Quote", QString::fromStdString(market.BaseUrl()));
    AddScrollIndices();

    TMainForm& form = Open(true);
    SignalCount applied(&form, &TMainForm::QuotesApplied);
    ASSERT_TRUE(ProcessUntil([&] { return applied.count >= 1; }));

    const TQuoteGrid& grid = form.Grid();
    for (int row = 1; row <= form.Rows().StockCount(); ++row) {
        const std::string code = grid.CellText(row, 0);
        const TMainInfo& record = StockRecord(form, code.c_str());
        const TSecurity* security = market.Catalogue().Find(record.Quote().CodeEx);
        ASSERT_NE(security, nullptr) << code;
        EXPECT_EQ(grid.CellText(row, 1), security->name) << code;
        EXPECT_NE(grid.CellText(row, 2), "-") << code;
        EXPECT_NE(grid.CellText(row, 17), "-") << code;
    }
    const int firstIndex = form.Rows().StockCount() + 1;
    EXPECT_EQ(grid.CellText(firstIndex, 1), market.Catalogue().Find("sh000001")->name);
    EXPECT_NE(grid.CellText(firstIndex, 2), "-");
    EXPECT_EQ(form.Services().Refresh().RefreshIdle(), true);

    form.close();
    for (const char* file : {"gg000001.dat", "gg600000.dat", "sh000001.dat", "sz399001.dat",
                             "sh000016.dat", "sh000300.dat", "sz399107.dat"})
        EXPECT_TRUE(QFile::exists(paths_.DataDir + QString::fromLatin1(file))) << file;
    market.Stop();
}

// Start-up downloads wait for the window's first frame, then all of them
// run: the quotes, every watched security's and index's minutes (by the
// minute query), the lookup catalogue, the float shares and the index
// catalogue.
TEST_F(MainFormTest, StartUpWorkWaitsForTheFirstFrameThenAllOfItRuns) {
    TSimMarket market(MorningMarket());
    ASSERT_TRUE(market.Start());
    for (const char* key : {"Quote", "Minute", "MinuteQuery", "Lookup", "Update"})
        Write("Option", "Hosts", key, QString::fromStdString(market.BaseUrl()));
    Write("Option", "Other", "AutoCheckUpdate", "0");

    TMainForm& form = Open(true);
    struct TPaints : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Paint;
            return false;
        }
        int count = 0;
    } paints;
    form.Grid().installEventFilter(&paints);
    EXPECT_FALSE(form.Timer().isActive());
    EXPECT_EQ(form.Services().Refresh().LiveWorkers(), 0u);
    EXPECT_EQ(form.Services().MinuteFixer().Running(), 0u);
    EXPECT_TRUE(market.Requests().empty());

    int paintsAtStart = -1;
    ASSERT_TRUE(ProcessUntil([&] {
        if (paintsAtStart < 0 && form.Timer().isActive())
            paintsAtStart = paints.count;
        return paintsAtStart >= 0;
    }));
    EXPECT_GT(paintsAtStart, 0);

    auto asked = [&](const std::string& pathStart) {
        size_t n = 0;
        for (const THttpRequest& r : market.Requests())
            n += r.Path().starts_with(pathStart);
        return n;
    };
    const std::vector<std::string> minutes = {"sz000001", "sz000002", "sh600000",
                                              "sz300001", "sh000001", "sz399001"};
    ASSERT_TRUE(ProcessUntil([&] {
        for (const std::string& code : minutes) {
            const std::string query = "/appstock/app/minute/query?code=" + code;
            const std::vector<THttpRequest> requests = market.Requests();
            if (std::none_of(requests.begin(), requests.end(),
                             [&](const THttpRequest& r) { return r.target == query; }))
                return false;
        }
        return asked("/list=") > 0 && asked("/searchFile/ajax.xml") == 1 &&
               asked("/php/getltgb.php") == 1 && asked("/down/zs.txt") == 1;
    }));
    form.close();
    market.Stop();
}

TEST_F(MainFormTest, HoveringARowShowsTheDetailPopupAndLeavingClosesIt) {
    TMainForm& form = Open();
    ASSERT_NE(form.Hint(), nullptr);
    TQuoteGrid& grid = form.Grid();
    auto moveAt = [&grid](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(grid.mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&grid, &move);
    };
    auto moveTo = [&](int row) { moveAt(grid.CellRect(row, 2).center()); };
    moveTo(3);
    EXPECT_TRUE(form.Hint()->isVisible());
    EXPECT_EQ(form.Hint()->LastHoverRow(), 3);
    moveTo(0);  // the title row closes it
    EXPECT_FALSE(form.Hint()->isVisible());
    // Down the grid a pixel at a time: the lines between rows keep the
    // popup open on the row above.
    const int x = grid.CellRect(1, 2).center().x();
    const int last = grid.CellRect(form.Rows().StockCount(), 2).bottom();
    for (int y = grid.CellRect(1, 2).top(); y <= last; ++y) {
        moveAt(QPoint(x, y));
        ASSERT_TRUE(form.Hint()->isVisible()) << y;
        if (y == grid.CellRect(1, 2).bottom() + 1) {
            EXPECT_EQ(form.Hint()->LastHoverRow(), 1);
        }
    }

    // The grid menu's commands open modal windows: its opening closes it.
    moveTo(3);
    ASSERT_TRUE(form.Hint()->isVisible());
    form.Commands().PrepareGridMenu(3);
    EXPECT_FALSE(form.Hint()->isVisible());

    moveTo(2);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&grid, &leave);
    EXPECT_FALSE(form.Hint()->isVisible());

    Write("Option", "Interface", "ShowDetail", "0");
    form.LoadSettings();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&grid, &enter);
    moveTo(4);
    EXPECT_FALSE(form.Hint()->isVisible());
}

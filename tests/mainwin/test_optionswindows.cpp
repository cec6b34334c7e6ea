// The options dialog and quick add opened from the main window, against the
// simulated market: a security found by its pinyin initials joins the grid
// with its quote and the morning's minutes.

#include "../quote/processuntil.h"
#include "intraday/fixhqthread.h"
#include "intraday/realtimedata.h"
#include "mainwin/mainform.h"
#include "mainwin/quotegrid.h"
#include "portfolio/candidatelist.h"
#include "portfolio/formaddstock.h"
#include "portfolio/formoptionex.h"
#include "portfolio/livelookup.h"
#include "portfolio/pagestocks.h"
#include "portfolio/stockcatalogue.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "services/servicehub.h"
#include "store/firstrun.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"
#include "tools/market/marketclock.h"
#include "tools/market/simmarket.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs `act` on the modal dialog of type T once it is open.
template <class T>
void WhenOpen(std::function<void(T&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

// 09:30 to 10:30 of a pinned market clock.
constexpr size_t kMorningMinutes = 61;

class OptionsWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        TMarketOptions options;
        options.date = QDate::currentDate();  // the series' today
        options.startSecond = TMarketClock::ParseTimeOfDay("10:30:00");
        options.pinned = true;
        market_ = std::make_unique<TSimMarket>(options);
        ASSERT_TRUE(market_->Start());
        paths_ = ResolveSettingsPaths(tmp_.filePath(QStringLiteral("tickwell")),
                                      tmp_.filePath(QStringLiteral("user")));
        PrepareFolders(paths_);
        PrepareSettingsStore(paths_);
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QStringLiteral("Option"));
        for (const char* key : {"Quote", "Minute", "MinuteQuery", "Lookup", "Search"})
            ini.WriteString(QStringLiteral("Hosts"), QString::fromLatin1(key),
                            QString::fromStdString(market_->BaseUrl()));
    }
    // No catalogue host: the live lookup alone finds securities.
    void WithoutCatalogue() {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QStringLiteral("Option"));
        ini.DeleteKey(QStringLiteral("Hosts"), QStringLiteral("Lookup"));
    }
    void TearDown() override {
        form_.reset();
        market_->Stop();
    }

    TMainForm& Open(bool catalogue = true) {
        TMainFormOptions options;
        options.ExecutablePath = tmp_.filePath(QStringLiteral("tickwell"));
        options.UserDataFolder = tmp_.filePath(QStringLiteral("user"));
        options.LockFolder = tmp_.path();
        options.ShowMessage = [](const QString& text, const QString&, QMessageBox::Icon) {
            ADD_FAILURE() << text.toStdString();
        };
        form_ = std::make_unique<TMainForm>(std::move(options));
        if (catalogue) {
            EXPECT_TRUE(ProcessUntil([this] { return form_->Catalogue().Size() > 0; }));
        }
        return *form_;
    }

    const TMainInfo* Record(const char* code) const {
        const int at = form_->Records().FindStockByCode(code);
        return at < 0 ? nullptr : form_->Records().Stock(at);
    }
    size_t Minutes(const char* code) const {
        const TMainInfo* r = Record(code);
        return r ? r->Series->Lock().Points().size() : 0;
    }
    // The grid row of a code with its name and a price.
    bool RowShowsQuote(const char* code, const char* name) const {
        const TQuoteGrid& grid = form_->Grid();
        for (int row = 1; row <= form_->Rows().StockCount(); ++row)
            if (grid.CellText(row, 0) == code)
                return grid.CellText(row, 1) == name && grid.CellText(row, 2) != "-";
        return false;
    }

    QTemporaryDir tmp_;
    std::unique_ptr<TSimMarket> market_;
    TSettingsPaths paths_;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(OptionsWindows, AStockAddedByPinyinInTheDialogJoinsTheGrid) {
    TMainForm& form = Open();
    const int rows = form.Rows().StockCount();
    WhenOpen<TFormOptionEx>([](TFormOptionEx& dialog) {
        TStocksPage& page = *dialog.StocksPage();
        page.EditCode->setFocus();
        page.EditCode->setText(QStringLiteral("gzmt"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(page.EditCode, &enter);
        for (QPushButton* b : page.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("买入"))
                b->click();
        dialog.btnOKClick();
    });
    const TOptionsOutcome outcome = form.Commands().ExecOptionsDialog(QString());
    ASSERT_TRUE(outcome.Accepted);
    EXPECT_TRUE(outcome.StocksChanged);
    EXPECT_EQ(outcome.AddedCodes, QStringList{QStringLiteral("600519")});

    // What the menu command does with the outcome.
    form.ReloadAll();
    form.Services().StartMinuteFix(AddedStockFixCodes(outcome.AddedCodes),
                                   AddedIndexFixCodes(outcome.AddedIndexCodes));
    EXPECT_EQ(form.Rows().StockCount(), rows + 1);
    EXPECT_TRUE(ProcessUntil([this] { return Minutes("600519") == kMorningMinutes; }))
        << Minutes("600519");
    EXPECT_TRUE(ProcessUntil([this] { return RowShowsQuote("600519", "贵州茅台"); }));
}

TEST_F(OptionsWindows, QuickAddAppendsTheRowAndFetchesItsMinutes) {
    TMainForm& form = Open();
    // Start-up fetched the morning of every watched security, whichever of
    // history and first quote came first.
    EXPECT_TRUE(ProcessUntil([this] { return Minutes("600000") == kMorningMinutes; }));
    const int rows = form.Rows().StockCount();
    WhenOpen<TFormAddStock>([](TFormAddStock& dialog) {
        dialog.EditCode()->setText(QStringLiteral("gzmt"));
        dialog.AddTyped();  // acts once the live lookup answered
        EXPECT_TRUE(ProcessUntil([&] { return !dialog.EditName()->text().isEmpty(); }));
        EXPECT_EQ(dialog.EditName()->text(), QStringLiteral("贵州茅台"));
        dialog.AddTyped();  // already watched: nothing more
        EXPECT_TRUE(ProcessUntil([&] { return !dialog.Lookup().Pending(); }));
        QCoreApplication::processEvents();
        dialog.reject();
    });
    form.Commands().ExecQuickAdd(QString());
    EXPECT_TRUE(ProcessUntil([&] { return form.Rows().StockCount() == rows + 1; }));
    EXPECT_TRUE(ProcessUntil([this] { return Minutes("600519") == kMorningMinutes; }));
    EXPECT_TRUE(ProcessUntil([this] { return RowShowsQuote("600519", "贵州茅台"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Rows().StockCount(), rows + 1);
}

}  // namespace

namespace {

// Insert, "zsyh", Enter: the stock is found with only the search service
// to ask, and the options dialog's code box finds it the same way.
TEST_F(OptionsWindows, PinyinFindsAStockWithoutACatalogue) {
    WithoutCatalogue();
    TMainForm& form = Open(false);
    const int rows = form.Rows().StockCount();
    WhenOpen<TFormAddStock>([](TFormAddStock& dialog) {
        dialog.EditCode()->setText(QStringLiteral("zsyh"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.EditCode(), &enter);
        EXPECT_TRUE(ProcessUntil([&] { return dialog.EditCode()->text() == u"600036"; }));
        EXPECT_EQ(dialog.EditName()->text(), QStringLiteral("招商银行"));
        dialog.reject();
    });
    form.Commands().ExecQuickAdd(QString());
    EXPECT_EQ(form.Catalogue().Size(), 0u);
    EXPECT_TRUE(ProcessUntil([&] { return form.Rows().StockCount() == rows + 1; }));
    EXPECT_TRUE(ProcessUntil([this] { return RowShowsQuote("600036", "招商银行"); }));

    QStringList shown;
    WhenOpen<TFormOptionEx>([&shown](TFormOptionEx& dialog) {
        TStocksPage& page = *dialog.StocksPage();
        page.EditCode->setFocus();
        page.EditCode->setText(QStringLiteral("gzmt"));
        EXPECT_TRUE(ProcessUntil([&] { return page.Candidates->List()->count() > 0; }));
        for (int i = 0; i < page.Candidates->List()->count(); ++i)
            shown << page.Candidates->List()->item(i)->text();
        dialog.reject();
    });
    form.Commands().ExecOptionsDialog(QString());
    EXPECT_EQ(shown, QStringList{QStringLiteral("600519 贵州茅台")});
}

}  // namespace

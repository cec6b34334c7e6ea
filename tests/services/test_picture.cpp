#include "services/formpicture.h"

#include "../market/markettesting.h"
#include "../quote/processuntil.h"
#include "quote/maininfo.h"
#include "quote/quoteservices.h"
#include "quote/recordlists.h"
#include "quote/refreshcycle.h"
#include "servicetesting.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct TShown {
    QString Text, Caption;
    QMessageBox::Icon Icon;
};

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        market_ = StartMarket(PinnedAt("10:30:00"));
        setup_ = SetupFor(*market_, tmp_.path());
        ASSERT_TRUE(QDir().mkpath(setup_.TempDir));
        // 600000 knows its market, 000001 not yet, 00700 is Hong Kong.
        for (const char* code : {"600000", "------", "00700", "000001"}) {
            auto r = std::make_unique<TMainInfo>();
            r->Code = code;
            if (std::string_view(code) == "600000")
                r->Update([](TQuoteData& q) {
                    q.CodeEx = "sh600000";
                    q.Name = "浦发银行";
                });
            lists_.AppendStock(std::move(r));
        }
        for (const char* code : {"sh000001", "hkHSI", "sz399001"}) {
            auto r = std::make_unique<TMainInfo>();
            r->Code = code;
            lists_.AppendIndex(std::move(r));
        }
    }
    // The window, once its first picture came (unless `wait` is false).
    std::unique_ptr<TFormPicture> Open(const char* code, bool wait = true) {
        auto form = std::make_unique<TFormPicture>(
            QString::fromLatin1(code), PictureEntries(lists_), setup_, true, 200,
            [this](const QString& text, const QString& caption, QMessageBox::Icon icon) {
                shown_.push_back({text, caption, icon});
            });
        if (wait) {
            EXPECT_TRUE(Settled(*form));
        }
        return form;
    }
    // Pictures come on a worker: true once none is under way.
    static bool Settled(const TFormPicture& form) {
        return ProcessUntil([&] { return !form.Loading(); });
    }
    std::string LastChart() const {
        std::string last;
        for (const THttpRequest& r : market_->Requests())
            if (r.target.rfind("/newchart/", 0) == 0)
                last = r.target;
        return last;
    }
    size_t ChartRequests() const {
        size_t n = 0;
        for (const THttpRequest& r : market_->Requests())
            n += r.target.rfind("/newchart/", 0) == 0;
        return n;
    }
    bool TempEmpty() const { return QDir(setup_.TempDir).isEmpty(); }

    QTemporaryDir tmp_;
    std::unique_ptr<TSimMarket> market_;
    TServiceSetup setup_;
    TRecordLists lists_;
    std::vector<TShown> shown_;
};

}  // namespace

TEST_F(PictureTest, EntriesLeaveOutHongKongAndSeparators) {
    std::vector<QString> codes;
    for (const TPictureEntry& e : PictureEntries(lists_))
        codes.push_back(e.Code);
    EXPECT_EQ(codes,
              (std::vector<QString>{QStringLiteral("sh600000"), QStringLiteral("sz000001"),
                                    QStringLiteral("sh000001"), QStringLiteral("sz399001")}));
    EXPECT_EQ(PictureBase(QStringLiteral("image.example"), "daily"),
              QStringLiteral("http://image.example/newchart/daily/n/"));
}

TEST_F(PictureTest, EveryKindIsLoadedAndNothingStaysInTemp) {
    auto form = Open("sh600000");
    EXPECT_EQ(LastChart(), "/newchart/daily/n/sh600000.gif");
    EXPECT_EQ(form->StockBox()->currentIndex(), 0);
    EXPECT_EQ(form->KLineBox()->currentText(), QStringLiteral("日K线"));
    EXPECT_EQ(form->TLineBox()->currentIndex(), -1);
    EXPECT_EQ(form->windowOpacity(), 200 / 255.0);
    const auto check = [&](QComboBox* box, int i, const TPictureKind& kind) {
        SCOPED_TRACE(kind.Item);
        EXPECT_EQ(box->itemText(i), QString::fromUtf8(kind.Item));
        form->Image()->clear();
        box->setCurrentIndex(i);
        emit box->activated(i);
        ASSERT_TRUE(Settled(*form));
        EXPECT_EQ(LastChart(), std::string("/newchart/") + kind.Kind + "/n/sh600000.gif");
        EXPECT_EQ(form->Image()->pixmap().size(), QSize(545, 301));
        EXPECT_TRUE(TempEmpty());
    };
    for (int i = 0; i < static_cast<int>(std::size(kKLineKinds)); ++i)
        check(form->KLineBox(), i, kKLineKinds[i]);
    for (int i = 0; i < static_cast<int>(std::size(kTLineKinds)); ++i)
        check(form->TLineBox(), i, kTLineKinds[i]);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(PictureTest, SteppingKeepsTheKindAndStopsAtBothEnds) {
    auto form = Open("sh000001");  // an index row
    EXPECT_EQ(form->StockBox()->currentIndex(), 2);
    EXPECT_EQ(LastChart(), "/newchart/daily/n/sh000001.gif");
    form->TLineChosen(13);  // W%R
    ASSERT_TRUE(Settled(*form));
    EXPECT_EQ(LastChart(), "/newchart/wr/n/sh000001.gif");
    form->Next();
    ASSERT_TRUE(Settled(*form));
    EXPECT_EQ(form->CurrentCode(), QStringLiteral("sz399001"));
    EXPECT_EQ(LastChart(), "/newchart/wr/n/sz399001.gif");
    size_t before = ChartRequests();
    form->Next();  // the last entry
    EXPECT_EQ(ChartRequests(), before);
    form->KLineChosen(1);
    ASSERT_TRUE(Settled(*form));
    EXPECT_EQ(LastChart(), "/newchart/mink5/n/sz399001.gif");
    form->StockBox()->setCurrentIndex(0);
    form->StockChosen(0);
    ASSERT_TRUE(Settled(*form));
    EXPECT_EQ(LastChart(), "/newchart/mink5/n/sh600000.gif");
    before = ChartRequests();
    form->Previous();  // the first entry
    EXPECT_EQ(ChartRequests(), before);
    form->Reload();
    ASSERT_TRUE(Settled(*form));
    EXPECT_EQ(ChartRequests(), before + 1);
    EXPECT_EQ(form->StockBox()->count(), 4);
}

TEST_F(PictureTest, AFailedDownloadSaysSoAndKeepsThePicture) {
    auto form = Open("sh600000");
    const QImage first = form->Image()->pixmap().toImage();
    ASSERT_FALSE(first.isNull());
    TFaultSwitches close;
    close.close = true;
    market_->SetFaults(close);
    form->KLineChosen(6);
    ASSERT_TRUE(Settled(*form));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].Text, QStringLiteral("获取K线图失败，请稍后再试！"));
    EXPECT_EQ(shown_[0].Caption, QStringLiteral("提示信息"));
    EXPECT_EQ(shown_[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(form->Image()->pixmap().toImage(), first);
    EXPECT_TRUE(TempEmpty());

    // An error page is no picture: nothing is said and the picture stays.
    TFaultSwitches page;
    page.status = 404;
    market_->SetFaults(page);
    form->KLineChosen(0);
    ASSERT_TRUE(Settled(*form));
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_EQ(form->Image()->pixmap().toImage(), first);
    EXPECT_TRUE(TempEmpty());
}

TEST_F(PictureTest, AWindowForAnUnlistedCodeSelectsNothing) {
    auto form = Open("sh601398");
    EXPECT_EQ(form->StockBox()->currentIndex(), -1);
    EXPECT_EQ(LastChart(), "/newchart/daily/n/sh601398.gif");
    const size_t before = ChartRequests();
    form->Next();
    form->Previous();
    EXPECT_EQ(ChartRequests(), before);
}

// The picture used to come on the window's thread, and a service trickling
// a byte now and then froze the whole program: quotes, grid and alerts.
TEST_F(PictureTest, QuotesKeepRefreshingWhileAPictureTrickles) {
    TRefreshCycle cycle(lists_, [this](const std::atomic<bool>& abort) {
        return MakeQuoteServices(setup_, &abort);
    });
    int refreshed = 0;
    cycle.SetQuotesReadyHandler([&] { ++refreshed; });
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &cycle, &TRefreshCycle::TimerTimer);
    timer.start(100);

    // Ten milliseconds a byte: never a stall, but a picture takes minutes.
    TFaultSwitches trickle;
    trickle.trickleMs = 10;
    trickle.pathPrefix = "/newchart/";
    market_->SetFaults(trickle);
    // Should the window hold its thread, the market stops after a while so
    // that the test ends with a failure instead of waiting for minutes.
    std::atomic<bool> opened{false};
    std::thread guard([&] {
        for (int i = 0; i < 300 && !opened; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!opened)
            market_->Stop();
    });
    QElapsedTimer clock;
    clock.start();
    auto form = Open("sh600000", false);
    opened = true;
    guard.join();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(form->Loading());

    ASSERT_TRUE(ProcessUntil([&] { return refreshed >= 3; }, 4000));
    EXPECT_TRUE(form->Loading());
    EXPECT_TRUE(form->Image()->pixmap().isNull());
    EXPECT_EQ(LastChart(), "/newchart/daily/n/sh600000.gif");

    // The picture's deadline ends it, and the user is told.
    const int before = refreshed;
    ASSERT_TRUE(Settled(*form));
    EXPECT_LT(clock.elapsed(), kPictureDeadlineMs + 3000);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].Text, QStringLiteral("获取K线图失败，请稍后再试！"));
    EXPECT_GT(refreshed, before);
    timer.stop();
    cycle.Shutdown();
}

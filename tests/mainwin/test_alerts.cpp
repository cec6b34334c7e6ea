// Alert windows, the blinking tray icon and the main window's delivery of
// alerts, on the offscreen platform with the tick counter pinned.

#include "mainwin/alertdesk.h"
#include "mainwin/formalert.h"
#include "mainwin/mainform.h"
#include "mainwin/placement.h"
#include "mainwin/trayicon.h"
#include "quote/clock.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "services/pushdesk.h"
#include "store/firstrun.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"
#include "tests/market/markettesting.h"
#include "tests/quote/processuntil.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const TAlertScreen kScreen{QRect(0, 0, 1280, 800), 24};

// The program's tick counter, moved by hand.
class PinnedClock {
public:
    PinnedClock() {
        Clock::SetTickCountForTesting([this] { return now_; });
    }
    ~PinnedClock() { Clock::SetTickCountForTesting(nullptr); }
    void Advance(uint32_t ms) { now_ += ms; }

private:
    uint32_t now_ = 4000000000u;  // near the wrap of the 32-bit counter
};

void DeleteClosed() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs a window's timers by hand for `ms` of pinned time in ticks of `tick`.
void Tick(TFormAlert& w, PinnedClock& clock, uint32_t ms, uint32_t tick = 10) {
    for (uint32_t t = 0; t < ms; t += tick) {
        clock.Advance(tick);
        w.TimerShowTimer();
    }
}

}  // namespace

TEST(AlertWindowsTest, ThreeAlertsStackAndANewOneTakesTheLowestFreeSlot) {
    PinnedClock clock;
    TAlertWindows windows;
    std::vector<TFormAlert*> made;
    for (const char* code : {"600000", "000001", "000002"})
        made.push_back(new TFormAlert(QStringLiteral("msg"), QString::fromLatin1(code), windows,
                                      kScreen, 200));
    ASSERT_EQ(windows.Slots().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(made[i]->Slot(), i);
        EXPECT_EQ(made[i]->pos(), QPoint(994, 776 - 75 * i)) << i;
    }
    EXPECT_EQ(windows.Find(QStringLiteral("000001")), made[1]);

    made[0]->close();
    made[1]->close();
    DeleteClosed();
    EXPECT_EQ(windows.Find(QStringLiteral("600000")), nullptr);
    auto* next =
        new TFormAlert(QStringLiteral("msg"), QStringLiteral("300001"), windows, kScreen, 200);
    EXPECT_EQ(next->Slot(), 0);
    EXPECT_EQ(next->pos(), QPoint(994, 776));
    auto* after =
        new TFormAlert(QStringLiteral("msg"), QStringLiteral("600036"), windows, kScreen, 200);
    EXPECT_EQ(after->Slot(), 1);
    EXPECT_EQ(windows.Slots().size(), 3u);
}

TEST(AlertWindowsTest, WindowHasItsSizePartsAndOpacity) {
    TAlertWindows windows;
    auto* w = new TFormAlert(QStringLiteral("浦发银行已经高于警戒价位:10"),
                             QStringLiteral("600000"), windows, kScreen, 153);
    EXPECT_EQ(w->size(), QSize(281, 70));
    EXPECT_DOUBLE_EQ(w->windowOpacity(), 0.6);
    EXPECT_EQ(w->TaskbarHeight(), 24);
    const auto* label = w->findChild<QLabel*>(QStringLiteral("lbMsg"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("浦发银行已经高于警戒价位:10"));
    EXPECT_EQ(label->pos(), QPoint(56, 17));
    const auto* setup = w->findChild<QToolButton*>(QStringLiteral("ImageSetup"));
    const auto* hide = w->findChild<QToolButton*>(QStringLiteral("ImageHide"));
    ASSERT_TRUE(setup && hide);
    EXPECT_EQ(setup->geometry(), QRect(225, 44, 16, 16));
    EXPECT_EQ(hide->geometry(), QRect(252, 44, 16, 16));
    EXPECT_EQ(setup->toolTip(), QStringLiteral("设置"));
    EXPECT_EQ(hide->toolTip(), QStringLiteral("隐藏消息窗口"));

    w->SetMessage(QStringLiteral("新"));
    EXPECT_EQ(label->text(), QStringLiteral("新"));
}

TEST(AlertWindowsTest, ShownWindowSlidesInWaitsAndLeavesFreeingItsSlot) {
    PinnedClock clock;
    TAlertWindows windows;
    auto* w = new TFormAlert(QStringLiteral("m"), QStringLiteral("600000"), windows, kScreen, 200);
    auto* timerShow = w->findChild<QTimer*>(QStringLiteral("TimerShow"));
    auto* timerHide = w->findChild<QTimer*>(QStringLiteral("TimerHide"));
    ASSERT_TRUE(timerShow && timerHide);
    EXPECT_FALSE(timerShow->isActive()) << "held back until shown";

    w->show();
    EXPECT_TRUE(timerShow->isActive());
    EXPECT_EQ(timerShow->interval(), 10);
    Tick(*w, clock, 100);
    EXPECT_EQ(w->y(), 756);
    // A coarse timer: 30 ms between ticks moves three steps at a time.
    Tick(*w, clock, 300, 30);
    EXPECT_EQ(w->y(), 701);
    EXPECT_FALSE(timerShow->isActive());
    EXPECT_TRUE(timerHide->isActive());

    Tick(*w, clock, 4900);
    EXPECT_EQ(w->y(), 701) << "still waiting";
    QPointer<TFormAlert> alive(w);
    Tick(*w, clock, 700);
    EXPECT_FALSE(w->isVisible());
    DeleteClosed();
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(windows.Slots()[0].Code.isEmpty());
}

TEST(AlertWindowsTest, HideButtonSendsTheWindowAwayAtOnceEvenMidSlide) {
    PinnedClock clock;
    TAlertWindows windows;
    auto* w = new TFormAlert(QStringLiteral("m"), QStringLiteral("600000"), windows, kScreen, 200);
    w->show();
    Tick(*w, clock, 100);
    w->findChild<QToolButton*>(QStringLiteral("ImageHide"))->click();
    clock.Advance(10);
    w->TimerHideTimer();
    EXPECT_EQ(w->y(), 758) << "down again, not stuck between two timers";
    QPointer<TFormAlert> alive(w);
    Tick(*w, clock, 600);
    DeleteClosed();
    EXPECT_TRUE(alive.isNull());
}

TEST(AlertWindowsTest, SetupButtonAsksForItsSecurity) {
    TAlertWindows windows;
    auto* w = new TFormAlert(QStringLiteral("m"), QStringLiteral("600000"), windows, kScreen, 200);
    QString asked;
    QObject::connect(w, &TFormAlert::SetupRequested, [&](const QString& code) { asked = code; });
    w->findChild<QToolButton*>(QStringLiteral("ImageSetup"))->click();
    EXPECT_EQ(asked, QStringLiteral("600000"));
}

TEST(TrayIconTest, BlinksEvery300msUntilStopped) {
    TTrayIcon tray;
    auto* timer = tray.findChild<QTimer*>(QStringLiteral("TimerFlashIcon"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(tray.Flashing());
    tray.SetFlashing(true);
    EXPECT_TRUE(tray.Flashing());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 300);
    std::vector<bool> shown;
    for (int i = 0; i < 4; ++i) {
        tray.TimerFlashIconTimer();
        shown.push_back(tray.IconShown());
    }
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true}));
    tray.TimerFlashIconTimer();
    tray.SetFlashing(false);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(tray.IconShown()) << "the icon comes back";
}

namespace {

QImage Image(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Some pixel shows, and every one that does is grey.
bool Grey(const QImage& image) {
    bool shows = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) == 0)
                continue;
            shows = true;
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
                return false;
        }
    return shows;
}

}  // namespace

// While every row is stale the icon is grey, of the same shape, blinking
// or not, and a choice made meanwhile comes in grey too; fresh rows bring
// the colours back.
TEST(TrayIconTest, GreyWhileEveryRowIsStale) {
    TTrayIcon tray;
    const QImage colour = Image(tray.CurrentIcon());
    ASSERT_FALSE(Grey(colour));  // red and green
    EXPECT_FALSE(tray.Stale());

    tray.SetStale(true);
    const QImage grey = Image(tray.CurrentIcon());
    EXPECT_TRUE(Grey(grey));
    EXPECT_EQ(grey.convertToFormat(QImage::Format_Alpha8),
              colour.convertToFormat(QImage::Format_Alpha8));
    tray.ShowChoice(-1);
    EXPECT_FALSE(Grey(Image(tray.CurrentIcon())));  // nothing shows
    tray.SetIconIndex(0);
    EXPECT_EQ(Image(tray.CurrentIcon()), grey);
    tray.SetFlashing(true);
    tray.TimerFlashIconTimer();
    tray.TimerFlashIconTimer();
    EXPECT_EQ(Image(tray.CurrentIcon()), grey);
    tray.SetFlashing(false);
    EXPECT_EQ(Image(tray.CurrentIcon()), grey);

    tray.SetStale(false);
    EXPECT_EQ(Image(tray.CurrentIcon()), colour);
}

namespace {

// A main window over a temporary store with the first-run list, whose
// 600000 (浦发银行) carries alert prices 10 and 10.5.
class MainFormAlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        paths_ = ResolveSettingsPaths(Exe(), tmp_.filePath(QStringLiteral("user")));
        PrepareFolders(paths_);
        PrepareSettingsStore(paths_);
        Write("Option", "Hosts", "Quote", "http://127.0.0.1:1");
        Write("Stocks", "600000", "Alert", "10");
        Write("Stocks", "600000", "Alert2", "10.5");
    }
    void TearDown() override {
        form_.reset();
        DeleteClosed();
    }
    QString Exe() const { return tmp_.filePath(QStringLiteral("tickwell")); }
    void Write(const char* table, const char* section, const char* key, const char* value) {
        TSQLiteIniFile ini(paths_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(table));
        ini.WriteString(QString::fromUtf8(section), QString::fromUtf8(key),
                        QString::fromUtf8(value));
    }
    TMainForm& Open() {
        TMainFormOptions options;
        options.ExecutablePath = Exe();
        options.UserDataFolder = tmp_.filePath(QStringLiteral("user"));
        options.LockFolder = tmp_.path();
        options.StartWork = false;
        // The offscreen platform has none; the desktop these alerts are
        // meant for has one.
        options.TrayAvailable = [this] { return trayAvailable_; };
        options.ShowMessage = [this](const QString& text, const QString&, QMessageBox::Icon) {
            messages_.push_back(text);
        };
        options.NotifyDesktop = [this](const QString& title, const QString& text) {
            notified_.push_back(title + u'|' + text);
        };
        form_ = std::make_unique<TMainForm>(std::move(options));
        return *form_;
    }
    // One refresh that moved 600000 from `last` to `price`.
    void Refresh(int64_t last, int64_t price) {
        TRecordLists& lists = form_->Records();
        TMainInfo& record = *lists.Stock(lists.FindStockByCode("600000"));
        record.Update([&](TQuoteData& q) {
            q.LastPriceMilli = last;
            q.PriceMilli = price;
        });
        form_->ApplyQuotes();
    }
    std::vector<QString> OpenCodes() const {
        std::vector<QString> codes;
        for (const auto& slot : form_->Alerts().Windows().Slots())
            if (!slot.Code.isEmpty())
                codes.push_back(slot.Code);
        return codes;
    }
    TFormAlert* Window() const { return form_->Alerts().Windows().Find(QStringLiteral("600000")); }

    QTemporaryDir tmp_;
    TSettingsPaths paths_;
    std::unique_ptr<TMainForm> form_;
    std::vector<QString> messages_;
    std::vector<QString> notified_;  // desktop notifications: title|text
    bool trayAvailable_ = true;
};

}  // namespace

TEST_F(MainFormAlertTest, AlertWindowAtOnceAndNewTextInPlace) {
    PinnedClock clock;
    Open();
    Refresh(0, 9800);
    EXPECT_TRUE(OpenCodes().empty()) << "first refresh";
    Refresh(9800, 10200);
    ASSERT_EQ(OpenCodes(), std::vector<QString>{QStringLiteral("600000")});
    TFormAlert* w = Window();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Message(), QStringLiteral("浦发银行已经高于警戒价位:10"));
    EXPECT_FALSE(form_->Tray()->Flashing());

    Refresh(10200, 10000);
    EXPECT_EQ(Window(), w) << "no second window";
    EXPECT_EQ(w->Message(), QStringLiteral("浦发银行已经达到警戒价位:10"));
    EXPECT_EQ(OpenCodes().size(), 1u);
    EXPECT_FALSE(form_->Alerts().ReleaseHeld()) << "nothing was held back";
}

TEST_F(MainFormAlertTest, HeldBackUntilTheTrayClickWhichDoesNothingElse) {
    Write("Option", "Other", "AlertType", "1");
    PinnedClock clock;
    Open();
    Refresh(0, 9800);
    Refresh(9800, 10600);
    TFormAlert* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Message(), QStringLiteral("浦发银行已经高于警戒价位:10.5"));
    EXPECT_TRUE(form_->Tray()->Flashing());

    // A later alert changes the text and keeps the window held back.
    Refresh(10600, 10400);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Message(), QStringLiteral("浦发银行已经低于警戒价位:10.5"));

    const bool hiddenBefore = form_->Placement().Hidden();
    form_->TrayIconClick();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(form_->Tray()->Flashing());
    EXPECT_EQ(form_->Placement().Hidden(), hiddenBefore) << "the click only released the alert";
    EXPECT_FALSE(form_->Alerts().ReleaseHeld());
}

// Nothing could release a held-back window on a desktop with neither a
// tray nor a hot key: it shows at once there.
TEST_F(MainFormAlertTest, WithoutTrayOrHotKeyTheHeldBackAlertShowsAtOnce) {
    Write("Option", "Other", "AlertType", "1");
    trayAvailable_ = false;
    PinnedClock clock;
    Open();
    Refresh(0, 9800);
    Refresh(9800, 10200);
    TFormAlert* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(form_->Alerts().ReleaseHeld()) << "nothing waits for a click";
}

TEST_F(MainFormAlertTest, SmsAlertWithoutPhoneOrPasswordIsDropped) {
    Write("Option", "Other", "AlertType", "2");
    Write("Option", "Feition", "PhoneNum", "13800138000");  // no password
    Open();
    Refresh(0, 9800);
    Refresh(9800, 10200);
    EXPECT_TRUE(OpenCodes().empty());
    EXPECT_FALSE(form_->Tray()->Flashing());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MainFormAlertTest, DesktopNotificationGoesWithEveryAlertType) {
    Write("Option", "Push", "Desktop", "1");
    PinnedClock clock;
    Open();
    Refresh(0, 9800);
    Refresh(9800, 10200);
    EXPECT_EQ(OpenCodes().size(), 1u) << "the window of type 0 as well";
    EXPECT_EQ(notified_,
              std::vector<QString>{QStringLiteral("Tickwell|浦发银行已经高于警戒价位:10")});
    ASSERT_FALSE(form_->Alerts().History().empty());
    EXPECT_EQ(form_->Alerts().History().back().Delivery, QStringLiteral("弹出窗口、桌面通知"));
}

TEST_F(MainFormAlertTest, PushAlertsReachThePhoneAndTwoFailuresShowInTheTray) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    Write("Option", "Other", "AlertType", "3");
    Write("Option", "Push", "Service", "2");  // Bark
    Write("Option", "Push", "Server", market->BaseUrl().c_str());
    Write("Option", "Push", "Key", "bark-device-7");
    PinnedClock clock;
    Open();
    Refresh(0, 9800);
    Refresh(9800, 10200);
    EXPECT_TRUE(OpenCodes().empty());
    EXPECT_TRUE(notified_.empty()) << "no desktop notification unless asked for";
    ASSERT_TRUE(ProcessUntil([&] { return market->PushMessages().size() == 1; }));
    EXPECT_EQ(market->PushMessages()[0].key, "bark-device-7");
    EXPECT_EQ(market->PushMessages()[0].title, "Tickwell");
    EXPECT_EQ(market->PushMessages()[0].text, "浦发银行已经高于警戒价位:10");
    EXPECT_EQ(form_->Alerts().History().back().Delivery, QStringLiteral("推送"));
    EXPECT_FALSE(form_->Tray()->Hint().contains(QStringLiteral("推送失败")));

    // The service refuses the push and its retry: the tray says so.
    TFaultSwitches refuse;
    refuse.refuse = true;
    refuse.remaining = 2;
    market->SetFaults(refuse);
    form_->Pushes().SetRetryDelay(std::chrono::milliseconds(50));
    const size_t before = market->Requests().size();
    Refresh(10200, 9900);
    ASSERT_TRUE(ProcessUntil([&] {
        return form_->Tray()->Hint().contains(QStringLiteral("推送失败"));
    })) << form_->Tray()->Hint().toStdString();
    EXPECT_EQ(market->Requests().size(), before + 2);
    const QString hint = form_->Tray()->Hint();
    EXPECT_TRUE(hint.contains(QStringLiteral("推送失败：浦发银行已经低于警戒价位:10")))
        << hint.toStdString();
    EXPECT_FALSE(hint.contains(QStringLiteral("bark-device-7"))) << hint.toStdString();
    // It stays through the next refreshes' hints, until a push goes out.
    form_->ApplyQuotes();
    EXPECT_TRUE(form_->Tray()->Hint().contains(QStringLiteral("推送失败")));
    Refresh(9900, 10100);
    ASSERT_TRUE(ProcessUntil([&] { return market->PushMessages().size() == 2; }));
    ASSERT_TRUE(
        ProcessUntil([&] { return !form_->Tray()->Hint().contains(QStringLiteral("推送失败")); }));
}

TEST_F(MainFormAlertTest, ClosingTheMainWindowClosesItsAlertWindows) {
    PinnedClock clock;
    Open();
    Refresh(0, 9800);
    Refresh(9800, 10200);
    QPointer<TFormAlert> w(Window());
    ASSERT_FALSE(w.isNull());
    form_->close();
    DeleteClosed();
    EXPECT_TRUE(w.isNull());
}

// A refresh in the session that leaves no row fresh greys the tray icon
// and says so in its hint; one fresh row is enough to undo both.
TEST_F(MainFormAlertTest, EveryRowStaleGreysTheTrayIcon) {
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 30, 5));  // a Monday
    Clock::SetNowForTesting([now] { return now; });
    Open();
    ASSERT_NE(form_->Tray(), nullptr);
    form_->ApplyQuotes();  // no quote yet this session
    EXPECT_TRUE(form_->Tray()->Stale());
    EXPECT_TRUE(Grey(Image(form_->Tray()->CurrentIcon())));
    EXPECT_TRUE(form_->Tray()->Hint().contains(QStringLiteral("行情全部延迟")))
        << form_->Tray()->Hint().toStdString();

    TRecordLists& lists = form_->Records();
    lists.Stock(lists.FindStockByCode("600000"))->Update([&](TQuoteData& q) {
        q.QuoteTime = "10:30:00";
        q.ReceivedMs = now.toMSecsSinceEpoch();
    });
    form_->ApplyQuotes();
    EXPECT_FALSE(form_->Tray()->Stale());
    EXPECT_FALSE(Grey(Image(form_->Tray()->CurrentIcon())));
    EXPECT_FALSE(form_->Tray()->Hint().contains(QStringLiteral("行情全部延迟")));
    Clock::SetNowForTesting(nullptr);
}

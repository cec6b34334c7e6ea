// The alert test over price sequences, the alert windows' places and their
// slide, without any window.

#include "mainwin/alertlogic.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kNameUtf8 = "浦发银行";
const QString kName = QString::fromUtf8(kNameUtf8);
const QString kReached = QStringLiteral("已经达到警戒价位:");
const QString kBelow = QStringLiteral("已经低于警戒价位:");
const QString kAbove = QStringLiteral("已经高于警戒价位:");

// One refresh: the new price, or none when the refresh brought no line
// for the security (its last and current price stay as they were).
using Refresh = std::optional<int64_t>;

const QDate kDay(2026, 12, 16);

QString Says(const QString& phrase, const char* price) {
    return kName + phrase + QString::fromLatin1(price);
}
constexpr Refresh kNoLine = std::nullopt;

}  // namespace

TEST(AlertTest, PriceSequences) {
    struct Case {
        const char* What;
        int64_t Alert1;
        int64_t Alert2;
        std::vector<Refresh> Prices;    // from start-up, when there is no last price
        std::vector<QString> Expected;  // one text per refresh, empty for none
    };
    const Case cases[] = {
        {"rising across, then on above it",
         10000,
         0,
         {9800, 10200, 10300},
         {QString(), Says(kAbove, "10"), QString()}},
        {"onto it, staying, moving away",
         10000,
         0,
         {10200, 10000, 10000, 9900},
         {QString(), Says(kReached, "10"), QString(), QString()}},
        {"falling across", 0, 10000, {10200, 9900}, {QString(), Says(kBelow, "10")}},
        {"both crossed: the second one's text",
         10000,
         10500,
         {9800, 10600},
         {QString(), Says(kAbove, "10.5")}},
        {"only the first of two crossed",
         10000,
         12000,
         {9800, 10600},
         {QString(), Says(kAbove, "10")}},
        {"first refresh after start, even on the price",
         10000,
         0,
         {10000, 10000},
         {QString(), QString()}},
        {"every new crossing fires again",
         10000,
         0,
         {9800, 10200, 9800, 10200},
         {QString(), Says(kAbove, "10"), Says(kBelow, "10"), Says(kAbove, "10")}},
        {"a refresh without the line is no second crossing",
         10000,
         0,
         {9800, 10200, kNoLine, kNoLine, 10300},
         {QString(), Says(kAbove, "10"), QString(), QString(), QString()}},
        {"no alert prices", 0, 0, {9800, 10200}, {QString(), QString()}},
        // A price wobbling within half a percent of the level fires once.
        {"wobbling 10.55 / 10.65 around 10.60",
         10600,
         0,
         {10550, 10650, 10550, 10650, 10550, 10650, 10550},
         {QString(), Says(kAbove, "10.6"), QString(), QString(), QString(), QString(), QString()}},
        {"clearly away and back fires again",
         10600,
         0,
         {10550, 10650, 10700, 10550, 10650},
         {QString(), Says(kAbove, "10.6"), QString(), Says(kBelow, "10.6"), QString()}},
        {"exactly half a percent away is not clearly away",
         10000,
         0,
         {9900, 10000, 10050, 10000, 9950, 10000},
         {QString(), Says(kReached, "10"), QString(), QString(), QString(), QString()}},
        {"each level latches on its own",
         10600,
         10000,
         {10550, 10650, 10550, 9990, 10010},
         {QString(), Says(kAbove, "10.6"), QString(), Says(kBelow, "10"), QString()}},
        {"three decimals kept", 10125, 0, {10100, 10130}, {QString(), Says(kAbove, "10.125")}},
        {"whole price without a point", 8000, 0, {8100, 7900}, {QString(), Says(kBelow, "8")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_EQ(c.Prices.size(), c.Expected.size());
        TAlertTester tester;
        int64_t last = 0;
        int64_t price = 0;
        for (size_t i = 0; i < c.Prices.size(); ++i) {
            if (c.Prices[i]) {
                last = price;
                price = *c.Prices[i];
            }
            EXPECT_EQ(tester.Test("600000", kNameUtf8, last, price, c.Alert1, c.Alert2, kDay),
                      c.Expected[i])
                << "refresh " << i;
        }
    }
}

TEST(AlertTest, SecuritiesAreTestedApart) {
    // The same last/current pair for another security is its own crossing.
    TAlertTester tester;
    EXPECT_FALSE(tester.Test("600000", kNameUtf8, 9800, 10200, 10000, 0, kDay).isEmpty());
    EXPECT_FALSE(tester.Test("000001", "平安银行", 9800, 10200, 10000, 0, kDay).isEmpty());
}

TEST(AlertTest, ALatchedLevelOpensOnTheNextDayAndWhenTheUserChangesIt) {
    TAlertTester tester;
    EXPECT_EQ(tester.Test("600000", kNameUtf8, 10550, 10650, 10600, 0, kDay), Says(kAbove, "10.6"));
    EXPECT_TRUE(tester.Test("600000", kNameUtf8, 10650, 10550, 10600, 0, kDay).isEmpty());
    EXPECT_EQ(tester.Test("600000", kNameUtf8, 10550, 10650, 10600, 0, kDay.addDays(1)),
              Says(kAbove, "10.6"));
    EXPECT_TRUE(
        tester.Test("600000", kNameUtf8, 10650, 10550, 10600, 0, kDay.addDays(1)).isEmpty());
    // A new level is not the one that fired.
    EXPECT_EQ(tester.Test("600000", kNameUtf8, 10550, 10650, 10610, 0, kDay.addDays(1)),
              Says(kAbove, "10.61"));
}

TEST(ChangeAlertTest, PercentOfThePreviousClose) {
    const struct {
        int64_t Price, Close;
        std::optional<int64_t> Hundredths;
    } cases[] = {
        {10502, 10000, 502},      {9498, 10000, -502},      {10000, 10000, 0},
        {10000, 0, std::nullopt}, {0, 10000, std::nullopt}, {3333, 3000, 1110},  // 11.1%
        {1001, 3000, -6663},                                                     // -66.633...%
        {10005, 10000, 5},                                                       // 0.05%
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeHundredths(c.Price, c.Close), c.Hundredths) << c.Price << "/" << c.Close;
    EXPECT_EQ(ChangeAlertText(kName, true, 502), kName + QStringLiteral("涨幅已达 5.02%"));
    EXPECT_EQ(ChangeAlertText(kName, false, -1005), kName + QStringLiteral("跌幅已达 10.05%"));
}

TEST(AlertTest, PriceInShortestDecimalForm) {
    const std::pair<int64_t, const char*> cases[] = {
        {10500, "10.5"}, {8000, "8"},           {10125, "10.125"}, {50, "0.05"},
        {1, "0.001"},    {100000000, "100000"}, {-2500, "-2.5"},   {0, "0"},
    };
    for (const auto& [milli, text] : cases)
        EXPECT_EQ(AlertPriceText(milli), QString::fromLatin1(text)) << milli;
}

TEST(AlertPlaceTest, TaskbarIsWhatTheWorkAreaLeavesAtTheBottom) {
    const QRect screen(0, 0, 1280, 800);
    EXPECT_EQ(TaskbarHeight(screen, QRect(0, 0, 1280, 776)), 24);
    EXPECT_EQ(TaskbarHeight(screen, screen), 0);
    EXPECT_EQ(TaskbarHeight(screen, QRect(0, 30, 1280, 770)), 0);  // panel at the top
    EXPECT_EQ(TaskbarHeight(screen, QRect()), 0);
}

TEST(AlertPlaceTest, SlotsStackUpwardsFromThePanelAtTheRightEdge) {
    struct Case {
        QRect Screen;
        int Taskbar;
        int Slot;
        TAlertPlace Expected;  // Left, StartTop, TargetTop, OutTop
    };
    const Case cases[] = {
        {{0, 0, 1280, 800}, 24, 0, {994, 776, 701, 802}},
        {{0, 0, 1280, 800}, 24, 1, {994, 701, 626, 802}},
        {{0, 0, 1280, 800}, 24, 2, {994, 626, 551, 802}},
        {{0, 0, 1024, 768}, 0, 0, {738, 768, 693, 770}},
        {{1280, 0, 1024, 768}, 0, 1, {2018, 693, 618, 770}},  // a screen right of another
    };
    for (const Case& c : cases) {
        const TAlertPlace p = AlertPlace(c.Screen, c.Taskbar, 281, 70, c.Slot);
        EXPECT_EQ(p.Left, c.Expected.Left);
        EXPECT_EQ(p.StartTop, c.Expected.StartTop);
        EXPECT_EQ(p.TargetTop, c.Expected.TargetTop);
        EXPECT_EQ(p.OutTop, c.Expected.OutTop);
    }
}

namespace {

using TPhase = TAlertMotion::TPhase;

TAlertMotion SlotZero() {
    return TAlertMotion(AlertPlace(QRect(0, 0, 1280, 800), 24, 281, 70, 0));
}

// Steps until the phase changes.
int StepsIn(TAlertMotion& m, TPhase phase) {
    int steps = 0;
    while (m.Phase() == phase && steps < 100000) {
        m.Step();
        ++steps;
    }
    return steps;
}

}  // namespace

TEST(AlertMotionTest, SlidesInWaitsFiveSecondsAndSlidesOut) {
    TAlertMotion m = SlotZero();
    m.Step();
    EXPECT_EQ(m.Top(), 776) << "held back: does not move";

    m.Start();
    m.Step();
    EXPECT_EQ(m.Top(), 774);
    // 75 pixels at 2 a step: the last step stops on the target.
    EXPECT_EQ(StepsIn(m, TPhase::SlidingIn), 38);
    EXPECT_EQ(m.Top(), 701);
    EXPECT_EQ(m.Phase(), TPhase::Waiting);

    EXPECT_EQ(StepsIn(m, TPhase::Waiting), 500);
    EXPECT_EQ(m.Top(), 703) << "the 500th tick already moves";
    StepsIn(m, TPhase::SlidingOut);
    EXPECT_EQ(m.Phase(), TPhase::Done);
    EXPECT_GE(m.Top(), 802);
}

TEST(AlertMotionTest, LeavingMidSlideGoesStraightBackDown) {
    TAlertMotion m = SlotZero();
    m.Start();
    for (int i = 0; i < 10; ++i)
        m.Step();
    m.Leave();
    m.Step();
    EXPECT_EQ(m.Top(), 758);
    EXPECT_EQ(m.Phase(), TPhase::SlidingOut);
    StepsIn(m, TPhase::SlidingOut);
    EXPECT_EQ(m.Phase(), TPhase::Done);
}

TEST(AlertMotionTest, CoarseTimersKeepTheSameTimeline) {
    // The same moments reached with timer ticks of different lengths
    // find the window in the same place.
    struct Checkpoint {
        uint32_t AtMs;
        TPhase Phase;
        int Top;
    };
    const Checkpoint checkpoints[] = {
        {200, TPhase::SlidingIn, 736},                                   // 20 steps
        {400, TPhase::Waiting, 701},                                     // arrived after 390 ms
        {5200, TPhase::Waiting, 701},  {5600, TPhase::SlidingOut, 745},  // leaving since 5390 ms
        {6000, TPhase::Done, 803},
    };
    for (const uint32_t tick : {1u, 10u, 25u, 40u, 200u}) {
        SCOPED_TRACE(tick);
        TAlertMotion m = SlotZero();
        m.Start();
        uint32_t now = 0;
        for (const Checkpoint& c : checkpoints) {
            while (now < c.AtMs) {
                m.Elapse(tick);
                now += tick;
            }
            EXPECT_EQ(m.Phase(), c.Phase) << c.AtMs;
            EXPECT_EQ(m.Top(), c.Top) << c.AtMs;
        }
    }
}

// Which quote service a refresh asks, on a clock the test moves.

#include "quote/sourcepolicy.h"

#include <gtest/gtest.h>

namespace {

using TMode = TQuoteSourcePolicy::TMode;
constexpr TQuoteSource kFirst = TQuoteSource::First;
constexpr TQuoteSource kTencent = TQuoteSource::Tencent;
constexpr int64_t kRetry = TQuoteSourcePolicy::kRetryPreferredMs;

class SourcePolicy : public ::testing::Test {
protected:
    // One refresh: the source chosen, and what came of it.
    TQuoteSource Refresh(bool firstAnswers, bool tencentAnswers = true) {
        const TQuoteSource s = policy_.Choose();
        if (policy_.Report(s, s == kFirst ? firstAnswers : tencentAnswers)) {
            const TQuoteSource other = TQuoteSourcePolicy::Other(s);
            policy_.Report(other, other == kFirst ? firstAnswers : tencentAnswers);
        }
        now_ += 3000;
        return s;
    }

    int64_t now_ = 1000000;
    TQuoteSourcePolicy policy_{[this] { return now_; }};
};

TEST_F(SourcePolicy, TwoFailuresInARowMoveToTheOtherAndThePreferredIsRetried) {
    EXPECT_TRUE(policy_.HongKongToTencent());
    EXPECT_EQ(Refresh(true), kFirst);
    // One failure, then an answer: the count starts again.
    EXPECT_EQ(Refresh(false), kFirst);
    EXPECT_EQ(Refresh(true), kFirst);
    EXPECT_EQ(Refresh(false), kFirst);
    EXPECT_EQ(policy_.InUse(), kFirst);
    EXPECT_EQ(Refresh(false), kFirst);
    // Two in a row: the next ones go to the other service.
    EXPECT_EQ(Refresh(false), kTencent);
    EXPECT_EQ(policy_.InUse(), kTencent);
    EXPECT_EQ(Refresh(false), kTencent);

    // Five minutes after it was left, the preferred one is asked again;
    // still failing, the same refresh goes on to the other.
    now_ += kRetry - 3 * 3000 - 1;
    EXPECT_EQ(Refresh(false), kTencent);
    EXPECT_EQ(Refresh(false), kFirst);
    EXPECT_EQ(policy_.InUse(), kTencent);
    EXPECT_EQ(Refresh(true), kTencent);  // not again before five more minutes
    now_ += kRetry;
    EXPECT_EQ(Refresh(true), kFirst);
    EXPECT_EQ(policy_.InUse(), kFirst);
    EXPECT_EQ(Refresh(true), kFirst);
}

TEST_F(SourcePolicy, TheOtherFailingTwiceGoesBack) {
    Refresh(false);
    Refresh(false);
    EXPECT_EQ(Refresh(false, false), kTencent);
    EXPECT_EQ(Refresh(false, false), kTencent);
    EXPECT_EQ(Refresh(false, false), kFirst);
}

TEST_F(SourcePolicy, AFixedChoiceNeverMoves) {
    policy_.SetMode(TMode::FirstOnly);
    EXPECT_FALSE(policy_.HongKongToTencent());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Refresh(false), kFirst);
    policy_.SetMode(TMode::TencentOnly);
    EXPECT_FALSE(policy_.HongKongToTencent());
    EXPECT_EQ(policy_.InUse(), kTencent);
    now_ += 2 * kRetry;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Refresh(true, false), kTencent);
    // Back to automatic: the preferred one first, whatever came before.
    policy_.SetMode(TMode::Automatic);
    EXPECT_EQ(Refresh(true), kFirst);
}

}  // namespace

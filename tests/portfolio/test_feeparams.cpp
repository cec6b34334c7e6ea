#include "portfolio/feeparams.h"

#include "portfolio/calcgain.h"
#include "store/sqliteinifile.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>

namespace {

TEST(FeeParamsTest, MissingAndUnreadableValuesGiveTheDefaults) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSQLiteIniFile store(dir.filePath(QStringLiteral("tickwell.db")));
    // A store left on another table still reads the fee section.
    store.SetOptionName(QStringLiteral("Stocks"));

    const TFeeParams def = ReadFeeParams(store);
    EXPECT_TRUE(def.OneWay);
    EXPECT_EQ(def.StampPerMille, 1.0f);
    EXPECT_EQ(def.CommissionPerMille, 1.0f);
    EXPECT_EQ(def.CommissionMin, 5.0f);
    EXPECT_EQ(def.TransferPerThousand, 1.0f);
    EXPECT_EQ(def.TransferMin, 1.0f);
    EXPECT_EQ(def.OtherFee, 0.0f);
    EXPECT_FALSE(def.TransferByAmount);

    const QString s = QStringLiteral("ServiceFee");
    store.SetOptionName(QStringLiteral("Option"));
    store.WriteString(s, QStringLiteral("DanXiang"), QStringLiteral("0"));
    store.WriteString(s, QStringLiteral("YHS"), QStringLiteral("2"));
    store.WriteString(s, QStringLiteral("YJ"), QStringLiteral("0.3x"));
    store.WriteString(s, QStringLiteral("YJMini"), QStringLiteral("0"));
    store.WriteString(s, QStringLiteral("GHF"), QStringLiteral("0.6"));
    store.WriteString(s, QStringLiteral("GHFMini"), QStringLiteral("1e99"));
    store.WriteString(s, QStringLiteral("Other"), QStringLiteral("1.5"));
    store.WriteString(s, QStringLiteral("GHFMode"), QStringLiteral("1"));
    store.SetOptionName(QStringLiteral("Stocks"));

    const TFeeParams p = ReadFeeParams(store);
    EXPECT_FALSE(p.OneWay);
    EXPECT_EQ(p.StampPerMille, 2.0f);
    EXPECT_EQ(p.CommissionPerMille, 1.0f);
    EXPECT_EQ(p.CommissionMin, 0.0f);
    EXPECT_EQ(p.TransferPerThousand, 0.6f);
    EXPECT_EQ(p.TransferMin, 1.0f);
    EXPECT_EQ(p.OtherFee, 1.5f);
    EXPECT_TRUE(p.TransferByAmount);

    // Only 0 and 1 are forms; anything else charges by shares.
    store.SetOptionName(QStringLiteral("Option"));
    store.WriteString(s, QStringLiteral("GHFMode"), QStringLiteral("2"));
    EXPECT_FALSE(ReadFeeParams(store).TransferByAmount);
}

TEST(FeeParamsTest, RatesInForceFollowTheDayTheyChanged) {
    const struct {
        QDate day;
        float stamp;
        bool byAmount;
        float transfer;
        float transferMin;
    } cases[] = {
        {QDate(2015, 7, 31), 1.0f, false, 1.0f, 1.0f},
        {QDate(2015, 8, 1), 1.0f, true, 0.02f, 0.0f},
        {QDate(2022, 4, 28), 1.0f, true, 0.02f, 0.0f},
        {QDate(2022, 4, 29), 1.0f, true, 0.01f, 0.0f},
        {QDate(2023, 8, 27), 1.0f, true, 0.01f, 0.0f},
        {QDate(2023, 8, 28), 0.5f, true, 0.01f, 0.0f},
        {QDate(2026, 12, 16), 0.5f, true, 0.01f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        const TFeeParams p = FeesInForce(c.day);
        EXPECT_TRUE(p.OneWay);
        EXPECT_EQ(p.StampPerMille, c.stamp);
        EXPECT_EQ(p.TransferByAmount, c.byAmount);
        EXPECT_EQ(p.TransferPerThousand, c.transfer);
        EXPECT_EQ(p.TransferMin, c.transferMin);
        EXPECT_EQ(p.CommissionPerMille, 0.25f);
        EXPECT_EQ(p.CommissionMin, 5.0f);
    }
    const QString hint = QString::fromStdString(FeesInForceHint(QDate(2026, 3, 2)));
    EXPECT_TRUE(hint.contains(QStringLiteral("印花税0.5‰"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("0.01‰（沪深）"))) << hint.toStdString();
}

TEST(FeeParamsTest, CalculatorTakesRatesPerShareAndTheFlag) {
    TFeeParams p;
    p.OneWay = false;
    p.StampPerMille = 2;
    p.TransferPerThousand = 0.6f;
    p.OtherFee = 1.5f;
    const auto calc = MakeCalcGain(p);
    EXPECT_FALSE(calc->OneWay);
    EXPECT_EQ(calc->StampRate(), 0.002f);
    EXPECT_EQ(calc->CommissionRate(), 0.001f);
    EXPECT_EQ(calc->CommissionMin(), 5.0f);
    EXPECT_EQ(calc->TransferRate(), static_cast<float>(0.6f * 0.001));
    EXPECT_EQ(calc->TransferMin(), 1.0f);
    EXPECT_EQ(calc->OtherFee(), 1.5f);
    EXPECT_TRUE(calc->Code().empty());
    EXPECT_EQ(calc->Count(), 0);
}

}  // namespace

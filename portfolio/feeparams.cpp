#include "portfolio/feeparams.h"

#include "portfolio/calcgain.h"
#include "store/sqliteinifile.h"

#include <QDate>
#include <QString>

#include <cmath>
#include <limits>

namespace {

float ReadFee(TSQLiteIniFile& store, const char* key, float def) {
    const double value = store.ReadFloat(QLatin1String(kFeeSection), QLatin1String(key), def);
    // Beyond the float range the text does not read as a fee at all.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return def;
    return static_cast<float>(value);
}

struct TFeeChange {
    int From;  // yyyymmdd
    float StampPerMille;
    bool TransferByAmount;
    float Transfer;  // per mille of the amount, or yuan per thousand shares
    float TransferMin;
};

// Stamp tax (on sells only throughout) and transfer fee, each row what was
// in force from its day on.
constexpr TFeeChange kFeeChanges[] = {
    {20080919, 1.0f, false, 1.0f, 1.0f},  // stamp tax on sells only
    {20150801, 1.0f, true, 0.02f, 0.0f},  // transfer fee on the amount, both markets
    {20220429, 1.0f, true, 0.01f, 0.0f},  // transfer fee halved
    {20230828, 0.5f, true, 0.01f, 0.0f},  // stamp tax halved
};

const TFeeChange& ChangeInForce(const QDate& day) {
    const int today = day.year() * 10000 + day.month() * 100 + day.day();
    const TFeeChange* found = &kFeeChanges[0];
    for (const TFeeChange& c : kFeeChanges) {
        if (c.From <= today)
            found = &c;
    }
    return *found;
}

QString PerMille(float value) {
    return QString::number(static_cast<double>(value), 'g', 6) + QStringLiteral("‰");
}

}  // namespace

TFeeParams FeesInForce(const QDate& day) {
    const TFeeChange& c = ChangeInForce(day);
    TFeeParams p;
    p.OneWay = true;
    p.StampPerMille = c.StampPerMille;
    p.CommissionPerMille = 0.25f;
    p.CommissionMin = 5;
    p.TransferPerThousand = c.Transfer;
    p.TransferByAmount = c.TransferByAmount;
    p.TransferMin = c.TransferMin;
    p.OtherFee = 0;
    return p;
}

std::string FeesInForceHint(const QDate& day) {
    const TFeeChange& c = ChangeInForce(day);
    const QString transfer =
        c.TransferByAmount
            ? QStringLiteral("过户费成交金额的%1（沪深）").arg(PerMille(c.Transfer))
            : QStringLiteral("过户费%1元/千股（沪市）").arg(QString::number(c.Transfer, 'g', 6));
    return QStringLiteral("现行费率：印花税%1（卖出），%2，佣金以券商为准（常见0.25‰，最低5元）。")
        .arg(PerMille(c.StampPerMille), transfer)
        .toStdString();
}

TFeeParams ReadFeeParams(TSQLiteIniFile& store) {
    store.SetOptionName(QStringLiteral("Option"));
    const TFeeParams def;
    TFeeParams p;
    p.OneWay = store.ReadBool(QLatin1String(kFeeSection), QStringLiteral("DanXiang"), def.OneWay);
    p.StampPerMille = ReadFee(store, "YHS", def.StampPerMille);
    p.CommissionPerMille = ReadFee(store, "YJ", def.CommissionPerMille);
    p.CommissionMin = ReadFee(store, "YJMini", def.CommissionMin);
    p.TransferPerThousand = ReadFee(store, "GHF", def.TransferPerThousand);
    p.TransferMin = ReadFee(store, "GHFMini", def.TransferMin);
    // A store without the key has always charged by shares.
    p.TransferByAmount =
        store.ReadInteger(QLatin1String(kFeeSection), QStringLiteral("GHFMode"), 0) == 1;
    p.OtherFee = ReadFee(store, "Other", def.OtherFee);
    return p;
}

std::unique_ptr<TCalcGain> MakeCalcGain(const TFeeParams& p) {
    auto calc = std::make_unique<TCalcGain>(
        static_cast<float>(p.StampPerMille * 0.001),
        static_cast<float>(p.CommissionPerMille * 0.001), p.CommissionMin,
        static_cast<float>(p.TransferPerThousand * 0.001), p.TransferMin, p.OtherFee);
    calc->OneWay = p.OneWay;
    calc->TransferByAmount = p.TransferByAmount;
    return calc;
}

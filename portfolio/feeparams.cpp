#include "portfolio/feeparams.h"

#include "portfolio/calcgain.h"
#include "store/sqliteinifile.h"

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

}  // namespace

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
    p.OtherFee = ReadFee(store, "Other", def.OtherFee);
    return p;
}

std::unique_ptr<TCalcGain> MakeCalcGain(const TFeeParams& p) {
    auto calc = std::make_unique<TCalcGain>(
        static_cast<float>(p.StampPerMille * 0.001),
        static_cast<float>(p.CommissionPerMille * 0.001), p.CommissionMin,
        static_cast<float>(p.TransferPerThousand * 0.001), p.TransferMin, p.OtherFee);
    calc->OneWay = p.OneWay;
    return calc;
}

#pragma once

#include <memory>

class TCalcGain;
class TSQLiteIniFile;

// The fee settings as the user entered them (section "ServiceFee" of table
// "Option"); the defaults are those of a first run.
struct TFeeParams {
    bool OneWay = true;             // "DanXiang": stamp tax on sells only
    float StampPerMille = 1;        // "YHS", per mille of the amount
    float CommissionPerMille = 1;   // "YJ", per mille of the amount
    float CommissionMin = 5;        // "YJMini", yuan per trade
    float TransferPerThousand = 1;  // "GHF", yuan per thousand shares
    float TransferMin = 1;          // "GHFMini", yuan per trade
    float OtherFee = 0;             // "Other", yuan per trade
};

inline constexpr const char* kFeeSection = "ServiceFee";

// Reads the seven keys from table "Option" (made the store's current
// table); a missing or unreadable value gives its default.
TFeeParams ReadFeeParams(TSQLiteIniFile& store);

// A calculator with these fees, the per mille rates turned into fractions.
std::unique_ptr<TCalcGain> MakeCalcGain(const TFeeParams& params);

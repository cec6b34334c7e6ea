#pragma once

#include <memory>
#include <string>

class QDate;
class TCalcGain;
class TSQLiteIniFile;

// The fee settings as the user entered them (section "ServiceFee" of table
// "Option"); the defaults are those of a first run.
struct TFeeParams {
    bool OneWay = true;             // "DanXiang": stamp tax on sells only
    float StampPerMille = 1;        // "YHS", per mille of the amount
    float CommissionPerMille = 1;   // "YJ", per mille of the amount
    float CommissionMin = 5;        // "YJMini", yuan per trade
    float TransferPerThousand = 1;  // "GHF": yuan per thousand shares, or per mille (below)
    bool TransferByAmount = false;  // "GHFMode" 1: "GHF" per mille of the amount, both markets
    float TransferMin = 1;          // "GHFMini", yuan per trade
    float OtherFee = 0;             // "Other", yuan per trade
};

inline constexpr const char* kFeeSection = "ServiceFee";

// The fees a new store starts with: the taxes and transfer fee in force on
// `day` (one table, each row from the day it took effect) and a commission
// of 0.25 per mille, at least 5 yuan, as brokers commonly charge.
TFeeParams FeesInForce(const QDate& day);

// One line for the fee page naming those rates.
std::string FeesInForceHint(const QDate& day);

// Reads the eight keys from table "Option" (made the store's current
// table); a missing or unreadable value gives its default.
TFeeParams ReadFeeParams(TSQLiteIniFile& store);

// A calculator with these fees, the per mille rates turned into fractions.
std::unique_ptr<TCalcGain> MakeCalcGain(const TFeeParams& params);

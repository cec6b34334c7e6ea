#pragma once

#include <QString>

#include <vector>

class TRecordLists;

// One picture kind of the chart-picture service: the combo box text and
// the kind in the picture's path.
struct TPictureKind {
    const char* Item;
    const char* Kind;
};
inline constexpr TPictureKind kKLineKinds[] = {
    {"分时图", "min"},  {"5分钟K线", "mink5"}, {"15分钟K线", "mink15"}, {"30分钟K线", "mink30"},
    {"日K线", "daily"}, {"周K线", "weekly"},   {"月K线", "monthly"},
};
inline constexpr TPictureKind kTLineKinds[] = {
    {"MACD", "macd"}, {"TRIX", "trix"}, {"DMI", "dmi"}, {"EXPMA", "expma"}, {"BRAR", "brar"},
    {"CR", "cr"},     {"VR", "vr"},     {"PSY", "psy"}, {"OBV", "obv"},     {"ASI", "asi"},
    {"EMV", "emv"},   {"WVAD", "wvad"}, {"RSI", "rsi"}, {"W%R", "wr"},      {"KDJ", "kdj"},
    {"ROC", "roc"},   {"MIKE", "mike"}, {"DMA", "dma"}, {"BOLL", "boll"},   {"BIAS", "bias"},
    {"CCI", "cci"},
};
inline constexpr int kDailyKLine = 4;

// The address of a kind's pictures up to and including "/n/"; empty when
// the chart host setting names no usable host.
QString PictureBase(const QString& chartHost, const char* kind);

// A security or index the picture window can step through.
struct TPictureEntry {
    QString Code;  // the request code, e.g. sh600000
    QString Name;
};
// Watched securities in list order, then the indices; Hong Kong codes and
// separator rows are left out. Takes the list lock.
std::vector<TPictureEntry> PictureEntries(const TRecordLists& lists);

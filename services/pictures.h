#pragma once

#include "quote/servicesetup.h"
#include "quote/workerthread.h"

#include <QByteArray>
#include <QString>

#include <functional>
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

// Fetches one picture into memory on its own thread, bounded in size and
// in time (a service trickling a byte now and then runs into the deadline),
// and hands the error text (empty on success) and the bytes to `done` on
// that thread; not at all when the run was aborted.
class TGetPictureThread final : public TBackgroundWork {
public:
    using TDone = std::function<void(const QString& error, const QByteArray& bytes)>;
    TGetPictureThread(QString address, TServiceSetup setup, TDone done);
    void Abort() override { thread_.Abort(); }
    bool Finished() const override { return thread_.Finished(); }
    void Join() override { thread_.Join(); }

private:
    const QString address_;
    const TServiceSetup setup_;
    const TDone done_;
    TWorkerThread thread_;  // last
};

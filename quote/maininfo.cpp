#include "quote/maininfo.h"

#include "intraday/realtimedata.h"

TMainInfo::TMainInfo() = default;
TMainInfo::~TMainInfo() = default;

TQuoteData TMainInfo::Quote() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return quote_;
}

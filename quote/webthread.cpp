#include "quote/webthread.h"

#include "quote/marketrules.h"

#include "quote/recordlists.h"

#include <utility>

namespace {

void AppendStockCode(std::string& codes, const std::string& codeEx) {
    switch (codeEx.size()) {
        case 5:
            codes += "hk";
            codes += codeEx;
            codes += ',';
            break;
        case 6:
            if (codeEx.compare(0, 2, "hk") == 0) {
                codes += codeEx;
                codes += ',';
            } else if (BoardOf(codeEx) == TBoard::Beijing) {
                codes += "bj";
                codes += codeEx;
                codes += ',';
            } else {
                // Market not known yet: the service answers for the one
                // that exists, and the parser learns the full code.
                codes += "sz";
                codes += codeEx;
                codes += ",sh";
                codes += codeEx;
                codes += ',';
            }
            break;
        case 7:
        case 8:
            codes += codeEx;
            codes += ',';
            break;
        default:
            codes += codeEx;
            break;
    }
}

}  // namespace

std::string BuildStockCodes(const TRecordLists& lists) {
    std::lock_guard<std::recursive_mutex> lock(lists.ListLock());
    std::string codes;
    codes.reserve(lists.StockRecords().size() * 9);
    for (const auto& record : lists.StockRecords())
        record->Read([&codes](const TQuoteData& q) { AppendStockCode(codes, q.CodeEx); });
    return codes;
}

std::string BuildIndexCodes(const TRecordLists& lists) {
    std::lock_guard<std::recursive_mutex> lock(lists.ListLock());
    std::string codes;
    for (const auto& record : lists.IndexRecords()) {
        codes += record->Code;
        codes += ',';
    }
    return codes;
}

TWebThread::TWebThread(TRecordLists& lists, const ServicesFactory& makeServices,
                       uint64_t generation, Notify notify)
    : lists_(lists),
      generation_(generation),
      notify_(std::move(notify)),
      services_(makeServices(abandoned_)) {
    services_.StillWanted = [this] { return !abandoned_.load(); };
    thread_ = std::thread([this] { Execute(); });
}

TWebThread::~TWebThread() {
    if (!Finished())
        Abandon();
    if (thread_.joinable())
        thread_.join();
}

void TWebThread::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    releasedFlag_ = true;
    released_.notify_all();
}

void TWebThread::Abandon() {
    abandoned_.store(true);
    Release();
}

void TWebThread::Execute() {
    try {
        std::string indexCodes, stockCodes;
        {
            std::lock_guard<std::recursive_mutex> lock(lists_.ListLock());
            indexCodes = BuildIndexCodes(lists_);
            stockCodes = BuildStockCodes(lists_);
        }
        TGetWebData data(lists_, std::move(services_));
        data.GetData(stockCodes, indexCodes);
    } catch (...) {
        // A refresh that broke off still sends its notice: the window
        // redraws with the values it has.
    }
    NotifyAndWait();
    state_.store(State::Finished);
}

void TWebThread::NotifyAndWait() {
    {
        std::lock_guard<std::recursive_mutex> lock(lists_.ListLock());
        if (abandoned_.load() || !notify_)
            return;
    }
    state_.store(State::Waiting);
    notify_(generation_);
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return releasedFlag_; });
}

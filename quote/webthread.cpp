#include "quote/webthread.h"

#include "quote/marketrules.h"

#include "quote/recordlists.h"
#include "quote/sourcepolicy.h"
#include "quote/tencentquotes.h"

#include <memory>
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

// Moves the Hong Kong codes ("hk…") of a comma-terminated list to `hk`.
void TakeHongKong(std::string& codes, std::string& hk) {
    std::string rest;
    size_t start = 0;
    while (start < codes.size()) {
        size_t end = codes.find(',', start);
        end = end == std::string::npos ? codes.size() : end + 1;
        (codes.compare(start, 2, "hk") == 0 ? hk : rest).append(codes, start, end - start);
        start = end;
    }
    codes = std::move(rest);
}

std::unique_ptr<TQuoteReader> MakeReader(TQuoteSource source, TRecordLists& lists,
                                         const TQuoteServices& services) {
    if (source == TQuoteSource::Tencent)
        return std::make_unique<TTencentQuotes>(lists, services);
    return std::make_unique<TGetWebData>(lists, services);
}

// Asks `other` for the codes `asked` left without a quote although it
// answered (a quote reply, not a failure): codes that service does not
// carry.
void AskOtherForUnanswered(const TQuoteReader& asked, TQuoteReader& other,
                           const std::string& stockCodes, const std::string& indexCodes) {
    const std::string stocks = asked.UnansweredStocks(stockCodes);
    const std::string indices = asked.UnansweredIndices(indexCodes);
    if (!stocks.empty() || !indices.empty()) {
        other.AskEmptyLists(false);
        other.GetData(stocks, indices);
    }
}

// One refresh from the service the policy chooses; without a policy from
// the first one. In automatic mode a code one service leaves unanswered
// goes to the other in the same refresh; that does not count as a failure
// of either.
void FetchQuotes(TRecordLists& lists, const TQuoteServices& services, std::string stockCodes,
                 std::string indexCodes) {
    TQuoteSourcePolicy* const policy = services.Policy.get();
    if (!policy) {
        TGetWebData(lists, services).GetData(stockCodes, indexCodes);
        return;
    }
    const TQuoteSource source = policy->Choose();
    const bool automatic = policy->HongKongToTencent();
    std::string hkStocks, hkIndices;
    if (source != TQuoteSource::Tencent && automatic) {
        TakeHongKong(stockCodes, hkStocks);
        TakeHongKong(indexCodes, hkIndices);
    }
    const TQuoteSource other = TQuoteSourcePolicy::Other(source);
    const std::unique_ptr<TQuoteReader> reader = MakeReader(source, lists, services);
    const bool answered = reader->GetData(stockCodes, indexCodes);
    if (policy->Report(source, answered)) {
        policy->Report(other, MakeReader(other, lists, services)->GetData(stockCodes, indexCodes));
    } else if (answered && automatic) {
        AskOtherForUnanswered(*reader, *MakeReader(other, lists, services), stockCodes, indexCodes);
    }
    // Hong Kong codes the second service does not answer are asked from
    // the first.
    if (!hkStocks.empty() || !hkIndices.empty()) {
        TTencentQuotes tencent(lists, services);
        TGetWebData first(lists, services);
        first.AskEmptyLists(false);
        if (!tencent.GetData(hkStocks, hkIndices))
            first.GetData(hkStocks, hkIndices);
        else
            AskOtherForUnanswered(tencent, first, hkStocks, hkIndices);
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
        FetchQuotes(lists_, services_, std::move(stockCodes), std::move(indexCodes));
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

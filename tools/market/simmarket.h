#pragma once

#include "tools/market/httpmessage.h"
#include "tools/market/marketoptions.h"
#include "tools/market/pushreceiver.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TMarketCatalogue;
class TMarketClock;
class TPriceModel;
class TReplyBuilder;
class TRequestLog;
class THttpServer;

// A text message the SMS gateway received, fields decoded to UTF-8.
struct TSmsMessage {
    std::string username, password, sendto, message;
};

// The simulated market: every remote service Tickwell talks to, served
// on 127.0.0.1 from one seeded market and one simulated clock.
//
//   TSimMarket market(options);
//   if (market.Start(&error)) use(market.Port());
class TSimMarket final {
public:
    explicit TSimMarket(TMarketOptions options);
    ~TSimMarket();
    TSimMarket(const TSimMarket&) = delete;
    TSimMarket& operator=(const TSimMarket&) = delete;

    bool Start(std::string* error = nullptr);
    void Stop();
    uint16_t Port() const;
    std::string BaseUrl() const;  // http://127.0.0.1:PORT

    TMarketClock& Clock() { return *clock_; }
    const TMarketCatalogue& Catalogue() const { return *catalogue_; }
    const TPriceModel& Model() const { return *model_; }

    TFaultSwitches Faults() const;
    void SetFaults(const TFaultSwitches& faults);

    // The most recent requests (up to 10000, bodies cut at 64 KiB), oldest first.
    std::vector<THttpRequest> Requests() const;
    std::vector<TSmsMessage> SmsMessages() const;
    // What the push services took, oldest first.
    std::vector<TPushMessage> PushMessages() const;

    // Answers one request as the server would; public so that benchmarks
    // can measure the replies without sockets.
    THttpResponse Handle(const THttpRequest& request);

private:
    THttpResponse Route(const THttpRequest& request, const TFaultSwitches& fault);
    THttpResponse Control(const THttpRequest& request);
    THttpResponse ListService(const THttpRequest& request, const TFaultSwitches& fault);
    THttpResponse Sms(const THttpRequest& request);
    std::optional<THttpResponse> Push(const THttpRequest& request, bool refuse);
    TFaultSwitches TakeFaults(std::string_view path);

    TMarketOptions options_;
    std::unique_ptr<TMarketCatalogue> catalogue_;
    std::unique_ptr<TPriceModel> model_;
    std::unique_ptr<TMarketClock> clock_;
    std::unique_ptr<TReplyBuilder> builder_;
    std::unique_ptr<TRequestLog> log_;
    std::string installer_;
    std::string manifest_;           // empty: none served
    std::string manifestSignature_;  // empty: none served
    std::atomic<long> sequence_{0};

    mutable std::mutex mutex_;  // guards the four members below
    TFaultSwitches faults_;
    std::deque<THttpRequest> requests_;
    std::vector<TSmsMessage> sms_;
    std::vector<TPushMessage> pushes_;

    std::unique_ptr<THttpServer> server_;
};

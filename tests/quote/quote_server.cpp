#include "tests/quote/quote_server.h"

#include "quote/gbk.h"

#include <chrono>

namespace {
constexpr auto kHoldLimit = std::chrono::seconds(10);
constexpr auto kSlice = std::chrono::milliseconds(20);
}  // namespace

TQuoteServer::TQuoteServer() : listener_([this](loopback::TConnection& c) { Serve(c); }) {}

TQuoteServer::~TQuoteServer() {
    listener_.Stop();
}

std::string TQuoteServer::Host() const {
    return "127.0.0.1:" + std::to_string(listener_.Port());
}

void TQuoteServer::SetQuote(const std::string& code, const std::string& values) {
    std::lock_guard lock(mutex_);
    quotes_[code] = values;
}

void TQuoteServer::SetHold(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
}

void TQuoteServer::ReleaseHeld() {
    std::lock_guard lock(mutex_);
    ++releases_;
    changed_.notify_all();
}

std::vector<loopback::TRequest> TQuoteServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> TQuoteServer::Targets() const {
    std::vector<std::string> targets;
    for (const auto& request : Requests())
        targets.push_back(request.Target);
    return targets;
}

bool TQuoteServer::WaitForRequests(size_t n, int maxMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(maxMs),
                             [&] { return requests_.size() >= n; });
}

size_t TQuoteServer::Answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
}

std::string TQuoteServer::Reply(const std::string& target) const {
    constexpr std::string_view kPath = "/list=";
    if (target.compare(0, kPath.size(), kPath) != 0)
        return std::string();
    std::string reply;
    size_t from = kPath.size();
    while (from < target.size()) {
        size_t comma = target.find(',', from);
        if (comma == std::string::npos)
            comma = target.size();
        const std::string code = target.substr(from, comma - from);
        from = comma + 1;
        if (code.empty())
            continue;
        const auto it = quotes_.find(code);
        reply += "var hq_str_" + code + "=\"" + (it == quotes_.end() ? "" : it->second) + "\";\n";
    }
    return EncodeGbk(reply);
}

void TQuoteServer::Serve(loopback::TConnection& connection) {
    loopback::TRequest request;
    if (!connection.ReadRequest(request))
        return;
    std::string body;
    {
        std::unique_lock lock(mutex_);
        requests_.push_back(request);
        changed_.notify_all();
        const bool held = hold_;
        const size_t epoch = releases_;
        const auto until = std::chrono::steady_clock::now() + kHoldLimit;
        while (held && releases_ == epoch && !connection.Stopping() &&
               std::chrono::steady_clock::now() < until)
            changed_.wait_for(lock, kSlice);
        if (connection.Stopping())
            return;
        body = Reply(request.Target);
    }
    const bool sent = connection.Send(loopback::Response(200, "OK", body));
    std::lock_guard lock(mutex_);
    if (sent)
        ++answered_;
    changed_.notify_all();
}

std::string AShareValues(const std::string& name, const std::string& prevClose,
                         const std::string& price, const std::string& time) {
    // name, open, previous close, price, high, low, bid, ask, volume, amount,
    // five bid levels, five ask levels (volume, price), date, time, status
    std::string v = name + "," + prevClose + "," + prevClose + "," + price + "," + price + "," +
                    prevClose + "," + price + "," + price + ",1000000,10000000.000";
    for (int i = 0; i < 10; ++i)
        v += ",100," + price;
    return v + ",2026-12-15," + time + ",00";
}

std::string IndexValues(const std::string& name, const std::string& prevClose,
                        const std::string& price) {
    std::string v = name + "," + prevClose + "," + prevClose + "," + price + "," + price + "," +
                    prevClose + ",0,0,250000000,300000000000";
    for (int i = 0; i < 20; ++i)
        v += ",0";
    return v + ",2026-12-15,10:30:00,00";
}

#pragma once

#include "tests/quote/loopback_http.h"

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A quote service on 127.0.0.1: "/list=" followed by codes answers one GBK
// statement per code, empty quotes for codes it does not know. Replies are
// made when they are sent, so values changed while a request is held show
// in its reply.
class TQuoteServer final {
public:
    TQuoteServer();
    ~TQuoteServer();
    TQuoteServer(const TQuoteServer&) = delete;
    TQuoteServer& operator=(const TQuoteServer&) = delete;

    // The host setting that points here: "127.0.0.1:<port>".
    std::string Host() const;
    // Values of a code's statement, UTF-8, without the quotes.
    void SetQuote(const std::string& code, const std::string& values);
    // Requests that arrive while hold is set wait unanswered until
    // ReleaseHeld() (10 s at most).
    void SetHold(bool hold);
    void ReleaseHeld();

    std::vector<loopback::TRequest> Requests() const;
    std::vector<std::string> Targets() const;
    // Until n requests have arrived or maxMs have passed.
    bool WaitForRequests(size_t n, int maxMs) const;
    size_t Answered() const;

private:
    void Serve(loopback::TConnection& connection);
    std::string Reply(const std::string& target) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::string> quotes_;
    bool hold_ = false;
    size_t releases_ = 0;
    std::vector<loopback::TRequest> requests_;
    size_t answered_ = 0;
    loopback::TListener listener_;  // last: stopped before the members above go
};

// Values of an A-share statement with the given name, prices and time.
std::string AShareValues(const std::string& name, const std::string& prevClose,
                         const std::string& price, const std::string& time = "10:30:00");
// Values of a mainland index statement.
std::string IndexValues(const std::string& name, const std::string& prevClose,
                        const std::string& price);

#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One request as the simulated server received it.
struct THttpRequest {
    std::string method;
    std::string target;   // as sent: path and query, not decoded
    std::string version;  // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First header of that name (case-insensitive), empty when absent.
    std::string Header(std::string_view name) const;
    std::string_view Path() const;   // target up to "?"
    std::string_view Query() const;  // after "?", empty when none
    // Value of a query parameter, as sent (not decoded); empty when absent.
    std::string_view QueryValue(std::string_view key) const;
    bool WantsKeepAlive() const;
};

// What the server does with a request.
struct THttpResponse {
    enum class TAction {
        Reply,  // send status, headers and body
        Stall,  // hold the connection open and never answer
        Close,  // close the connection without a byte
    };
    TAction action = TAction::Reply;
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    int delayMs = 0;    // wait this long before acting
    bool cut = false;   // announce the whole body, send half of it, close
    int trickleMs = 0;  // send the reply a byte at a time, this far apart
};

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A tiny blocking HTTP/1.1 client for 127.0.0.1, with a bound on every
// wait: what the market's tests and benchmarks use to talk to it.
struct TProbeReply {
    enum class TOutcome {
        Reply,     // a complete reply arrived
        Closed,    // the server closed before a complete reply
        TimedOut,  // nothing complete within the time allowed
        Failed,    // could not connect or send
    };
    TOutcome outcome = TOutcome::Failed;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    size_t received = 0;  // bytes received in all, head included

    bool Ok() const { return outcome == TOutcome::Reply; }
    std::string Header(std::string_view name) const;
};

// One connection, reusable for several requests while the server keeps it.
class THttpProbe final {
public:
    explicit THttpProbe(uint16_t port) : port_(port) {}
    ~THttpProbe();
    THttpProbe(const THttpProbe&) = delete;
    THttpProbe& operator=(const THttpProbe&) = delete;

    // Sends raw request bytes (connecting first when needed) and reads one reply.
    TProbeReply Exchange(std::string_view rawRequest, int timeoutMs);
    bool Connected() const { return fd_ >= 0; }
    void Close();

private:
    bool Connect(int timeoutMs);

    uint16_t port_;
    int fd_ = -1;
    std::string buffer_;
};

// One request on a fresh connection, "Connection: close".
TProbeReply ProbeGet(uint16_t port, std::string_view target, int timeoutMs = 5000);
TProbeReply ProbePost(uint16_t port, std::string_view target, std::string_view contentType,
                      std::string_view body, int timeoutMs = 5000);

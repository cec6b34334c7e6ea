#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// Small servers on 127.0.0.1 for the HTTP client's tests: an origin server
// with fixed routes, an HTTP proxy that can insist on Basic credentials and
// a SOCKS 4 proxy. Every wait is bounded; stopping a server ends its
// connections within a few tens of milliseconds.
namespace loopback {

struct TRequest {
    std::string Method;
    std::string Target;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;

    // First header of that name (case-insensitive), "" when absent.
    std::string Header(std::string_view name) const;
    int HeaderCount(std::string_view name) const;
};

// One accepted connection.
class TConnection final {
public:
    TConnection(int fd, const std::atomic<bool>& stop);
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    int Fd() const { return m_fd; }
    bool Stopping() const { return m_stop.load(); }
    // Reads one request (headers and a Content-Length body). False when the
    // peer sent something else, closed, or took longer than a few seconds;
    // whatever arrived is left in Raw().
    bool ReadRequest(TRequest& request);
    // Exactly n bytes, within a few seconds.
    bool ReadExact(size_t n, std::string& out);
    bool Send(std::string_view bytes);
    // Until the peer closes, the server stops, or maxMs pass.
    void WaitForClose(int maxMs);
    // Copies bytes both ways until one side closes (at most maxMs).
    void Relay(int otherFd, int maxMs);
    const std::string& Raw() const { return m_raw; }

private:
    // Up to maxMs for more bytes; false on close, error or time-out.
    bool Fill(int maxMs);

    int m_fd;
    const std::atomic<bool>& m_stop;
    std::string m_raw;  // read but not yet consumed
};

// Listens on 127.0.0.1 at a free port and runs the handler for each
// connection on a thread of its own.
class TListener final {
public:
    using Handler = std::function<void(TConnection&)>;
    explicit TListener(Handler handler);
    ~TListener();
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;

    uint16_t Port() const { return m_port; }
    // Connections accepted so far.
    int Accepts() const { return m_accepts.load(); }
    void Stop();

private:
    void AcceptLoop();

    Handler m_handler;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepts{0};
    int m_fd = -1;
    uint16_t m_port = 0;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

// A blocking connection to 127.0.0.1:port, -1 on failure.
int ConnectLoopback(uint16_t port);
// A port that was free a moment ago and has nothing listening on it.
uint16_t ClosedPort();

// With "Connection: close" unless keepAlive.
std::string Response(int status, std::string_view reason, std::string_view body,
                     std::string_view extraHeaders = {}, bool keepAlive = false);

// Body of "/text": GBK bytes, a NUL and a high byte, so that any decoding
// or C-string handling on the way shows.
std::string TextBody();
// Body of "/big": 300000 bytes of every value.
std::string BigBody();

// Routes, matched on the path before any "?":
//   /text      200, TextBody()
//   /big       200, BigBody()
//   /empty     200, no body
//   /missing   404 with a body
//   /echo      200, "<method> <body>"
//   /redirect  302 to /text, body "moved"
//   /auth407   407 with a body, always
//   /stall     reads the request, never answers
//   /stall-body  headers and 10 of 100 promised bytes, then nothing
//   /trickle   "slow-but-sure", one byte every 100 ms
//   /endless   200 without a length, then 64 KB pieces until the client
//              hangs up (at most 1 GB)
// Anything that does not start like an HTTP request gets a 400.
//
// What becomes of a connection after a reply:
//   Never              "Connection: close", closed
//   KeepAlive          kept for the next request unless the request asked
//                      for close ("/stall*" and "/endless" always close)
//   ClosesAfterReply   promises keep-alive, then closes anyway, as a server
//                      does whose idle limit runs out
//   DropsSecondRequest kept, but the next request on it is read and the
//                      connection closed without an answer
enum class TReuse { Never, KeepAlive, ClosesAfterReply, DropsSecondRequest };

class THttpServer final {
public:
    explicit THttpServer(TReuse reuse = TReuse::Never);
    ~THttpServer();

    uint16_t Port() const { return m_listener.Port(); }
    int Accepts() const { return m_listener.Accepts(); }
    // "http://127.0.0.1:<port>" + path
    std::string Url(std::string_view path) const;
    std::vector<TRequest> Requests() const;
    void Clear();

private:
    void Serve(TConnection& connection);
    // False when the connection must close after this answer.
    bool Answer(TConnection& connection, const TRequest& request, bool keepAlive);

    const TReuse m_reuse;
    mutable std::mutex m_mutex;
    std::vector<TRequest> m_requests;
    TListener m_listener;  // last: stopped before the members above go
};

// Forwards absolute-form requests and CONNECT tunnels to 127.0.0.1 only.
// With a user name it answers 407 until a request carries
// "Proxy-Authorization: Basic base64(user:pass)".
class THttpProxy final {
public:
    static constexpr const char* kDenyBody = "proxy: credentials, please";

    explicit THttpProxy(std::string user = {}, std::string pass = {});
    ~THttpProxy();

    uint16_t Port() const { return m_listener.Port(); }
    std::vector<TRequest> Requests() const;
    void Clear();

private:
    void Serve(TConnection& connection);

    std::string m_expected;  // the Proxy-Authorization value that passes
    mutable std::mutex m_mutex;
    std::vector<TRequest> m_requests;
    TListener m_listener;
};

struct TSocksRequest {
    int Version = 0;
    int Command = 0;
    std::string Host;
    uint16_t Port = 0;
};

// SOCKS 4 CONNECT to 127.0.0.1 only.
class TSocks4Proxy final {
public:
    TSocks4Proxy();
    ~TSocks4Proxy();

    uint16_t Port() const { return m_listener.Port(); }
    std::vector<TSocksRequest> Requests() const;

private:
    void Serve(TConnection& connection);

    mutable std::mutex m_mutex;
    std::vector<TSocksRequest> m_requests;
    TListener m_listener;
};

}  // namespace loopback

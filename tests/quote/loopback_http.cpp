#include "tests/quote/loopback_http.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

namespace loopback {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kSliceMs = 20;         // how often a wait looks at the stop flag
constexpr int kReadLimitMs = 5000;   // longest wait for a request
constexpr int kHoldLimitMs = 10000;  // longest a stalled answer is held
constexpr size_t kHeaderLimit = 65536;

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

int ElapsedMs(SteadyClock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count());
}

std::string PathOf(const std::string& target) {
    return target.substr(0, target.find('?'));
}

// "127.0.0.1:8080" from "http://127.0.0.1:8080/x" or "127.0.0.1:8080";
// false unless the host is 127.0.0.1 with a port.
bool LoopbackPort(std::string_view hostPort, uint16_t& port) {
    constexpr std::string_view kHost = "127.0.0.1:";
    if (hostPort.substr(0, kHost.size()) != kHost)
        return false;
    const std::string digits(hostPort.substr(kHost.size()));
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int value = std::stoi(digits);
    if (value <= 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

std::string TRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : Headers)
        if (SameName(key, name))
            return value;
    return std::string();
}

int TRequest::HeaderCount(std::string_view name) const {
    return static_cast<int>(std::count_if(Headers.begin(), Headers.end(),
                                          [&](const auto& h) { return SameName(h.first, name); }));
}

TConnection::TConnection(int fd, const std::atomic<bool>& stop) : m_fd(fd), m_stop(stop) {}

TConnection::~TConnection() {
    ::close(m_fd);
}

bool TConnection::Fill(int maxMs) {
    const auto start = SteadyClock::now();
    while (!Stopping()) {
        const int left = maxMs - ElapsedMs(start);
        if (left <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, std::min(kSliceMs, left));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        char buffer[16384];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        m_raw.append(buffer, static_cast<size_t>(got));
        return true;
    }
    return false;
}

bool TConnection::ReadRequest(TRequest& request) {
    const auto start = SteadyClock::now();
    size_t end;
    while ((end = m_raw.find("\r\n\r\n")) == std::string::npos) {
        // A request line starts with a capital letter; anything else (a TLS
        // hello, say) is not for us.
        if (!m_raw.empty() && !std::isupper(static_cast<unsigned char>(m_raw[0])))
            return false;
        if (m_raw.size() > kHeaderLimit || !Fill(kReadLimitMs - ElapsedMs(start)))
            return false;
    }
    const std::string head = m_raw.substr(0, end);
    m_raw.erase(0, end + 4);

    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const size_t space1 = first.find(' ');
    const size_t space2 = first.find(' ', space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos)
        return false;
    request = TRequest();
    request.Method = first.substr(0, space1);
    request.Target = first.substr(space1 + 1, space2 - space1 - 1);
    while (lineEnd != std::string::npos) {
        const size_t from = lineEnd + 2;
        lineEnd = head.find("\r\n", from);
        const std::string line = head.substr(from, lineEnd - from);
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.Headers.emplace_back(line.substr(0, colon), value);
    }
    const std::string length = request.Header("Content-Length");
    if (length.empty())
        return true;
    size_t size = 0;
    const auto [rest, error] = std::from_chars(length.data(), length.data() + length.size(), size);
    if (error != std::errc() || rest != length.data() + length.size() || size > (1u << 24))
        return false;
    return ReadExact(size, request.Body);
}

bool TConnection::ReadExact(size_t n, std::string& out) {
    const auto start = SteadyClock::now();
    while (m_raw.size() < n)
        if (!Fill(kReadLimitMs - ElapsedMs(start)))
            return false;
    out = m_raw.substr(0, n);
    m_raw.erase(0, n);
    return true;
}

bool TConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

void TConnection::WaitForClose(int maxMs) {
    const auto start = SteadyClock::now();
    while (Fill(maxMs - ElapsedMs(start)))
        m_raw.clear();
}

void TConnection::Relay(int otherFd, int maxMs) {
    // Bytes read past the request belong to the other side.
    if (!m_raw.empty()) {
        ::send(otherFd, m_raw.data(), m_raw.size(), MSG_NOSIGNAL);
        m_raw.clear();
    }
    const auto start = SteadyClock::now();
    while (!Stopping() && ElapsedMs(start) < maxMs) {
        pollfd p[2] = {{m_fd, POLLIN, 0}, {otherFd, POLLIN, 0}};
        const int ready = ::poll(p, 2, kSliceMs);
        if (ready < 0 && errno != EINTR)
            return;
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[16384];
            const ssize_t got = ::recv(p[i].fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            const int to = i == 0 ? otherFd : m_fd;
            if (::send(to, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got)
                return;
        }
    }
}

TListener::TListener(Handler handler) : m_handler(std::move(handler)) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_fd, 64) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;  // Port() stays 0 and every test using it fails
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

TListener::~TListener() {
    Stop();
}

void TListener::AcceptLoop() {
    while (!m_stop.load()) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, kSliceMs) <= 0)
            continue;
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        m_accepts.fetch_add(1);
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, fd] {
            TConnection connection(fd, m_stop);
            m_handler(connection);
        });
    }
}

void TListener::Stop() {
    m_stop.store(true);
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (std::thread& thread : connections)
        thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int ConnectLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint16_t ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

std::string Response(int status, std::string_view reason, std::string_view body,
                     std::string_view extraHeaders, bool keepAlive) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    text += extraHeaders;
    text += "Content-Length: " + std::to_string(body.size()) +
            "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
    text += body;
    return text;
}

std::string TextBody() {
    // "上海" in GBK, then a NUL, a lone high byte and an ASCII tail.
    return std::string("\xC9\xCF\xBA\xA3\x00\xFF tail", 11);
}

std::string BigBody() {
    std::string body(300000, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return body;
}

THttpServer::THttpServer(TReuse reuse)
    : m_reuse(reuse), m_listener([this](TConnection& c) { Serve(c); }) {}

THttpServer::~THttpServer() {
    m_listener.Stop();
}

std::string THttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + std::string(path);
}

std::vector<TRequest> THttpServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void THttpServer::Clear() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void THttpServer::Serve(TConnection& connection) {
    for (int served = 0;; ++served) {
        TRequest request;
        if (!connection.ReadRequest(request)) {
            if (served == 0 && !connection.Raw().empty())
                connection.Send(Response(400, "Bad Request", "bad request"));
            return;
        }
        if (m_reuse == TReuse::DropsSecondRequest && served == 1)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        const bool keepAlive =
            m_reuse != TReuse::Never && !SameName(request.Header("Connection"), "close");
        if (!Answer(connection, request, keepAlive) || !keepAlive ||
            m_reuse == TReuse::ClosesAfterReply)
            return;
    }
}

bool THttpServer::Answer(TConnection& connection, const TRequest& request, bool keepAlive) {
    const std::string path = PathOf(request.Target);
    const char* const connectionHeader =
        keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    if (path == "/text") {
        return connection.Send(Response(200, "OK", TextBody(), {}, keepAlive));
    }
    if (path == "/big") {
        return connection.Send(Response(200, "OK", BigBody(), {}, keepAlive));
    }
    if (path == "/empty") {
        return connection.Send(Response(200, "OK", "", {}, keepAlive));
    }
    if (path == "/missing") {
        return connection.Send(Response(404, "Not Found", "no such page here", {}, keepAlive));
    }
    if (path == "/echo") {
        return connection.Send(
            Response(200, "OK", request.Method + " " + request.Body, {}, keepAlive));
    }
    if (path == "/redirect") {
        return connection.Send(Response(302, "Found", "moved", "Location: /text\r\n", keepAlive));
    }
    if (path == "/auth407") {
        return connection.Send(Response(407, "Proxy Authentication Required", "origin says 407",
                                        "Proxy-Authenticate: Basic realm=\"origin\"\r\n",
                                        keepAlive));
    }
    if (path == "/stall") {
        connection.WaitForClose(kHoldLimitMs);
        return false;
    }
    if (path == "/stall-body") {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n");
        connection.Send("0123456789");
        connection.WaitForClose(kHoldLimitMs);
        return false;
    }
    if (path == "/endless") {
        connection.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const std::string piece(64 * 1024, 'z');
        for (int i = 0; i < 16 * 1024; ++i) {
            if (connection.Stopping() || !connection.Send(piece))
                break;
        }
        return false;
    }
    if (path == "/trickle") {
        const std::string body = "slow-but-sure";
        if (!connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n" + connectionHeader + "\r\n"))
            return false;
        for (char c : body) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (connection.Stopping() || !connection.Send(std::string_view(&c, 1)))
                return false;
        }
        return true;
    }
    return connection.Send(Response(404, "Not Found", "no route", {}, keepAlive));
}

THttpProxy::THttpProxy(std::string user, std::string pass)
    : m_expected(user.empty()
                     ? std::string()
                     : "Basic " +
                           QByteArray::fromStdString(user + ":" + pass).toBase64().toStdString()),
      m_listener([this](TConnection& c) { Serve(c); }) {}

THttpProxy::~THttpProxy() {
    m_listener.Stop();
}

std::vector<TRequest> THttpProxy::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void THttpProxy::Clear() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void THttpProxy::Serve(TConnection& connection) {
    TRequest request;
    if (!connection.ReadRequest(request))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    if (!m_expected.empty() && request.Header("Proxy-Authorization") != m_expected) {
        connection.Send(Response(407, "Proxy Authentication Required", kDenyBody,
                                 "Proxy-Authenticate: Basic realm=\"loopback\"\r\n"));
        return;
    }

    const bool tunnel = request.Method == "CONNECT";
    std::string hostPort = request.Target;
    std::string path = "/";
    if (!tunnel) {
        constexpr std::string_view kScheme = "http://";
        if (hostPort.compare(0, kScheme.size(), kScheme) != 0) {
            connection.Send(Response(400, "Bad Request", "absolute URI expected"));
            return;
        }
        hostPort.erase(0, kScheme.size());
        const size_t slash = hostPort.find('/');
        if (slash != std::string::npos) {
            path = hostPort.substr(slash);
            hostPort.erase(slash);
        }
    }
    uint16_t port = 0;
    const int upstream = LoopbackPort(hostPort, port) ? ConnectLoopback(port) : -1;
    if (upstream < 0) {
        connection.Send(Response(502, "Bad Gateway", "loopback targets only"));
        return;
    }
    if (tunnel) {
        connection.Send("HTTP/1.1 200 Connection established\r\n\r\n");
    } else {
        std::string forward = request.Method + " " + path + " HTTP/1.1\r\n";
        for (const auto& [name, value] : request.Headers)
            if (!SameName(name, "Proxy-Authorization") && !SameName(name, "Proxy-Connection") &&
                !SameName(name, "Connection"))
                forward += name + ": " + value + "\r\n";
        forward += "Connection: close\r\n\r\n" + request.Body;
        ::send(upstream, forward.data(), forward.size(), MSG_NOSIGNAL);
    }
    connection.Relay(upstream, kHoldLimitMs);
    ::close(upstream);
}

TSocks4Proxy::TSocks4Proxy() : m_listener([this](TConnection& c) { Serve(c); }) {}

TSocks4Proxy::~TSocks4Proxy() {
    m_listener.Stop();
}

std::vector<TSocksRequest> TSocks4Proxy::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TSocks4Proxy::Serve(TConnection& connection) {
    // VN CD DSTPORT(2) DSTIP(4) USERID NUL
    std::string head;
    if (!connection.ReadExact(8, head))
        return;
    std::string userId, byte;
    while (connection.ReadExact(1, byte) && byte[0] != '\0' && userId.size() < 256)
        userId += byte;
    const auto* b = reinterpret_cast<const unsigned char*>(head.data());
    TSocksRequest request;
    request.Version = b[0];
    request.Command = b[1];
    request.Port = static_cast<uint16_t>(b[2] << 8 | b[3]);
    request.Host = std::to_string(b[4]) + "." + std::to_string(b[5]) + "." + std::to_string(b[6]) +
                   "." + std::to_string(b[7]);
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    std::string reply = head.substr(0, 8);
    reply[0] = 0;
    const int upstream = request.Version == 4 && request.Command == 1 && request.Host == "127.0.0.1"
                             ? ConnectLoopback(request.Port)
                             : -1;
    reply[1] = static_cast<char>(upstream >= 0 ? 0x5A : 0x5B);
    connection.Send(reply);
    if (upstream < 0)
        return;
    connection.Relay(upstream, kHoldLimitMs);
    ::close(upstream);
}

}  // namespace loopback

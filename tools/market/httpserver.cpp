#include "tools/market/httpserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 4 * 1024 * 1024;
constexpr int kReadTimeoutMs = 10000;
constexpr int kWriteTimeoutMs = 10000;
constexpr int64_t kIdleTimeoutMs = 30000;
constexpr size_t kMaxParked = 2000;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        default:
            return "Status";
    }
}

std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return std::string(s.substr(a, b - a));
}

enum class TRead { Ok, Closed, Bad };

}  // namespace

struct THttpServer::TConnection {
    explicit TConnection(int f) : fd(f) {}
    ~TConnection() {
        if (fd >= 0)
            ::close(fd);
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    int fd;
    std::string buffer;  // bytes received but not yet used: the next request's start
    int64_t idleSince = 0;

    // Complete request in the buffer? Leaves its parsed form in `request`.
    // Returns 0 when more bytes are needed, a status >= 400 when the
    // request cannot be served, 200 when one was taken from the buffer.
    int TakeRequest(THttpRequest& request) {
        const size_t headEnd = buffer.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return buffer.size() > kMaxHead ? 431 : 0;
        if (headEnd > kMaxHead)
            return 431;
        const std::string_view head(buffer.data(), headEnd);
        const size_t lineEnd = head.find("\r\n");
        const std::string_view line = head.substr(0, lineEnd);
        const size_t s1 = line.find(' ');
        const size_t s2 = line.rfind(' ');
        if (s1 == std::string_view::npos || s2 == s1)
            return 400;
        request = THttpRequest();
        request.method = std::string(line.substr(0, s1));
        request.target = std::string(line.substr(s1 + 1, s2 - s1 - 1));
        request.version = std::string(line.substr(s2 + 1));
        // A request relayed by a plain forwarding proxy names scheme and
        // host: the absolute form every server must take. Only the path
        // and query decide the answer.
        if (request.target.rfind("http://", 0) == 0) {
            const size_t path = request.target.find('/', 7);
            request.target = path == std::string::npos ? "/" : request.target.substr(path);
        }
        if (request.version.rfind("HTTP/1.", 0) != 0 || request.target.empty() ||
            request.target[0] != '/')
            return 400;
        size_t at = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            size_t end = head.find("\r\n", at);
            if (end == std::string_view::npos)
                end = head.size();
            const std::string_view h = head.substr(at, end - at);
            const size_t colon = h.find(':');
            if (colon == std::string_view::npos || colon == 0)
                return 400;
            request.headers.emplace_back(std::string(h.substr(0, colon)),
                                         Trim(h.substr(colon + 1)));
            at = end + 2;
        }
        if (!request.Header("Transfer-Encoding").empty())
            return 501;  // our clients always know their body length
        size_t length = 0;
        const std::string lengthText = request.Header("Content-Length");
        if (!lengthText.empty()) {
            char* stop = nullptr;
            errno = 0;
            const unsigned long long v = std::strtoull(lengthText.c_str(), &stop, 10);
            if (errno || *stop || lengthText[0] == '-')
                return 400;
            if (v > kMaxBody)
                return 413;
            length = static_cast<size_t>(v);
        }
        const size_t total = headEnd + 4 + length;
        if (buffer.size() < total)
            return 0;
        request.body = buffer.substr(headEnd + 4, length);
        buffer.erase(0, total);
        return 200;
    }

    bool SendAll(const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, kWriteTimeoutMs) <= 0)
                return false;
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
};

THttpServer::THttpServer(THandler handler, int workers)
    : handler_(std::move(handler)), workerCount_(workers < 1 ? 1 : workers) {}

THttpServer::~THttpServer() {
    Stop();
}

bool THttpServer::Start(uint16_t port, std::string* error) {
    const auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        if (listenFd_ >= 0)
            ::close(listenFd_);
        listenFd_ = -1;
        for (int& fd : wakeFds_) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
        return false;
    };
    if (running_) {
        if (error)
            *error = "already serving";
        return false;
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0)
        return fail("socket");
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
        return fail("bind 127.0.0.1");
    if (::listen(listenFd_, SOMAXCONN) < 0)
        return fail("listen");
    socklen_t len = sizeof addr;
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) < 0)
        return fail("getsockname");
    port_ = ntohs(addr.sin_port);
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) < 0)
        return fail("pipe");

    stopping_ = false;
    running_ = true;
    reactor_ = std::thread(&THttpServer::ReactorLoop, this);
    for (int i = 0; i < workerCount_; ++i)
        workers_.emplace_back(&THttpServer::WorkerLoop, this);
    return true;
}

void THttpServer::Stop() {
    if (!running_)
        return;
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    { std::lock_guard lock(queueMutex_); }
    queueReady_.notify_all();
    Wake();
    reactor_.join();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
    queue_.clear();
    inbox_.clear();
    ::close(listenFd_);
    listenFd_ = -1;
    for (int& fd : wakeFds_) {
        ::close(fd);
        fd = -1;
    }
    running_ = false;
}

void THttpServer::Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFds_[1], &byte, 1);
}

void THttpServer::Dispatch(TConnectionPtr connection) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(connection));
    }
    queueReady_.notify_one();
}

void THttpServer::Park(TConnectionPtr connection, bool stalled) {
    {
        std::lock_guard lock(inboxMutex_);
        if (stopping_)
            return;  // the connection closes here
        inbox_.emplace_back(std::move(connection), stalled);
    }
    Wake();
}

bool THttpServer::WaitOrStop(int ms) {
    std::unique_lock lock(stopMutex_);
    return !stopSignal_.wait_for(lock, std::chrono::milliseconds(ms),
                                 [this] { return stopping_.load(); });
}

void THttpServer::ReactorLoop() {
    std::vector<TConnectionPtr> idle, stalled;
    std::vector<pollfd> fds;
    int64_t listenPausedUntil = 0;
    while (!stopping_) {
        fds.clear();
        fds.push_back({wakeFds_[0], POLLIN, 0});
        const bool listening = NowMs() >= listenPausedUntil;
        fds.push_back({listening ? listenFd_ : -1, POLLIN, 0});
        for (const auto& c : idle)
            fds.push_back({c->fd, POLLIN, 0});
        for (const auto& c : stalled)
            fds.push_back({c->fd, POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), 500);
        if (ready < 0 && errno != EINTR)
            break;
        if (stopping_)
            break;

        // Stalled connections only wait for the peer to give up.
        for (size_t i = stalled.size(); i-- > 0;) {
            const pollfd& p = fds[2 + idle.size() + i];
            if (!p.revents)
                continue;
            char scratch[4096];
            const ssize_t n = ::recv(p.fd, scratch, sizeof scratch, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                stalled.erase(stalled.begin() + static_cast<long>(i));
        }
        const int64_t now = NowMs();
        for (size_t i = idle.size(); i-- > 0;) {
            const pollfd& p = fds[2 + i];
            if (p.revents) {
                Dispatch(std::move(idle[i]));
                idle.erase(idle.begin() + static_cast<long>(i));
            } else if (now - idle[i]->idleSince > kIdleTimeoutMs) {
                idle.erase(idle.begin() + static_cast<long>(i));
            }
        }
        if (fds[1].revents) {
            for (;;) {
                const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                        listenPausedUntil = NowMs() + 100;  // out of descriptors: breathe
                    break;
                }
                if (idle.size() + stalled.size() >= kMaxParked) {
                    ::close(fd);
                    continue;
                }
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                auto c = std::make_unique<TConnection>(fd);
                c->idleSince = now;
                idle.push_back(std::move(c));
            }
        }
        if (fds[0].revents) {
            char drain[256];
            while (::read(wakeFds_[0], drain, sizeof drain) > 0) {
            }
            std::vector<std::pair<TConnectionPtr, bool>> arrived;
            {
                std::lock_guard lock(inboxMutex_);
                arrived.swap(inbox_);
            }
            for (auto& [c, isStalled] : arrived) {
                if (isStalled) {
                    stalled.push_back(std::move(c));
                } else if (!c->buffer.empty()) {
                    Dispatch(std::move(c));  // the next request is already here
                } else {
                    c->idleSince = NowMs();
                    idle.push_back(std::move(c));
                }
            }
        }
    }
}

void THttpServer::WorkerLoop() {
    for (;;) {
        TConnectionPtr c;
        {
            std::unique_lock lock(queueMutex_);
            queueReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            c = std::move(queue_.front());
            queue_.pop_front();
        }
        Serve(std::move(c));
    }
}

void THttpServer::Serve(TConnectionPtr c) {
    THttpRequest request;
    int taken = 0;
    const int64_t deadline = NowMs() + kReadTimeoutMs;
    while ((taken = c->TakeRequest(request)) == 0) {
        const int64_t left = deadline - NowMs();
        if (left <= 0 || stopping_)
            return;
        pollfd p{c->fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left < 200 ? left : 200));
        if (r < 0 && errno != EINTR)
            return;
        if (r <= 0)
            continue;
        char chunk[16384];
        const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return;  // the peer closed, or the connection broke
        c->buffer.append(chunk, static_cast<size_t>(n));
    }

    THttpResponse response;
    bool keepAlive = false;
    if (taken != 200) {
        response.status = taken;
        response.body = std::string(Reason(taken)) + "\n";
    } else {
        keepAlive = request.WantsKeepAlive();
        try {
            response = handler_(request);
        } catch (const std::exception& e) {
            response = THttpResponse();
            response.status = 500;
            response.body = std::string("internal error: ") + e.what() + "\n";
        }
    }
    if (response.delayMs > 0 && !WaitOrStop(response.delayMs))
        return;
    switch (response.action) {
        case THttpResponse::TAction::Close:
            return;
        case THttpResponse::TAction::Stall:
            Park(std::move(c), true);
            return;
        case THttpResponse::TAction::Reply:
            break;
    }
    keepAlive = keepAlive && !stopping_;
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + ' ' +
                      Reason(response.status) +
                      "\r\nServer: tickwell-market\r\nContent-Type: " + response.contentType +
                      "\r\nContent-Length: " + std::to_string(response.body.size()) +
                      "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
    if (request.method != "HEAD")
        out += response.cut ? response.body.substr(0, response.body.size() / 2) : response.body;
    if (response.trickleMs > 0) {
        // A service that never stalls long enough to time out, yet never
        // finishes in reasonable time either.
        for (const char byte : out) {
            if (!c->SendAll(std::string(1, byte)) || !WaitOrStop(response.trickleMs))
                return;
        }
    } else if (!c->SendAll(out)) {
        return;
    }
    if (response.cut)
        return;
    if (keepAlive) {
        Park(std::move(c), false);
    } else if (taken != 200) {
        // The rest of a refused request may still be arriving; closing with
        // it unread would reset the connection and could destroy the reply
        // before the client reads it.
        ::shutdown(c->fd, SHUT_WR);
        const int64_t until = NowMs() + 500;
        char sink[16384];
        for (int64_t left = 500; left > 0 && !stopping_; left = until - NowMs()) {
            pollfd p{c->fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0 ||
                ::recv(c->fd, sink, sizeof sink, 0) <= 0)
                break;
        }
    }
}

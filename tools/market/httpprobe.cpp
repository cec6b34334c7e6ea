#include "tools/market/httpprobe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int Left(int64_t deadline) {
    const int64_t left = deadline - NowMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::string TProbeReply::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    }
    return {};
}

THttpProbe::~THttpProbe() {
    Close();
}

void THttpProbe::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

bool THttpProbe::Connect(int timeoutMs) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        if (errno != EINPROGRESS) {
            Close();
            return false;
        }
        pollfd p{fd_, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (::poll(&p, 1, timeoutMs) <= 0 ||
            ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err != 0) {
            Close();
            return false;
        }
    }
    return true;
}

TProbeReply THttpProbe::Exchange(std::string_view raw, int timeoutMs) {
    TProbeReply reply;
    const int64_t deadline = NowMs() + timeoutMs;
    if (fd_ < 0 && !Connect(timeoutMs))
        return reply;
    size_t sent = 0;
    while (sent < raw.size()) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, Left(deadline)) <= 0) {
            reply.outcome = TProbeReply::TOutcome::TimedOut;
            return reply;
        }
        const ssize_t n = ::send(fd_, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            Close();
            return reply;
        }
        sent += static_cast<size_t>(n);
    }

    size_t headEnd = std::string::npos;
    size_t total = std::string::npos;  // unknown until the head is read
    bool untilClose = false;
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = buffer_.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const std::string head = buffer_.substr(0, headEnd);
                reply.status = std::atoi(head.c_str() + std::min<size_t>(9, head.size()));
                size_t at = head.find("\r\n");
                while (at != std::string::npos) {
                    const size_t end = head.find("\r\n", at + 2);
                    const std::string line =
                        head.substr(at + 2, end == std::string::npos ? end : end - at - 2);
                    const size_t colon = line.find(':');
                    if (colon != std::string::npos) {
                        size_t v = colon + 1;
                        while (v < line.size() && line[v] == ' ')
                            ++v;
                        reply.headers.emplace_back(line.substr(0, colon), line.substr(v));
                    }
                    at = end;
                }
                const std::string length = reply.Header("Content-Length");
                if (length.empty())
                    untilClose = true;
                else
                    total = headEnd + 4 + std::strtoull(length.c_str(), nullptr, 10);
            }
        }
        if (total != std::string::npos && buffer_.size() >= total) {
            reply.body = buffer_.substr(headEnd + 4, total - headEnd - 4);
            reply.received = total;
            buffer_.erase(0, total);
            reply.outcome = TProbeReply::TOutcome::Reply;
            if (reply.Header("Connection") == "close")
                Close();
            return reply;
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, Left(deadline));
        if (ready == 0) {
            reply.outcome = TProbeReply::TOutcome::TimedOut;
            reply.received = buffer_.size();
            Close();
            return reply;
        }
        char chunk[16384];
        const ssize_t n = ready < 0 ? -1 : ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            reply.received = buffer_.size();
            if (untilClose && headEnd != std::string::npos) {
                reply.body = buffer_.substr(headEnd + 4);
                reply.outcome = TProbeReply::TOutcome::Reply;
            } else {
                reply.outcome = TProbeReply::TOutcome::Closed;
            }
            Close();
            return reply;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

TProbeReply ProbeGet(uint16_t port, std::string_view target, int timeoutMs) {
    THttpProbe probe(port);
    return probe.Exchange(
        "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
        timeoutMs);
}

TProbeReply ProbePost(uint16_t port, std::string_view target, std::string_view contentType,
                      std::string_view body, int timeoutMs) {
    THttpProbe probe(port);
    return probe.Exchange(
        "POST " + std::string(target) +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " +
            std::string(contentType) + "\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + std::string(body),
        timeoutMs);
}

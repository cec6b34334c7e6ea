#include "tests/soak/relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int ConnectTo(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

}  // namespace

TRelay::TRelay(uint16_t upstream) : upstream_(upstream) {}

TRelay::~TRelay() {
    Stop();
}

bool TRelay::Start(uint16_t port) {
    Stop();
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = Loopback(port);
    socklen_t size = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void TRelay::Stop() {
    if (listenFd_ < 0)
        return;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
    acceptor_.join();
    std::vector<std::unique_ptr<TPipe>> pipes;
    {
        std::lock_guard lock(mutex_);
        pipes.swap(pipes_);
    }
    for (auto& pipe : pipes)
        pipe->Thread.join();
    ::close(listenFd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    listenFd_ = wake_[0] = wake_[1] = -1;
}

void TRelay::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        ReapFinished();
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int upstream = ConnectTo(upstream_);
        if (upstream < 0) {
            ::close(client);
            continue;
        }
        ++connections_;
        auto pipe = std::make_unique<TPipe>();
        TPipe& ref = *pipe;
        std::lock_guard lock(mutex_);
        pipe->Thread = std::thread([this, client, upstream, &ref] { Pump(client, upstream, ref); });
        pipes_.push_back(std::move(pipe));
    }
}

void TRelay::Pump(int client, int upstream, TPipe& pipe) {
    char buffer[16384];
    for (bool open = true; open;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents)
            break;
        for (int i = 0; i < 2 && open; ++i) {
            if (!fds[i].revents)
                continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            open = n > 0 && WriteAll(fds[1 - i].fd, buffer, n);
            if (open)
                (i == 0 ? up_ : down_) += n;
        }
    }
    // Either side's end, or the relay going away, ends both.
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(upstream, SHUT_RDWR);
    ::close(client);
    ::close(upstream);
    pipe.Done = true;
}

void TRelay::ReapFinished() {
    std::vector<std::unique_ptr<TPipe>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = pipes_.begin(); it != pipes_.end();) {
            if ((*it)->Done) {
                finished.push_back(std::move(*it));
                it = pipes_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& pipe : finished)
        pipe->Thread.join();
}

#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <vector>

TXvfb::TXvfb(const std::string& logPath, const std::string& screen, bool resetWhenIdle) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    TChildSpec spec;
    spec.Argv = {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                 "-nolisten",     "tcp"};
    if (!resetWhenIdle)
        spec.Argv.push_back("-noreset");
    spec.Stdout = spec.Stderr = TChildOutput::AppendTo(logPath);
    spec.NullStdin = true;
    spec.KeepFd = fds[1];
    server_ = std::make_unique<TChildProcess>(std::move(spec));
    ::close(fds[1]);
    // The display number arrives as one line once the server is ready.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (const size_t end = line.find('\n'); end != std::string::npos)
        display_ = std::string(":").append(line, 0, end);
}

TXvfb::~TXvfb() {
    if (server_)
        server_->Stop(SIGTERM, 5000);
}

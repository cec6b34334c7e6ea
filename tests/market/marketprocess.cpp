#include "tests/market/marketprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TMarketProcess::TMarketProcess(const std::string& program, const std::vector<std::string>& args,
                               int timeoutMs) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) < 0)
        return;
    if (::pipe2(err, O_CLOEXEC) < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    if (pid_ > 0)
        Collect(timeoutMs, true);
}

TMarketProcess::~TMarketProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0)
        ::close(outFd_);
    if (errFd_ >= 0)
        ::close(errFd_);
}

void TMarketProcess::Collect(int timeoutMs, bool untilLine) {
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        if (untilLine && out_.find('\n') != std::string::npos) {
            firstLine_ = out_.substr(0, out_.find('\n'));
            const long port = std::strtol(firstLine_.c_str(), nullptr, 10);
            port_ = port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0;
            return;
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0 || (outFd_ < 0 && errFd_ < 0))
            return;
        pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(left)) <= 0)
            return;
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents)
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            int& fd = i == 0 ? outFd_ : errFd_;
            if (n <= 0) {
                ::close(fd);
                fd = -1;
            } else {
                (i == 0 ? out_ : err_).append(buf, static_cast<size_t>(n));
            }
        }
    }
}

int TMarketProcess::Wait(int timeoutMs) {
    if (pid_ <= 0)
        return -1;
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            Collect(1000, false);  // what it wrote before it ended
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (NowMs() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        Collect(20, false);
    }
}

int TMarketProcess::Stop(int signal, int timeoutMs) {
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, signal);
    return Wait(timeoutMs);
}

#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The tickwell-market program started as a child process for a test: its
// port is read from the first line it prints. Every wait is bounded; the
// destructor kills a child that is still running.
class TMarketProcess final {
public:
    // Starts the program with the arguments; waits up to timeoutMs for the
    // port line. Started() tells whether it came.
    TMarketProcess(const std::string& program, const std::vector<std::string>& args,
                   int timeoutMs = 5000);
    ~TMarketProcess();
    TMarketProcess(const TMarketProcess&) = delete;
    TMarketProcess& operator=(const TMarketProcess&) = delete;

    bool Started() const { return port_ != 0; }
    uint16_t Port() const { return port_; }
    const std::string& FirstLine() const { return firstLine_; }

    // Sends the signal and waits for the exit; -1 when it did not end in
    // time (it is then killed), else the exit status (128 + n for a signal).
    int Stop(int signal, int timeoutMs = 5000);
    // Waits for the program to end by itself, collecting what it wrote.
    int Wait(int timeoutMs = 5000);
    const std::string& Stdout() const { return out_; }
    const std::string& Stderr() const { return err_; }

private:
    void Collect(int timeoutMs, bool untilLine);

    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    uint16_t port_ = 0;
    std::string firstLine_, out_, err_;
};

#pragma once

#include "tests/support/childprocess.h"

#include <cstdint>
#include <string>
#include <vector>

// The tickwell-market program started as a child process: its port is read
// from the first line it prints; both its outputs are piped and kept.
class TMarketProcess final {
public:
    // Starts the program with the arguments; waits up to timeoutMs for the
    // port line. Started() tells whether it came.
    TMarketProcess(const std::string& program, const std::vector<std::string>& args,
                   int timeoutMs = 5000);

    bool Started() const { return port_ != 0; }
    uint16_t Port() const { return port_; }
    const std::string& FirstLine() const { return firstLine_; }

    // As TChildProcess's: the exit status (128 + n for signal n), or -1.
    int Stop(int signal, int timeoutMs = 5000) { return child_.Stop(signal, timeoutMs); }
    int Wait(int timeoutMs = 5000) { return child_.Wait(timeoutMs); }
    const std::string& Stdout() const { return child_.Output(TChildStream::Stdout); }
    const std::string& Stderr() const { return child_.Output(TChildStream::Stderr); }

private:
    TChildProcess child_;
    std::string firstLine_;
    uint16_t port_ = 0;
};

#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// A program started by a test. Every wait is bounded; the destructor kills
// a child that is still running.
class TChildProcess final {
public:
    // `env` entries "NAME=value" replace or add to the test's environment.
    // The child's output goes to `outputPath` (appended), or nowhere when
    // it is empty. `keepFd` stays open in the child.
    TChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}, const std::string& outputPath = {},
                  int keepFd = -1);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    bool Running();
    // Sends the signal and waits for the end: the exit code, 128 + n after
    // signal n, or -1 when it did not end in time (it is then killed).
    int Stop(int signal, int timeoutMs);
    int Wait(int timeoutMs);

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Polls every 50 ms until done() or ms have passed; false on time-out.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000);

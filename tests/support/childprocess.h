#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class TChildStream { Stdout, Stderr };

// Where one of a child's output streams goes.
struct TChildOutput {
    enum class TKind { Inherit, Null, Pipe, File };
    TKind Kind = TKind::Inherit;
    std::string Path;  // File: appended to, made when missing

    static TChildOutput Inherit() { return {}; }
    static TChildOutput Null() { return {TKind::Null, {}}; }
    // Read through ReadLine(), Output() and Drain().
    static TChildOutput Pipe() { return {TKind::Pipe, {}}; }
    // Nowhere when path is empty.
    static TChildOutput AppendTo(const std::string& path) {
        return path.empty() ? Null() : TChildOutput{TKind::File, path};
    }
};

struct TChildSpec {
    std::vector<std::string> Argv;  // Argv[0] is the program's path; no PATH search
    std::vector<std::string> Env;   // "NAME=value" entries replace or add to ours
    std::string Folder;             // the working folder; ours when empty
    TChildOutput Stdout, Stderr;
    bool NullStdin = false;  // else it reads ours
    int KeepFd = -1;         // one of our descriptors the child keeps, same number
    // How long the destructor waits after SIGTERM before SIGKILL.
    int StopGraceMs = 5000;
};

// A program started by a test or a benchmark. Every wait is bounded; the
// destructor ends a child that still runs (SIGTERM, then SIGKILL).
class TChildProcess final {
public:
    explicit TChildProcess(TChildSpec spec);
    // The usual tool run: stdout and stderr appended to logPath (dropped
    // when it is empty), stdin from /dev/null.
    TChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}, const std::string& logPath = {});
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    bool Running();
    // Waits for the end, reading the pipes meanwhile and what is left in
    // them after: the exit code, 128 + n after signal n, or -1 when it did
    // not end in time (it then runs on) or never started.
    int Wait(int timeoutMs);
    // Sends the signal, then as Wait(); a child that does not end in time
    // is killed, and -1 returned.
    int Stop(int signal, int timeoutMs);

    // The next whole line of a piped stream, without its newline; nullopt
    // when none came within timeoutMs or the stream ended first.
    std::optional<std::string> ReadLine(TChildStream stream, int timeoutMs);
    // All a piped stream has given so far, lines already read included.
    const std::string& Output(TChildStream stream) const;
    // Waits up to timeoutMs for any piped output, then reads all there is,
    // so a child that writes much never blocks on a full pipe.
    void Drain(int timeoutMs);

private:
    struct TPipe {
        int Fd = -1;
        std::string Text;
        size_t Read = 0;  // how much of Text ReadLine() has handed out
    };
    TPipe& PipeOf(TChildStream stream) { return stream == TChildStream::Stdout ? out_ : err_; }
    bool Reaped();
    void DrainToEnd(int timeoutMs);

    pid_t pid_ = -1;
    int status_ = -1;  // waitpid()'s, once reaped
    int stopGraceMs_ = 0;
    TPipe out_, err_;
};

// Polls every 50 ms until done() or ms have passed; false on time-out.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000);

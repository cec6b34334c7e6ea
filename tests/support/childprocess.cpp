#include "tests/support/childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

int MsLeft(TClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

TClock::time_point After(int ms) {
    return TClock::now() + std::chrono::milliseconds(ms);
}

int Decode(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Ours, less the names `overrides` sets, then `overrides`.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string prefix = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) {
            return o.compare(0, prefix.size(), prefix) == 0;
        });
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), overrides.begin(), overrides.end());
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Sets up descriptor `fd` of the child; `readEnd` receives our end of a
// pipe. False when a pipe cannot be made.
bool AddOutput(posix_spawn_file_actions_t& actions, int fd, const TChildOutput& output,
               int& readEnd, std::vector<int>& childEnds) {
    switch (output.Kind) {
        case TChildOutput::TKind::Inherit:
            return true;
        case TChildOutput::TKind::Null:
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
            return true;
        case TChildOutput::TKind::File:
            posix_spawn_file_actions_addopen(&actions, fd, output.Path.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0644);
            return true;
        case TChildOutput::TKind::Pipe: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return false;
            // Ours never blocks: Drain() reads until it is empty.
            ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
            readEnd = ends[0];
            childEnds.push_back(ends[1]);
            posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
            return true;
        }
    }
    return false;
}

}  // namespace

TChildProcess::TChildProcess(TChildSpec spec) : stopGraceMs_(spec.StopGraceMs) {
    if (spec.Argv.empty())
        return;
    std::vector<std::string> environment = Environment(spec.Env);
    std::vector<char*> envp = Pointers(environment);
    std::vector<char*> argv = Pointers(spec.Argv);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<int> childEnds;
    bool ready = AddOutput(actions, 1, spec.Stdout, out_.Fd, childEnds) &&
                 AddOutput(actions, 2, spec.Stderr, err_.Fd, childEnds);
    if (spec.NullStdin)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 onto itself clears close-on-exec in the child alone.
    if (spec.KeepFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, spec.KeepFd, spec.KeepFd);
    if (!spec.Folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, spec.Folder.c_str());
    if (!ready || posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : childEnds)
        ::close(fd);
    if (pid_ <= 0) {
        for (TPipe* p : {&out_, &err_}) {
            if (p->Fd >= 0)
                ::close(p->Fd);
            p->Fd = -1;
        }
    }
}

TChildProcess::TChildProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, const std::string& logPath)
    : TChildProcess([&] {
          TChildSpec spec;
          spec.Argv.push_back(program);
          spec.Argv.insert(spec.Argv.end(), args.begin(), args.end());
          spec.Env = env;
          spec.Stdout = spec.Stderr = TChildOutput::AppendTo(logPath);
          spec.NullStdin = true;
          return spec;
      }()) {}

TChildProcess::~TChildProcess() {
    if (Running()) {
        ::kill(pid_, SIGTERM);
        if (Wait(stopGraceMs_) < 0 && Running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
    }
    for (TPipe* p : {&out_, &err_}) {
        if (p->Fd >= 0)
            ::close(p->Fd);
    }
}

bool TChildProcess::Reaped() {
    if (pid_ <= 0)
        return false;
    if (status_ >= 0)
        return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_)
        return false;
    status_ = status;
    return true;
}

bool TChildProcess::Running() {
    return pid_ > 0 && !Reaped();
}

int TChildProcess::Wait(int timeoutMs) {
    if (pid_ <= 0)
        return -1;
    const auto deadline = After(timeoutMs);
    while (!Reaped()) {
        const int left = MsLeft(deadline);
        if (left <= 0)
            return -1;
        // Drain() returns early when output comes; the exit is polled for.
        if (out_.Fd >= 0 || err_.Fd >= 0)
            Drain(std::min(left, 10));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 10)));
    }
    // What it wrote before it ended; a child of its own holding the pipe
    // open does not keep us long.
    DrainToEnd(1000);
    return Decode(status_);
}

int TChildProcess::Stop(int signal, int timeoutMs) {
    if (Running())
        ::kill(pid_, signal);
    const int code = Wait(timeoutMs);
    if (code < 0 && Running()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        return -1;
    }
    return code;
}

std::optional<std::string> TChildProcess::ReadLine(TChildStream stream, int timeoutMs) {
    const auto deadline = After(timeoutMs);
    TPipe& pipe = PipeOf(stream);
    for (;;) {
        const size_t end = pipe.Text.find('\n', pipe.Read);
        if (end != std::string::npos) {
            std::string line = pipe.Text.substr(pipe.Read, end - pipe.Read);
            pipe.Read = end + 1;
            return line;
        }
        const int left = MsLeft(deadline);
        if (pipe.Fd < 0 || left <= 0)
            return std::nullopt;
        Drain(left);
    }
}

const std::string& TChildProcess::Output(TChildStream stream) const {
    return stream == TChildStream::Stdout ? out_.Text : err_.Text;
}

void TChildProcess::Drain(int timeoutMs) {
    if (out_.Fd < 0 && err_.Fd < 0)
        return;
    // poll() skips a negative descriptor: one stream may have ended.
    pollfd fds[2] = {{out_.Fd, POLLIN, 0}, {err_.Fd, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0)
        return;
    TPipe* pipes[2] = {&out_, &err_};
    for (int i = 0; i < 2; ++i) {
        if (!fds[i].revents)
            continue;
        TPipe& pipe = *pipes[i];
        for (;;) {
            char buffer[4096];
            const ssize_t n = ::read(pipe.Fd, buffer, sizeof buffer);
            if (n > 0) {
                pipe.Text.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                break;
            ::close(pipe.Fd);  // the end of it, or an error we cannot mend
            pipe.Fd = -1;
            break;
        }
    }
}

void TChildProcess::DrainToEnd(int timeoutMs) {
    const auto deadline = After(timeoutMs);
    while ((out_.Fd >= 0 || err_.Fd >= 0) && MsLeft(deadline) > 0)
        Drain(MsLeft(deadline));
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    const auto deadline = After(ms);
    while (!done()) {
        if (TClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

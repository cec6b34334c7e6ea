// The child-process helper the end-to-end tests and benchmarks stand on,
// tried on real shell children.

#include "tests/support/childprocess.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

TChildSpec Shell(const std::string& script) {
    TChildSpec spec;
    spec.Argv = {"/bin/sh", "-c", script};
    spec.Stdout = spec.Stderr = TChildOutput::Pipe();
    return spec;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The state letter of /proc/PID/stat: R, S, Z...
char ProcessState(pid_t pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() ? stat[name + 2] : '?';
}

bool Gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

class TScratch {
public:
    TScratch() {
        char name[] = "/tmp/tickwell-child-XXXXXX";
        if (::mkdtemp(name))
            path_ = name;
    }
    ~TScratch() {
        if (!path_.empty())
            std::filesystem::remove_all(path_);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

TEST(ChildProcess, ReadsEachPipeByLinesWithinItsTimeOut) {
    TChildProcess child(Shell("echo first; echo oops >&2; sleep 1; echo late; printf tail"));
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.ReadLine(TChildStream::Stdout, 5000), "first");
    EXPECT_EQ(child.ReadLine(TChildStream::Stderr, 5000), "oops");
    // "late" is a second away: the short wait gives up, the next finds it.
    EXPECT_EQ(child.ReadLine(TChildStream::Stdout, 100), std::nullopt);
    EXPECT_EQ(child.ReadLine(TChildStream::Stdout, 5000), "late");
    // An unfinished last line is no line, and the end of the stream ends
    // the wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(child.ReadLine(TChildStream::Stdout, 60000), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(child.Output(TChildStream::Stdout), "first\nlate\ntail");
    EXPECT_EQ(child.Output(TChildStream::Stderr), "oops\n");
    EXPECT_EQ(child.Wait(5000), 0);
}

TEST(ChildProcess, KeepsReadingTheOtherPipeSoTheChildNeverBlocks) {
    // A megabyte on stderr fills its pipe many times over before the one
    // line on stdout, and again before the end.
    TChildProcess child(
        Shell("head -c 1000000 /dev/zero >&2; echo half; "
              "head -c 1000000 /dev/zero >&2; exit 4"));
    EXPECT_EQ(child.ReadLine(TChildStream::Stdout, 20000), "half");
    EXPECT_EQ(child.Wait(20000), 4);
    EXPECT_EQ(child.Output(TChildStream::Stderr).size(), 2000000u);
}

TEST(ChildProcess, WaitTakesInWhatAnEndedChildLeftInThePipes) {
    TChildProcess child(Shell("echo last words; echo and more >&2; exit 5"));
    ASSERT_TRUE(child.Started());
    // Ended and unreaped before anything is read.
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(child.Pid()) == 'Z'; }));
    EXPECT_EQ(child.Wait(5000), 5);
    EXPECT_EQ(child.Output(TChildStream::Stdout), "last words\n");
    EXPECT_EQ(child.Output(TChildStream::Stderr), "and more\n");
}

TEST(ChildProcess, ReportsHowTheChildEnded) {
    const struct {
        const char* script;
        int signal;  // sent by Stop(); 0: Wait() alone
        int code;
    } cases[] = {
        {"exit 0", 0, 0},
        {"exit 3", 0, 3},
        {"kill -9 $$", 0, 128 + SIGKILL},
        {"echo ready; exec sleep 30", SIGTERM, 128 + SIGTERM},
        {"trap 'exit 7' INT; echo ready; while :; do sleep 0.05; done", SIGINT, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TChildProcess child(Shell(c.script));
        ASSERT_TRUE(child.Started());
        if (c.signal == 0) {
            EXPECT_EQ(child.Wait(10000), c.code);
        } else {
            ASSERT_EQ(child.ReadLine(TChildStream::Stdout, 10000), "ready");
            // Still running: a wait that runs out says so and ends nothing.
            EXPECT_EQ(child.Wait(50), -1);
            EXPECT_TRUE(child.Running());
            EXPECT_EQ(child.Stop(c.signal, 10000), c.code);
        }
        EXPECT_FALSE(child.Running());
        EXPECT_EQ(child.Wait(0), c.code);  // asked again
    }

    TChildSpec spec = Shell("true");
    spec.Argv[0] = "/nonexistent/program";
    TChildProcess never(spec);
    EXPECT_FALSE(never.Started());
    EXPECT_FALSE(never.Running());
    EXPECT_EQ(never.Wait(100), -1);
    EXPECT_EQ(never.ReadLine(TChildStream::Stdout, 100), std::nullopt);
}

TEST(ChildProcess, EndsAChildPolitelyAndThenByForce) {
    TScratch scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const std::string marker = scratch.Path() + "/terminated";
    // One leaves on SIGTERM, writing first; one ignores it and would sleep
    // for a minute.
    pid_t polite = 0, stubborn = 0;
    {
        TChildProcess child(Shell("trap 'echo bye > " + marker +
                                  "; exit 0' TERM; echo ready; while :; do sleep 0.05; done"));
        ASSERT_EQ(child.ReadLine(TChildStream::Stdout, 10000), "ready");
        polite = child.Pid();
    }
    EXPECT_TRUE(Gone(polite));
    EXPECT_EQ(ReadAll(marker), "bye\n");
    const auto start = std::chrono::steady_clock::now();
    {
        TChildSpec spec = Shell("trap '' TERM; echo ready; exec sleep 60");
        spec.StopGraceMs = 200;
        TChildProcess child(spec);
        ASSERT_EQ(child.ReadLine(TChildStream::Stdout, 10000), "ready");
        stubborn = child.Pid();
    }
    EXPECT_TRUE(Gone(stubborn));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    // Stop() gives up on it the same way.
    TChildProcess child(Shell("trap '' TERM; echo ready; exec sleep 60"));
    ASSERT_EQ(child.ReadLine(TChildStream::Stdout, 10000), "ready");
    EXPECT_EQ(child.Stop(SIGTERM, 200), -1);
    EXPECT_FALSE(child.Running());
    EXPECT_TRUE(Gone(child.Pid()));
}

TEST(ChildProcess, ReplacesAndAddsToOurEnvironment) {
    ::setenv("TICKWELL_CHILD_OURS", "ours", 1);
    ::setenv("TICKWELL_CHILD_KEPT", "kept", 1);
    // env(1) prints the entries as they came, a double included.
    TChildSpec spec;
    spec.Argv = {"/usr/bin/env"};
    spec.Env = {"TICKWELL_CHILD_NEW=new", "TICKWELL_CHILD_OURS="};
    spec.Stdout = TChildOutput::Pipe();
    TChildProcess child(spec);
    std::vector<std::string> ours;
    while (const auto line = child.ReadLine(TChildStream::Stdout, 10000)) {
        if (line->rfind("TICKWELL_CHILD_", 0) == 0)
            ours.push_back(*line);
    }
    EXPECT_EQ(child.Wait(10000), 0);
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, (std::vector<std::string>{"TICKWELL_CHILD_KEPT=kept", "TICKWELL_CHILD_NEW=new",
                                              "TICKWELL_CHILD_OURS="}));
    EXPECT_STREQ(::getenv("TICKWELL_CHILD_OURS"), "ours");  // ours as it was
    ::unsetenv("TICKWELL_CHILD_OURS");
    ::unsetenv("TICKWELL_CHILD_KEPT");
}

TEST(ChildProcess, RunsInTheFolderKeepingTheOneDescriptor) {
    TScratch scratch;
    ASSERT_FALSE(scratch.Path().empty());
    char folder[PATH_MAX];
    ASSERT_NE(::realpath(scratch.Path().c_str(), folder), nullptr);
    int kept[2], closed[2];
    ASSERT_EQ(::pipe2(kept, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(closed, O_CLOEXEC), 0);
    TChildSpec spec =
        Shell("pwd; echo through > /proc/self/fd/" + std::to_string(kept[1]) +
              "; test -e /proc/self/fd/" + std::to_string(closed[1]) + " && echo leaked; true");
    spec.Folder = folder;
    spec.KeepFd = kept[1];
    TChildProcess child(spec);
    ::close(kept[1]);
    ::close(closed[1]);
    EXPECT_EQ(child.Wait(10000), 0) << child.Output(TChildStream::Stderr);
    EXPECT_EQ(child.Output(TChildStream::Stdout), std::string(folder) + "\n");
    char buffer[32] = {};
    EXPECT_EQ(::read(kept[0], buffer, sizeof buffer - 1), 8);
    EXPECT_STREQ(buffer, "through\n");
    ::close(kept[0]);
    ::close(closed[0]);
}

TEST(ChildProcess, ToolRunsAppendBothStreamsToTheLogAndReadNothing) {
    TScratch scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const std::string log = scratch.Path() + "/children.log";
    std::ofstream(log) << "before\n";
    // Our stdin a pipe for the while, so what the tools read shows.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const int stdinCopy = ::dup(0);
    ::dup2(input[0], 0);
    for (const char* word : {"one", "two"}) {
        TChildProcess tool("/bin/sh",
                           {"-c", std::string("echo ") + word + "; echo " + word +
                                      " >&2; readlink /proc/self/fd/0"},
                           {}, log);
        EXPECT_EQ(tool.Wait(10000), 0);
    }
    ::dup2(stdinCopy, 0);
    for (int fd : {stdinCopy, input[0], input[1]})
        ::close(fd);
    EXPECT_EQ(ReadAll(log), "before\none\none\n/dev/null\ntwo\ntwo\n/dev/null\n");
    // Without a log the output goes nowhere, and nothing is piped to us.
    TChildProcess quiet("/bin/sh", {"-c", "echo lost; echo lost >&2"});
    EXPECT_EQ(quiet.Wait(10000), 0);
    EXPECT_EQ(quiet.ReadLine(TChildStream::Stdout, 0), std::nullopt);
    EXPECT_EQ(quiet.Output(TChildStream::Stdout), "");
}

TEST(Xvfb, ServesTheAskedScreenUntilDestroyed) {
    TScratch scratch;
    ASSERT_FALSE(scratch.Path().empty());
    std::string display;
    {
        TXvfb x(scratch.Path() + "/x.log", "1024x768x24", true);
        ASSERT_FALSE(x.Display().empty()) << ReadAll(scratch.Path() + "/x.log");
        display = x.Display();
        TChildSpec spec;
        spec.Argv = {"/usr/bin/xwininfo", "-root", "-display", display};
        spec.Stdout = TChildOutput::Pipe();
        TChildProcess info(spec);
        ASSERT_EQ(info.Wait(10000), 0);
        EXPECT_NE(info.Output(TChildStream::Stdout).find("Width: 1024\n"), std::string::npos);
        EXPECT_NE(info.Output(TChildStream::Stdout).find("Height: 768\n"), std::string::npos);
    }
    // Its socket goes with the server.
    struct stat st;
    EXPECT_NE(::stat(("/tmp/.X11-unix/X" + display.substr(1)).c_str(), &st), 0);
}

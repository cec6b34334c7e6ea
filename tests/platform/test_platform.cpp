// The platform layer on this system: the session lock and the
// termination signals.

#include "platform/lockfileinstance.h"
#include "platform/platform.h"
#include "platform/singleinstance.h"
#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstIsGone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto first = MakeSingleInstance(QStringLiteral("Tickwell_Mutex"), dir.path());
    ASSERT_TRUE(first->Acquire());
    EXPECT_TRUE(first->Acquire());  // asking again keeps it

    auto second = MakeSingleInstance(QStringLiteral("Tickwell_Mutex"), dir.path());
    EXPECT_FALSE(second->Acquire());
    // Another name is another lock.
    EXPECT_TRUE(MakeSingleInstance(QStringLiteral("Other"), dir.path())->Acquire());

    first.reset();
    EXPECT_TRUE(second->Acquire());
}

TEST(SingleInstance, LockOfAProcessThatDiedDoesNotCount) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Tickwell_Mutex.lock"));
    // A child takes the lock and dies without releasing it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TLockFileInstance lock(path);
        _exit(lock.Acquire() ? 0 : 1);  // no destructor: the file stays
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFile::exists(path));

    TLockFileInstance lock(path);
    EXPECT_TRUE(lock.Acquire());
}

TEST(SingleInstance, UnwritableFolderDoesNotStopTheProgram) {
    TLockFileInstance lock(QStringLiteral("/proc/tickwell-no-such-folder/Tickwell_Mutex.lock"));
    EXPECT_TRUE(lock.Acquire());
}

TEST(TerminationSignals, EachSignalReachesTheHandlerThroughTheEventLoop) {
    int argc = 1;
    char name[] = "test_platform";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto watcher = MakeTerminationSignals();
    int calls = 0;
    watcher->Watch([&calls] { ++calls; });

    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const int before = calls;
        ASSERT_EQ(raise(sig), 0);
        // The handler runs from the loop, never inside the signal handler.
        EXPECT_EQ(calls, before);
        const QDeadlineTimer deadline(5000);
        while (calls == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(calls, before + 1) << "signal " << sig;
    }

    // Gone: each signal has its earlier disposition back.
    watcher.reset();
    struct sigaction current = {};
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

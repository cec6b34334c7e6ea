#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

// A folder for the files a target writes per input, removed when the run
// ends. In memory where the system has such a folder: every save syncs the
// file and its folder, which on a disk slows a run to the disk's pace.
inline QTemporaryDir& FuzzTempDir() {
    static QTemporaryDir* dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        auto* d = QDir(shm).exists() ? new QTemporaryDir(shm + u"/tickwell-fuzz-XXXXXX")
                                     : new QTemporaryDir;
        if (!d->isValid())
            std::abort();
        return d;
    }();
    static const bool removeAtExit = std::atexit([] { delete dir; }) == 0;
    (void)removeAtExit;
    return *dir;
}

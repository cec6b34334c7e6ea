#pragma once

#include "platform/singleinstance.h"

#include <QString>

#include <memory>

class QLockFile;

// A lock file held open for the life of the process. A file left behind by
// a process that died no longer counts: the lock records the owner's
// process id and Qt checks that it still runs.
class TLockFileInstance final : public TSingleInstance {
public:
    explicit TLockFileInstance(QString path);
    ~TLockFileInstance() override;

    bool Acquire() override;
    const QString& Path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

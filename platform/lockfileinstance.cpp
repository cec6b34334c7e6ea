#include "platform/lockfileinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <utility>

TLockFileInstance::TLockFileInstance(QString path) : path_(std::move(path)) {}

TLockFileInstance::~TLockFileInstance() = default;

bool TLockFileInstance::Acquire() {
    if (lock_ && lock_->isLocked())
        return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    lock_ = std::make_unique<QLockFile>(path_);
    // Never stale by age: the owner may run for months.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return true;
    // Only a lock held by a live process means "already running"; a lock
    // that cannot be written must not keep the user from the program.
    return lock_->error() != QLockFile::LockFailedError;
}

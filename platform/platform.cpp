#include "platform/platform.h"

#include "platform/lockfileinstance.h"
#include "platform/nullplatform.h"

#include <QDir>
#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include "platform/posixsignals.h"
#endif
#if defined(TICKWELL_HAVE_MALLOC_TRIM)
#include "platform/glibcmemorytrim.h"
#endif

std::unique_ptr<TSingleInstance> MakeSingleInstance(const QString& name, const QString& folder) {
    QString where = folder;
    if (where.isEmpty())
        where = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (where.isEmpty())
        where = QDir::tempPath();
    // Lock files work alike on every system Qt supports.
    return std::make_unique<TLockFileInstance>(
        QDir(where).filePath(name + QStringLiteral(".lock")));
}

std::unique_ptr<TTerminationSignals> MakeTerminationSignals() {
#if defined(Q_OS_UNIX)
    return std::make_unique<TPosixTerminationSignals>();
#else
    return std::make_unique<TNoTerminationSignals>();
#endif
}

std::unique_ptr<TMemoryTrim> MakeMemoryTrim() {
#if defined(TICKWELL_HAVE_MALLOC_TRIM)
    return std::make_unique<TGlibcMemoryTrim>();
#else
    return std::make_unique<TNoMemoryTrim>();
#endif
}

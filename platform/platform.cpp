#include "platform/platform.h"

#include "platform/lockfileinstance.h"
#include "platform/nullplatform.h"

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include "platform/posixsignals.h"
#endif
#if defined(TICKWELL_HAVE_XCB_KEYS)
#include "platform/x11hotkeys.h"
#endif
#if defined(Q_OS_WIN)
#include "platform/registryautostart.h"
#else
#include "platform/xdgautostart.h"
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

std::unique_ptr<TAutoStart> MakeAutoStart(const QString& folder) {
#if defined(Q_OS_WIN)
    Q_UNUSED(folder);
    return std::make_unique<TRegistryAutoStart>();
#else
    QString where = folder;
    if (where.isEmpty())
        where = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                    .filePath(QStringLiteral("autostart"));
    return std::make_unique<TXdgAutoStart>(where);
#endif
}

QString AutoStartPlaceText() {
#if defined(Q_OS_WIN)
    return QStringLiteral("注册表");
#else
    return QStringLiteral("自动启动文件夹");
#endif
}

QString ProgramFileFilter() {
#if defined(Q_OS_WIN)
    return QStringLiteral("可执行程序(*.exe);;所有文件(*)");
#else
    return QStringLiteral("所有文件(*)");
#endif
}

std::unique_ptr<THotKeyService> MakeHotKeyService() {
#if defined(TICKWELL_HAVE_XCB_KEYS)
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            xcb_connection_t* connection = x11->connection();
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
            if (screen)
                return std::make_unique<TX11HotKeys>(connection, screen->root);
        }
    }
#endif
    return std::make_unique<TNoHotKeys>();
}

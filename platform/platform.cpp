#include "platform/platform.h"

#include "platform/lockfileinstance.h"
#include "platform/nullplatform.h"

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cstdlib>
#include <cstring>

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

#if defined(TICKWELL_HAVE_XCB_KEYS)
namespace {

xcb_window_t WindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    const auto reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t value = XCB_WINDOW_NONE;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const auto reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace
#endif

QString WindowManagerName() {
#if defined(TICKWELL_HAVE_XCB_KEYS)
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return {};
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return {};
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t name = Atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    if (!screen || check == XCB_ATOM_NONE || name == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return {};
    const xcb_window_t wm = WindowProperty(c, screen->root, check);
    // A check window left behind by a manager that is gone does not point
    // at itself.
    if (wm == XCB_WINDOW_NONE || WindowProperty(c, wm, check) != wm)
        return {};
    const auto reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, wm, name, utf8, 0, 64), nullptr);
    QString text;
    if (reply && reply->format == 8) {
        text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                 xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return text;
#else
    return {};
#endif
}

bool AltClickReachesWindows(const QString& windowManagerName) {
#if defined(Q_OS_WIN)
    Q_UNUSED(windowManagerName);
    return true;
#else
    for (const char* name : {"GNOME Shell", "Mutter"}) {
        if (windowManagerName.startsWith(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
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

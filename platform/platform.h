#pragma once

#include <QString>

#include <memory>

class TAutoStart;
class THotKeyService;
class TMemoryTrim;
class TSingleInstance;
class TTerminationSignals;

// The one place that picks each platform feature's implementation for the
// system the program was built for.

// `name` names the lock; `folder` is where it lives, empty for the user's
// session folder (runtime folder, else the temporary folder).
std::unique_ptr<TSingleInstance> MakeSingleInstance(const QString& name,
                                                    const QString& folder = QString());
// At most one may exist at a time: signal dispositions are per process.
std::unique_ptr<TTerminationSignals> MakeTerminationSignals();
std::unique_ptr<TMemoryTrim> MakeMemoryTrim();
// The start-at-login entry; `folder` is where a freedesktop entry goes,
// empty for the user's autostart folder.
std::unique_ptr<TAutoStart> MakeAutoStart(const QString& folder = QString());
// Global hot keys of the desktop the application runs on; needs the
// application object.
std::unique_ptr<THotKeyService> MakeHotKeyService();

// The name the running window manager gives itself (_NET_WM_NAME of its
// check window on X11); empty where none says.
QString WindowManagerName();
// Whether a click with Alt held reaches the window under it. Most X11
// window managers take Alt+drag to move windows; those known to use
// another key (GNOME's uses Super) leave it to the window, as Windows does.
bool AltClickReachesWindows(const QString& windowManagerName);

// Where MakeAutoStart() writes its entry, in the user's words ("注册表" on
// Windows, the autostart folder on a freedesktop desktop).
QString AutoStartPlaceText();
// The file-dialog filter for choosing a program to start: executables are
// "*.exe" on Windows only.
QString ProgramFileFilter();

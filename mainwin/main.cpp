#include "mainwin/application.h"
#include "mainwin/mainform.h"
#include "mainwin/quotegrid.h"
#include "mainwin/trayimages.h"
#include "gui/usermessage.h"
#include "platform/platform.h"
#include "platform/terminationsignals.h"
#include "quote/defines.h"

#include "gui/firstpaintreporter.h"
#include "gui/translations.h"

#include <QTranslator>

#include <exception>
#include <memory>
#include <optional>

int main(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // A Wayland client cannot place itself, stay on top, grab a global key
    // or let clicks through: on a Wayland session the window goes through
    // XWayland when there is one, unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
#endif
    TTickwellApplication app(argc, argv);
    // Standard buttons and dialogs in Chinese, like the rest of the program.
    const std::unique_ptr<QTranslator> qtChinese = InstallQtChinese();
    QCoreApplication::setApplicationName(QStringLiteral("Tickwell"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tickwell ") +
                                               QString::fromLatin1(kVersionText));
    // Desktops match the window to its installed launcher and icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileId));
    // The window is a tool window and may be hidden in the tray; the
    // program ends when the window closes, not when no window shows.
    app.setQuitOnLastWindowClosed(false);

    // A kill or logout closes the window the normal way, which saves the
    // state; a request that comes during start-up waits for the loop.
    const auto termination = MakeTerminationSignals();
    TMainForm* form = nullptr;
    termination->Watch([&form] {
        if (form)
            form->close();
    });

    try {
        TMainFormOptions options;
        options.ExecutablePath = QCoreApplication::applicationFilePath();
        options.SessionPolling = true;
        TMainForm mainForm(std::move(options));
        if (mainForm.EndAfterCreation())
            return 0;
        form = &mainForm;
        std::optional<TFirstPaintReporter> firstPaint;
        if (qEnvironmentVariableIsSet("TICKWELL_REPORT_FIRST_PAINT"))
            firstPaint.emplace(&mainForm.Grid());
        QObject::connect(&mainForm, &TMainForm::Closed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        const int code = app.exec();
        form = nullptr;
        return code;
    } catch (const std::exception& e) {
        form = nullptr;
        QApplication::setWindowIcon(TickwellIcon());
        ShowMessageBox(QString::fromUtf8(e.what()), QGuiApplication::applicationDisplayName(),
                       QMessageBox::Critical);
        return 1;
    }
}

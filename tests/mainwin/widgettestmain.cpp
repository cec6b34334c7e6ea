#include "tests/mainwin/widgettestmain.h"

#include "mainwin/application.h"

#include <gtest/gtest.h>

std::vector<TShownMessage>& ReportedErrors() {
    static std::vector<TShownMessage> errors;
    return errors;
}

// The program's application object on the offscreen platform (unless the
// caller chose another), with its error handler recording instead of
// showing boxes.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TTickwellApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tickwell"));
    app.setQuitOnLastWindowClosed(false);
    app.SetErrorPresenter([](const QString& text, const QString& caption, QMessageBox::Icon icon) {
        ReportedErrors().push_back({text, caption, icon});
    });
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

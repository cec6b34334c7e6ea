#pragma once

#include "gui/usermessage.h"

#include <QApplication>

// The application object with the program-wide error handler: an error
// that reaches the event loop is shown to the user and the program goes
// on. The error type of the program is std::runtime_error (any
// std::exception is caught); its message is what the user reads.
class TTickwellApplication final : public QApplication {
    Q_OBJECT

public:
    TTickwellApplication(int& argc, char** argv);
    ~TTickwellApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // The handler itself: "Invalid GIF signature" is dropped silently,
    // any other message is shown as "程序出现异常，异常信息：" + message with
    // the caption "异常信息" and the error icon.
    void HandleError(const QString& message);
    // Where the messages go; unset means a modal message box.
    void SetErrorPresenter(TMessagePresenter presenter);

private:
    TMessagePresenter presenter_;
};

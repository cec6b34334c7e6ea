#include "mainwin/application.h"

#include <exception>
#include <utility>

TTickwellApplication::TTickwellApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TTickwellApplication::~TTickwellApplication() = default;

bool TTickwellApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleError(QString::fromUtf8(e.what()));
    }
    return false;
}

void TTickwellApplication::HandleError(const QString& message) {
    // Thrown by the picture decoder for a half-loaded chart; the next
    // download replaces it, so the user is not bothered.
    if (message == QStringLiteral("Invalid GIF signature"))
        return;
    const QString text = QStringLiteral("程序出现异常，异常信息：") + message;
    const QString caption = QStringLiteral("异常信息");
    if (presenter_)
        presenter_(text, caption, QMessageBox::Critical);
    else
        ShowMessageBox(text, caption, QMessageBox::Critical);
}

void TTickwellApplication::SetErrorPresenter(TMessagePresenter presenter) {
    presenter_ = std::move(presenter);
}

#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// Shows one message to the user and returns when it was seen. The program
// uses modal message boxes; tests put a recorder in their place.
using TMessagePresenter =
    std::function<void(const QString& text, const QString& caption, QMessageBox::Icon icon)>;

// A modal message box with an OK button.
void ShowMessageBox(const QString& text, const QString& caption, QMessageBox::Icon icon);

#pragma once

#include <QMessageBox>
#include <QString>

#include <vector>

// What the application-wide error handler showed during the tests.
struct TShownMessage {
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

std::vector<TShownMessage>& ReportedErrors();

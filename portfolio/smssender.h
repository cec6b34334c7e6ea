#pragma once

#include <QString>

#include <functional>

// Sends one SMS through the gateway; the error text, empty on success.
using TSmsSender = std::function<QString(const QString& user, const QString& password,
                                         const QString& destination, const QString& message)>;

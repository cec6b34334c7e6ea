#pragma once

#include <QString>

// The entry that starts the program when the user logs in.
class TAutoStart {
public:
    virtual ~TAutoStart() = default;

    // On: the entry starts `executable`; off: there is no entry. Failures
    // (a folder the user cannot write) leave things as they are, quietly.
    virtual void SetAutoRun(bool on, const QString& executable) = 0;
};

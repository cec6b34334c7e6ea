#pragma once

#include "platform/autostart.h"

// A freedesktop autostart entry: "tickwell.desktop" in the autostart folder
// ($XDG_CONFIG_HOME/autostart), which session managers of every common
// Linux desktop read at login.
// Switched off, it removes only an entry that starts the same executable.
class TXdgAutoStart final : public TAutoStart {
public:
    explicit TXdgAutoStart(QString folder);

    void SetAutoRun(bool on, const QString& executable) override;
    QString EntryPath() const;

    // The desktop entry's text for `executable`.
    static QString EntryText(const QString& executable);

private:
    QString folder_;
};

#pragma once

#include "quote/moxhttp.h"
#include "store/settings.h"

#include <QString>

// What the service workers need from the settings: the service hosts, the
// proxy and where the program keeps its files. Workers take a copy when
// they are made, so a settings reload never changes a run halfway.
struct TServiceSetup {
    THostSettings Hosts;
    int ProxyAccess = 0;
    TmoxProxy Proxy;
    QString SettingsPath;  // the store file
    QString DataDir;       // ends with '/'
    QString TempDir;       // ends with '/'
};

// The program-wide copy, set by the main window whenever it loads the
// settings. Safe from any thread.
void SetServiceSetup(const TServiceSetup& setup);
TServiceSetup ServiceSetup();

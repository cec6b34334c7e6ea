#pragma once

#include "quote/servicesetup.h"
#include "tools/market/simmarket.h"

#include <QString>

#include <chrono>
#include <functional>
#include <thread>

// Settings that point every service at one simulated market.
inline TServiceSetup SetupFor(const TSimMarket& market, const QString& folder = {}) {
    TServiceSetup setup;
    const QString base = QString::fromStdString(market.BaseUrl());
    setup.Hosts.Quote = base;
    setup.Hosts.Chart = base;
    setup.Hosts.Update = base;
    setup.Hosts.SMS = base;
    if (!folder.isEmpty()) {
        setup.SettingsPath = folder + QStringLiteral("/tickwell.db");
        setup.DataDir = folder + QStringLiteral("/Data/");
        setup.TempDir = folder + QStringLiteral("/Temp/");
    }
    return setup;
}

// Polls until the condition holds or ten seconds passed.
inline bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

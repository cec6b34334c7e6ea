#pragma once

#include "tools/market/faultswitches.h"
#include "tools/market/marketclock.h"

#include <QDate>

#include <cstdint>
#include <string>
#include <vector>

// Everything a simulated market is started with.
struct TMarketOptions {
    uint16_t port = 0;  // 0: any free port
    uint64_t seed = 1;
    QDate date;  // invalid: today in China
    int startSecond = 9 * 3600 + 30 * 60;
    double speed = 1;  // simulated seconds per real second
    bool pinned = false;
    TFaultSwitches faults;
    std::string logTarget;  // file, "-" for stderr, empty for none
    // The DingTalk and Feishu bots' signing secret; empty: any signature passes.
    std::string pushSecret;
    std::string latestVersion = "380";
    std::string installerFile;  // empty: a small built-in file
    // The release's signed manifest and its signature, served beside the
    // installer; empty: not found (404).
    std::string manifestFile;
    std::string manifestSignatureFile;
    int workers = 4;
    // Further A shares and indices after the usual catalogue (benchmarks
    // watching thousands of securities); 0 keeps it as it is.
    int extraStocks = 0;
    int extraIndices = 0;
    TMarketClock::TRealMillis realMillis;  // tests drive the clock with their own
};

// The command line of tickwell-market (arguments without the program name).
// False with a message for a bad option; `help` is set for --help.
bool ParseMarketOptions(const std::vector<std::string>& args, TMarketOptions& options,
                        std::string& error, bool& help);
std::string MarketUsage();

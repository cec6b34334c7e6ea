// tickwell-market: the simulated market on 127.0.0.1. Prints the port it
// bound as its first line, then serves until SIGTERM or SIGINT.

#include "tools/market/marketoptions.h"
#include "tools/market/simmarket.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    TMarketOptions options;
    std::string error;
    bool help = false;
    if (!ParseMarketOptions(std::vector<std::string>(argv + 1, argv + argc), options, error,
                            help)) {
        std::fprintf(stderr, "tickwell-market: %s\n\n%s", error.c_str(), MarketUsage().c_str());
        return 2;
    }
    if (help) {
        std::fputs(MarketUsage().c_str(), stdout);
        return 0;
    }

    // Block the stop signals before any thread starts, so that every thread
    // inherits the mask and only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TSimMarket market(std::move(options));
    if (!market.Start(&error)) {
        std::fprintf(stderr, "tickwell-market: %s\n", error.c_str());
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(market.Port()));
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    market.Stop();
    return 0;
}

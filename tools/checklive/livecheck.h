#pragma once

#include "store/settings.h"

#include <QString>

#include <vector>

// One request to one remote service, its reply read by the program's own
// reader for that service.
struct TLiveCheck {
    QString Service;  // the host setting ("Hosts"/Quote, …)
    QString Url;      // what was asked; empty when the setting names no host
    bool Answered = false;
    QString Detail;  // what the reader found, or why nothing was read
};

// Asks every service that has a host in `hosts` once, all at the same
// time, each request given at most `timeoutMs` from start to end, so the
// whole check ends within about that long even without a network.
std::vector<TLiveCheck> RunLiveChecks(const THostSettings& hosts, int timeoutMs);

// The results as a plain-text table, one line per service.
QString LiveCheckTable(const std::vector<TLiveCheck>& checks);

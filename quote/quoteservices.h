#pragma once

#include "quote/getwebdata.h"
#include "quote/moxhttp.h"

#include <QString>

#include <atomic>

// The quote-list address for a host setting (see ServiceUrl); empty when
// the setting names no usable host.
std::string QuoteListUrl(const QString& quoteHost);

// The services of one refresh, on the real client and store. Each GET is one
// HttpGetText with the finance referrer, the given proxy settings and the
// abort flag (may be null; it must outlive the services). Each Save opens its
// own store on settingsPath, so the services may run on any one thread.
// The longest one quote-list request may take for a refresh every
// intervalMs: shorter than the interval, so a trickling service cannot hold
// the refresh past the next tick.
int QuoteListDeadlineMs(int intervalMs);

// deadlineMs bounds each GET as a whole (see QuoteListDeadlineMs).
TQuoteServices MakeQuoteServices(const QString& quoteHost, const QString& settingsPath,
                                 int proxyAccess, TmoxProxy proxy, const std::atomic<bool>* abort,
                                 int deadlineMs = QuoteListDeadlineMs(3000));

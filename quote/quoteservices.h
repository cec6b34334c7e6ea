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
TQuoteServices MakeQuoteServices(const QString& quoteHost, const QString& settingsPath,
                                 int proxyAccess, TmoxProxy proxy, const std::atomic<bool>* abort);

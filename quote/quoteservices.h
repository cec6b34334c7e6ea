#pragma once

#include "quote/getwebdata.h"
#include "quote/servicesetup.h"

#include <QString>

#include <atomic>

// The quote-list address for a host setting (see ServiceUrl); empty when
// the setting names no usable host.
std::string QuoteListUrl(const QString& quoteHost);

// The second quote service's list address for a host setting, ending
// with "/q="; empty when the setting names no usable host.
std::string TencentListUrl(const QString& host);

// The longest one quote-list request may take for a refresh every
// intervalMs: shorter than the interval, so a trickling service cannot hold
// the refresh past the next tick.
int QuoteListDeadlineMs(int intervalMs);

// The services of one refresh, on the real client and store. Each GET is one
// HttpGetText to the setup's quote host with its referrer and proxy and the
// abort flag (may be null; it must outlive the services). Each Save opens its
// own store on the setup's store file, so the services may run on any one
// thread. Without a usable quote host every GET fails quietly. Each GET
// ends within the setup's quote-list deadline; an answer of status 400 or
// more is a failed GET. The setup's source policy goes with them.
TQuoteServices MakeQuoteServices(const TServiceSetup& setup, const std::atomic<bool>* abort);

#include "portfolio/searchthread.h"

#include "quote/serviceurl.h"

#include <utility>

namespace {
// Replies are a few hundred bytes; anything much larger is not the service.
constexpr size_t kLookupReplyCap = 256u << 10;
}  // namespace

TLookupAnswer AskLookupService(const TServiceSetup& setup, const QString& key,
                               const std::atomic<bool>* abort) {
    TLookupAnswer answer;
    if (ServiceUrl(setup.Hosts.Search, QStringLiteral("/s3/")).isEmpty())
        return answer;  // no service to ask
    const QString url = LookupUrl(setup.Hosts.Search, key);
    if (url.isEmpty()) {
        answer.Answered = true;  // no key any security has
        return answer;
    }
    THttpOptions options = setup.RequestOptions(abort, true);
    options.TimeoutMs = kLookupDeadlineMs;
    options.DeadlineMs = kLookupDeadlineMs;
    options.MaxBodyBytes = kLookupReplyCap;
    std::string reply;
    QString error;
    int status = 0;
    HttpGetText(url, reply, setup.ProxyAccess, error, setup.Proxy, options, status);
    if (!error.isEmpty() || status >= 400)
        return answer;
    answer.Answered = true;
    if (auto entries = ParseLookupReply(reply))
        answer.Entries = std::move(*entries);
    return answer;
}

TSearchThread::TSearchThread(TServiceSetup setup, QString key, TLookupDone done)
    : setup_(std::move(setup)),
      key_(std::move(key)),
      done_(std::move(done)),
      thread_([this](const std::atomic<bool>& abort) {
          TLookupAnswer answer = AskLookupService(setup_, key_, &abort);
          if (!abort && done_)
              done_(std::move(answer));
      }) {}

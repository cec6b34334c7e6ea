#include "services/pictures.h"

#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/moxhttp.h"
#include "quote/recordlists.h"
#include "quote/serviceurl.h"

#include <mutex>

QString PictureBase(const QString& chartHost, const char* kind) {
    const QString url =
        ServiceUrl(chartHost, QStringLiteral("/newchart/") + QString::fromLatin1(kind) +
                                  QStringLiteral("/n/"));
    return url;
}

std::vector<TPictureEntry> PictureEntries(const TRecordLists& lists) {
    std::vector<TPictureEntry> entries;
    const auto add = [&entries](const std::string& code, const std::string& name) {
        if (code.rfind("hk", 0) == 0)
            return;
        entries.push_back({QString::fromStdString(code), QString::fromStdString(name)});
    };
    std::lock_guard lock(lists.ListLock());
    for (const auto& record : lists.StockRecords()) {
        if (record->Code == kSeparatorCode)
            continue;
        const TQuoteData q = record->Quote();
        // Before the first refresh a code may not know its market yet.
        add(q.CodeEx.empty() ? DefaultCodeEx(record->Code) : q.CodeEx, q.Name);
    }
    for (const auto& record : lists.IndexRecords())
        add(record->Code, record->Quote().Name);
    return entries;
}

TGetPictureThread::TGetPictureThread(QString address, TServiceSetup setup, TDone done)
    : address_(std::move(address)),
      setup_(std::move(setup)),
      done_(std::move(done)),
      thread_([this](const std::atomic<bool>& abort) {
          THttpOptions options = setup_.RequestOptions(&abort, TReferer::Finance);
          options.MaxBodyBytes = kPictureCap;
          options.DeadlineMs = kPictureDeadlineMs;
          std::string bytes;
          QString error;
          HttpGetText(address_, bytes, setup_.ProxyAccess, error, setup_.Proxy, options);
          if (!abort && done_)
              done_(error, QByteArray::fromStdString(bytes));
      }) {}

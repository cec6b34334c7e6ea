#include "tools/checklive/livecheck.h"

#include "intraday/fixhqthread.h"
#include "intraday/minutequery.h"
#include "portfolio/lookupreply.h"
#include "quote/defines.h"
#include "quote/getwebdata.h"
#include "quote/maininfo.h"
#include "quote/moxhttp.h"
#include "quote/quoteservices.h"
#include "quote/recordlists.h"
#include "quote/servicesetup.h"
#include "quote/serviceurl.h"
#include "quote/tencentquotes.h"
#include "services/getmarketthread.h"
#include "services/listreply.h"
#include "services/pictures.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <memory>
#include <thread>

namespace {

// Securities every default service knows: a Shanghai and a Shenzhen
// share and a Hong Kong one.
constexpr const char* kStocks[] = {"600000", "000001", "00700"};
constexpr const char* kStockCodes = "sh600000,sz000001,hk00700,";
constexpr const char* kCode = "sh600000";

struct TReply {
    std::string Body;
    QString Error;  // empty when a reply of status below 400 came
};

TReply Get(const QString& url, TReferer referer, int timeoutMs) {
    TServiceSetup setup;
    THttpOptions options = setup.RequestOptions(nullptr, referer);
    options.TimeoutMs = timeoutMs;
    options.DeadlineMs = timeoutMs;
    TReply reply;
    int status = 0;
    HttpGetText(url, reply.Body, 0, reply.Error, TmoxProxy(), options, status);
    if (reply.Error.isEmpty() && status >= 400)
        reply.Error = QStringLiteral("HTTP %1").arg(status);
    return reply;
}

QString NotRead(const TReply& reply) {
    return QStringLiteral("reply not understood (%1 bytes)").arg(reply.Body.size());
}

// A quote reader over records of its own, without series or store.
template <class Reader>
void CheckQuotes(TLiveCheck& check, const std::string& listUrl, int timeoutMs) {
    if (listUrl.empty())
        return;
    check.Url = QString::fromStdString(listUrl) + QString::fromLatin1(kStockCodes);
    TRecordLists lists;
    for (const char* code : kStocks) {
        auto record = std::make_unique<TMainInfo>();
        record->Code = code;
        lists.AppendStock(std::move(record));
    }
    QString error;
    TQuoteServices services;
    services.QuoteListUrl = services.TencentListUrl = listUrl;
    services.Get = [&](const std::string& url, std::string& body, QString& failure) {
        check.Url = QString::fromStdString(url);  // as the reader asks it
        TReply reply = Get(QString::fromStdString(url),
                           std::is_same_v<Reader, TGetWebData> ? TReferer::Finance : TReferer::None,
                           timeoutMs);
        body = std::move(reply.Body);
        failure = error = reply.Error;
    };
    Reader reader(lists, services);
    reader.AskEmptyLists(false);
    const bool answered = reader.GetData(kStockCodes, std::string());
    const std::string missing = reader.UnansweredStocks(kStockCodes);
    if (!error.isEmpty()) {
        check.Detail = error;
        return;
    }
    if (!answered) {
        check.Detail = QStringLiteral("no quote in the reply");
        return;
    }
    int quoted = 0;
    QString shown;
    for (const auto& record : lists.StockRecords()) {
        const TQuoteData q = record->Quote();
        if (q.QuoteTime.empty())
            continue;
        ++quoted;
        if (shown.isEmpty())
            shown = QString::fromStdString(q.CodeEx + ' ' + q.Name + ' ' + q.Price.Str() + " at " +
                                           q.QuoteTime.Str());
    }
    check.Answered = quoted > 0;
    check.Detail = QStringLiteral("%1 of %2 quoted").arg(quoted).arg(std::size(kStocks));
    if (!shown.isEmpty())
        check.Detail += QStringLiteral(": ") + shown;
    if (!missing.empty())
        check.Detail += QStringLiteral("; none for ") + QString::fromStdString(missing);
}

void CheckRankings(TLiveCheck& check, const THostSettings& hosts, int timeoutMs) {
    const TRankingRoute route = RankingRoute(hosts);
    if (!route.ListService) {
        check.Detail = QStringLiteral("the old one-request form on \"Quote\" is not checked");
        return;
    }
    check.Url = ServiceUrl(route.Host, ListRequestPath(0));
    if (check.Url.isEmpty())
        return;
    const TReply reply = Get(check.Url, TReferer::None, timeoutMs);
    if (!reply.Error.isEmpty()) {
        check.Detail = reply.Error;
        return;
    }
    const auto rows = ParseListReply(QByteArray::fromStdString(reply.Body));
    if (!rows) {
        check.Detail = NotRead(reply);
        return;
    }
    check.Answered = true;
    check.Detail = QStringLiteral("%1 rows").arg(rows->size());
    if (!rows->isEmpty())
        check.Detail += QStringLiteral(", first ") + rows->front().Code + u' ' + rows->front().Name;
}

void CheckChart(TLiveCheck& check, const THostSettings& hosts, int timeoutMs) {
    const QString base = PictureBase(hosts.Chart, "min");
    if (base.isEmpty())
        return;
    check.Url = base + QString::fromLatin1(kCode) + QStringLiteral(".gif");
    const TReply reply = Get(check.Url, TReferer::Finance, timeoutMs);
    if (!reply.Error.isEmpty()) {
        check.Detail = reply.Error;
        return;
    }
    QImage picture;
    if (!picture.loadFromData(QByteArray::fromStdString(reply.Body), "GIF")) {
        check.Detail = NotRead(reply);
        return;
    }
    check.Answered = true;
    check.Detail = QStringLiteral("GIF %1 x %2").arg(picture.width()).arg(picture.height());
}

void CheckMinutes(TLiveCheck& check, const QString& host, bool query, int timeoutMs) {
    check.Url =
        query ? ServiceUrl(host, QString::fromLatin1(kMinuteQueryPath) + QString::fromLatin1(kCode))
              : ServiceUrl(host, QString::fromLatin1(kMinuteDataPath) + QString::fromLatin1(kCode) +
                                     QStringLiteral(".js"));
    if (check.Url.isEmpty())
        return;
    const TReply reply = Get(check.Url, TReferer::Tencent, timeoutMs);
    if (!reply.Error.isEmpty()) {
        check.Detail = reply.Error;
        return;
    }
    const std::optional<TMinuteHistory> history =
        query ? ParseMinuteQueryReply(reply.Body, kCode) : ParseMinuteReply(reply.Body);
    if (!history) {
        check.Detail = NotRead(reply);
        return;
    }
    check.Answered = true;
    check.Detail = QStringLiteral("%1 minutes of %2")
                       .arg(std::count(history->Text.begin(), history->Text.end(), ';'))
                       .arg(history->Day.toString(Qt::ISODate));
}

void CheckLookup(TLiveCheck& check, const THostSettings& hosts, int timeoutMs) {
    check.Url = LookupUrl(hosts.Search, QStringLiteral("600000"));
    if (check.Url.isEmpty())
        return;
    const TReply reply = Get(check.Url, TReferer::None, timeoutMs);
    if (!reply.Error.isEmpty()) {
        check.Detail = reply.Error;
        return;
    }
    const auto entries = ParseLookupReply(reply.Body);
    if (!entries) {
        check.Detail = NotRead(reply);
        return;
    }
    check.Answered = true;
    check.Detail = QStringLiteral("%1 found").arg(entries->size());
    if (!entries->empty())
        check.Detail += QStringLiteral(", first ") + entries->front().Display();
}

}  // namespace

std::vector<TLiveCheck> RunLiveChecks(const THostSettings& hosts, int timeoutMs) {
    const std::vector<std::pair<const char*, std::function<void(TLiveCheck&)>>> services = {
        {"Quote",
         [&](TLiveCheck& c) { CheckQuotes<TGetWebData>(c, QuoteListUrl(hosts.Quote), timeoutMs); }},
        {"QuoteTencent",
         [&](TLiveCheck& c) {
             CheckQuotes<TTencentQuotes>(c, TencentListUrl(hosts.QuoteTencent), timeoutMs);
         }},
        {"Rank", [&](TLiveCheck& c) { CheckRankings(c, hosts, timeoutMs); }},
        {"Chart", [&](TLiveCheck& c) { CheckChart(c, hosts, timeoutMs); }},
        {"MinuteQuery",
         [&](TLiveCheck& c) { CheckMinutes(c, hosts.MinuteQuery, true, timeoutMs); }},
        {"Minute", [&](TLiveCheck& c) { CheckMinutes(c, hosts.Minute, false, timeoutMs); }},
        {"Search", [&](TLiveCheck& c) { CheckLookup(c, hosts, timeoutMs); }},
    };
    std::vector<TLiveCheck> checks(services.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < services.size(); ++i) {
        checks[i].Service = QString::fromLatin1(services[i].first);
        threads.emplace_back([&, i] {
            services[i].second(checks[i]);
            if (checks[i].Url.isEmpty() && checks[i].Detail.isEmpty())
                checks[i].Detail = QStringLiteral("no host set");
        });
    }
    for (std::thread& t : threads)
        t.join();
    return checks;
}

QString LiveCheckTable(const std::vector<TLiveCheck>& checks) {
    int width = 7;
    for (const TLiveCheck& c : checks)
        width = std::max(width, static_cast<int>(c.Service.size()));
    const auto line = [width](const QString& service, const QString& result,
                              const QString& detail) {
        QString text = service.leftJustified(width + 2);
        text += result.leftJustified(11);
        text += detail;
        text += QLatin1Char('\n');
        return text;
    };
    QString table = line(QStringLiteral("service"), QStringLiteral("result"),
                         QStringLiteral("what came back / address"));
    for (const TLiveCheck& c : checks) {
        table +=
            line(c.Service, c.Answered ? QStringLiteral("answered") : QStringLiteral("NO ANSWER"),
                 c.Detail);
        if (!c.Url.isEmpty())
            table += line(QString(), QString(), c.Url);
    }
    return table;
}

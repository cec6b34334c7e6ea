#include "services/getmarketthread.h"

#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/serviceurl.h"

#include <QUrl>

#include <chrono>
#include <thread>

const TMarketList kMarketLists[kMarketListCount] = {
    {"沪市A股涨幅前十", "stock_sh_up_d_10", "涨幅(%)"},
    {"沪市A股跌幅前十", "stock_sh_down_d_10", "涨幅(%)"},
    {"深市A股涨幅前十", "stock_sz_up_d_10", "涨幅(%)"},
    {"深市A股跌幅前十", "stock_sz_down_d_10", "涨幅(%)"},
    {"沪市A股成交量前十", "stock_sh_volume_d_10", "成交量(手)"},
    {"沪市A股成交额前十", "stock_sh_amount_d_10", "成交额(万元)"},
    {"深市A股成交量前十", "stock_sz_volume_d_10", "成交量(手)"},
    {"深市A股成交额前十", "stock_sz_amount_d_10", "成交额(万元)"},
    // Warrants stopped trading on the mainland in 2011: the STAR market
    // ranks in their place, by change like the other gainer lists.
    {"科创板涨幅前十", "warrant_up_d_10", "涨幅(%)"},
    {"科创板跌幅前十", "warrant_down_d_10", "涨幅(%)"},
    {"B股涨幅前十", "stock_b_up_d_10", "涨幅(%)"},
    {"B股跌幅前十", "stock_b_down_d_10", "涨幅(%)"},
    {"基金涨幅前十", "fund_up_d_10", "涨幅(%)"},
    {"基金跌幅前十", "fund_down_d_10", "涨幅(%)"},
};

namespace {

constexpr const char* kShanghaiA = "m:1 t:2,m:1 t:23";
constexpr const char* kShenzhenA = "m:0 t:6,m:0 t:80";
constexpr const char* kBShares = "m:0 t:7,m:1 t:3";
constexpr const char* kStar = "m:1 t:23";
constexpr const char* kFunds =
    "b:MK0021,b:MK0022,b:MK0023,b:MK0024,b:MK0404,b:MK0405,b:MK0406,b:MK0407";

bool SameHost(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

const TListQuery kListQueries[kMarketListCount] = {
    {kShanghaiA, "f3", 1, TListFigure::Change}, {kShanghaiA, "f3", 0, TListFigure::Change},
    {kShenzhenA, "f3", 1, TListFigure::Change}, {kShenzhenA, "f3", 0, TListFigure::Change},
    {kShanghaiA, "f5", 1, TListFigure::Volume}, {kShanghaiA, "f6", 1, TListFigure::Amount},
    {kShenzhenA, "f5", 1, TListFigure::Volume}, {kShenzhenA, "f6", 1, TListFigure::Amount},
    {kStar, "f3", 1, TListFigure::Change},      {kStar, "f3", 0, TListFigure::Change},
    {kBShares, "f3", 1, TListFigure::Change},   {kBShares, "f3", 0, TListFigure::Change},
    {kFunds, "f3", 1, TListFigure::Change},     {kFunds, "f3", 0, TListFigure::Change},
};

QString ListRequestPath(int list) {
    const TListQuery& q = kListQueries[list];
    return QStringLiteral(
               "/api/qt/clist/get?pn=1&pz=10&po=%1&np=1&fltt=2&invt=2&fid=%2&fs=%3"
               "&fields=f2,f3,f5,f6,f12,f13,f14")
        .arg(q.Descending)
        .arg(QString::fromLatin1(q.Field),
             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(q.Market))));
}

TRankingRoute RankingRoute(const THostSettings& hosts) {
    if (!hosts.Rank.isEmpty())
        return {true, hosts.Rank};
    const QString quote = hosts.Quote.trimmed();
    if (!quote.isEmpty() && !SameHost(quote, THostSettings().Quote))
        return {false, quote};
    return {true, QString::fromLatin1(kDefaultRankHost)};
}

QString MarketRequestPath() {
    QString lists;
    for (const TMarketList& list : kMarketLists) {
        if (!lists.isEmpty())
            lists += u',';
        lists += QString::fromLatin1(list.List);
    }
    // The service expects "rn=@" exactly as it stands.
    return QStringLiteral("/?format=text&rn=@&func=StockList.fill1();StockList.refresh();&list=") +
           lists;
}

QStringList SplitMarketGroups(const QString& reply) {
    QStringList groups;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = reply.indexOf(QLatin1String("[["), from);
        // An empty list keeps its place: skipping it would show every later
        // list under the name of the one before.
        const qsizetype empty = reply.indexOf(QLatin1String("[]"), from);
        if (empty >= 0 && (open < 0 || empty < open)) {
            groups << QString();
            from = empty + 2;
            continue;
        }
        if (open < 0)
            break;
        const qsizetype close = reply.indexOf(QLatin1String("]]"), open + 2);
        if (close < 0)
            break;
        groups << reply.mid(open + 1, close + 1 - (open + 1));
        from = close + 2;
    }
    return groups;
}

QStringList SplitMarketRows(const QString& group) {
    QStringList rows;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = group.indexOf(u'[', from);
        if (open < 0)
            break;
        const qsizetype close = group.indexOf(u']', open + 1);
        if (close < 0)
            break;
        rows << group.mid(open + 1, close - open - 1);
        from = close + 1;
    }
    return rows;
}

TMarketRow SplitMarketRow(const QString& text) {
    QString row = text;
    row.remove(u'"');
    TMarketRow r;
    const qsizetype c1 = row.indexOf(u',');
    if (c1 < 0)
        return r;
    r.Code = row.left(c1).mid(2);
    const qsizetype c2 = row.indexOf(u',', c1 + 1);
    if (c2 < 0) {
        // Code and name only.
        r.Name = row.mid(c1 + 1);
        r.Fields = 2;
        return r;
    }
    r.Name = row.mid(c1 + 1, c2 - c1 - 1);
    const qsizetype c3 = row.indexOf(u',', c2 + 1);
    if (c3 < 0) {
        r.Fields = 2;
        return r;
    }
    r.Value = row.mid(c2 + 1, c3 - c2 - 1);
    r.Price = row.mid(c3 + 1);
    r.Fields = 4;
    return r;
}

TMarketRow ListMarketRow(const TListRow& row, TListFigure figure) {
    TMarketRow r;
    r.Fields = 4;
    r.Code = row.Code;
    r.Name = row.Name;
    switch (figure) {
        case TListFigure::Change:
            r.Value = ListChangeText(row.Change);
            break;
        case TListFigure::Volume:
            r.Value = ListLotsText(row.Volume);
            break;
        case TListFigure::Amount:
            r.Value = ListTenThousandsText(row.Amount);
            break;
    }
    r.Price = ListPriceText(row.Price);
    return r;
}

TGetMarketThread::TGetMarketThread(TServiceSetup setup, TListReady list, TDone done, int gapMs)
    : setup_(std::move(setup)),
      list_(std::move(list)),
      done_(std::move(done)),
      gapMs_(gapMs),
      thread_([this](const std::atomic<bool>& abort) { Run(abort); }) {}

void TGetMarketThread::Run(const std::atomic<bool>& abort) {
    const TRankingRoute route = RankingRoute(setup_.Hosts);
    if (route.ListService)
        RunListService(route.Host, abort);
    else
        RunOneRequest(route.Host, abort);
    if (!abort && done_)
        done_();
}

void TGetMarketThread::RunListService(const QString& host, const std::atomic<bool>& abort) {
    for (int i = 0; i < kMarketListCount; ++i) {
        if (i > 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(gapMs_);
            while (!abort && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (abort)
            return;
        const QString url = ServiceUrl(host, ListRequestPath(i));
        QString error = QStringLiteral("no list service");
        std::string reply;
        if (!url.isEmpty()) {
            HttpGetText(url, reply, setup_.ProxyAccess, error, setup_.Proxy,
                        setup_.RequestOptions(&abort));
        }
        if (abort)
            return;
        std::optional<QList<TListRow>> rows;
        if (error.isEmpty())
            rows = ParseListReply(QByteArray::fromStdString(reply));
        QList<TMarketRow> shown;
        if (rows) {
            for (const TListRow& row : *rows)
                shown << ListMarketRow(row, kListQueries[i].Figure);
        }
        if (list_)
            list_(i, rows.has_value(), shown);
    }
}

void TGetMarketThread::RunOneRequest(const QString& host, const std::atomic<bool>& abort) {
    const QString url = ServiceUrl(host, MarketRequestPath());
    QString error = QStringLiteral("no quote service");
    std::string reply;
    if (!url.isEmpty()) {
        HttpGetText(url, reply, setup_.ProxyAccess, error, setup_.Proxy,
                    setup_.RequestOptions(&abort, true));
    }
    if (abort || !error.isEmpty())
        return;  // the dialog keeps what it had
    const QStringList groups = SplitMarketGroups(QString::fromStdString(DecodeGbk(reply)));
    for (int i = 0; i < kMarketListCount && list_; ++i) {
        // A list the reply does not reach is empty, not failed.
        QList<TMarketRow> rows;
        if (i < groups.size()) {
            for (const QString& row : SplitMarketRows(groups[i]))
                rows << SplitMarketRow(row);
        }
        list_(i, true, rows);
    }
}

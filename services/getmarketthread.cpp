#include "services/getmarketthread.h"

#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/serviceurl.h"

const TMarketList kMarketLists[kMarketListCount] = {
    {"沪市A股涨幅前十", "stock_sh_up_d_10", "涨幅(%)"},
    {"沪市A股跌幅前十", "stock_sh_down_d_10", "涨幅(%)"},
    {"深市A股涨幅前十", "stock_sz_up_d_10", "涨幅(%)"},
    {"深市A股跌幅前十", "stock_sz_down_d_10", "涨幅(%)"},
    {"沪市A股成交量前十", "stock_sh_volume_d_10", "成交量(手)"},
    {"沪市A股成交额前十", "stock_sh_amount_d_10", "成交额(万元)"},
    {"深市A股成交量前十", "stock_sz_volume_d_10", "成交量(手)"},
    {"深市A股成交额前十", "stock_sz_amount_d_10", "成交额(万元)"},
    {"权证涨幅前十", "warrant_up_d_10", "价格(元)"},
    {"权证跌幅前十", "warrant_down_d_10", "价格(元)"},
    {"B股涨幅前十", "stock_b_up_d_10", "涨幅(%)"},
    {"B股跌幅前十", "stock_b_down_d_10", "涨幅(%)"},
    {"基金涨幅前十", "fund_up_d_10", "涨幅(%)"},
    {"基金跌幅前十", "fund_down_d_10", "涨幅(%)"},
};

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

TGetMarketThread::TGetMarketThread(TServiceSetup setup, TDone done)
    : setup_(std::move(setup)),
      done_(std::move(done)),
      thread_([this](const std::atomic<bool>& abort) {
          const QString url = ServiceUrl(setup_.Hosts.Quote, MarketRequestPath());
          QString error = QStringLiteral("no quote service");
          std::string reply;
          if (!url.isEmpty()) {
              HttpGetText(url, reply, setup_.ProxyAccess, error, setup_.Proxy,
                          setup_.RequestOptions(&abort, true));
          }
          if (abort)
              return;
          const bool ok = error.isEmpty();
          const QStringList groups =
              ok ? SplitMarketGroups(QString::fromStdString(DecodeGbk(reply))) : QStringList();
          if (done_)
              done_(ok, groups);
      }) {}

#pragma once

#include "quote/servicesetup.h"
#include "quote/workerthread.h"
#include "services/listreply.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The fourteen top-ten rankings of the market overview, in the order of
// the tree and of the one-request form.
struct TMarketList {
    const char* Node;     // tree text
    const char* List;     // list name in the one-request form
    const char* Column3;  // caption of grid column 3
};
inline constexpr int kMarketListCount = 14;
extern const TMarketList kMarketLists[kMarketListCount];

// How the list service is asked for list i: market filter ("fs"), the
// field it is ranked by ("fid"), and the order ("po", 1 descending).
enum class TListFigure { Change, Volume, Amount };
struct TListQuery {
    const char* Market;
    const char* Field;
    int Descending;
    TListFigure Figure;  // what grid column 3 shows
};
extern const TListQuery kListQueries[kMarketListCount];

// Path and query of list i on the list service.
QString ListRequestPath(int list);

// Where the rankings come from. "Hosts"/"Rank" set: its list service. Not
// set, with "Quote" pointing elsewhere than its default: that host in the
// one-request form, which the default host no longer answers. Neither:
// the list service's public host.
struct TRankingRoute {
    bool ListService = true;
    QString Host;
};
inline constexpr const char* kDefaultRankHost = "push2.eastmoney.com";
TRankingRoute RankingRoute(const THostSettings& hosts);

// Path and query of the one request that brings all fourteen lists.
QString MarketRequestPath();

// The groups of a reply: for each "[[" … "]]", the text from its second "["
// through the first "]" of the "]]". Text outside groups is ignored.
QStringList SplitMarketGroups(const QString& reply);
// The rows of one group: the texts between each "[" and the next "]".
QStringList SplitMarketRows(const QString& group);

// One ranking row as the grid shows it: quotes removed, split at the first
// three commas. Fields is 0 for a row without a comma (skipped), 2 when only
// code and name are known (one or two commas), 4 otherwise.
struct TMarketRow {
    int Fields = 0;
    QString Code;  // without the two-letter market prefix
    QString Name;
    QString Value;  // column 3: the list's own figure
    QString Price;  // column 4
};
TMarketRow SplitMarketRow(const QString& row);

// A list-service row as the grid shows it: column 3 the list's own figure.
TMarketRow ListMarketRow(const TListRow& row, TListFigure figure);

// Fetches the fourteen rankings once, on its own thread. From the list
// service one list after another (it cuts off bursts), each handed to
// `list` as it arrives: ok false when that list could not be had. In the
// one-request form every list comes from the one reply, and a failed
// request hands over nothing. `done` follows the last; neither is called
// after an abort.
class TGetMarketThread final : public TBackgroundWork {
public:
    using TListReady = std::function<void(int list, bool ok, const QList<TMarketRow>& rows)>;
    using TDone = std::function<void()>;
    TGetMarketThread(TServiceSetup setup, TListReady list, TDone done, int gapMs = kListGapMs);
    void Abort() override { thread_.Abort(); }
    bool Finished() const override { return thread_.Finished(); }
    void Join() override { thread_.Join(); }

    // Pause between two requests to the list service.
    static constexpr int kListGapMs = 100;

private:
    void Run(const std::atomic<bool>& abort);
    void RunListService(const QString& host, const std::atomic<bool>& abort);
    void RunOneRequest(const QString& host, const std::atomic<bool>& abort);

    const TServiceSetup setup_;
    const TListReady list_;
    const TDone done_;
    const int gapMs_;
    TWorkerThread thread_;  // last
};

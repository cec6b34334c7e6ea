#pragma once

#include "quote/servicesetup.h"
#include "quote/workerthread.h"

#include <QString>
#include <QStringList>

#include <functional>

// The fourteen top-ten rankings of the market overview, in request order.
struct TMarketList {
    const char* Node;     // tree text
    const char* List;     // list name in the request
    const char* Column3;  // caption of grid column 3
};
inline constexpr int kMarketListCount = 14;
extern const TMarketList kMarketLists[kMarketListCount];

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

// Fetches the rankings once, splits the reply into groups on its own thread
// and hands them to `done` (on that thread): ok false and no groups when
// the request failed. `done` is called once, unless the run was aborted.
class TGetMarketThread final : public TBackgroundWork {
public:
    using TDone = std::function<void(bool ok, const QStringList& groups)>;
    TGetMarketThread(TServiceSetup setup, TDone done);
    void Abort() override { thread_.Abort(); }
    bool Finished() const override { return thread_.Finished(); }
    void Join() override { thread_.Join(); }

private:
    const TServiceSetup setup_;
    const TDone done_;
    TWorkerThread thread_;  // last
};

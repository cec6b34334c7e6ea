#include "settingsfixture.h"

#include "portfolio/calcgain.h"
#include "portfolio/feeparams.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "store/recordstore.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

class RecordStoreThreadsTest : public SettingsFixture {};

// A worker walking the lists (as the refresh does) while the GUI thread
// reloads them: it sees either the old lists or the new ones whole.
TEST_F(RecordStoreThreadsTest, ReloadWhileAWorkerWalksTheLists) {
    PrepareSettingsStore(paths_);
    const auto calc = MakeCalcGain(TFeeParams());
    TRecordLists lists;
    LoadStockList(Db(), lists, *calc);
    LoadIndexLists(Db(), lists);

    std::atomic<bool> stop{false};
    std::atomic<int> walks{0};
    std::atomic<int> partial{0};
    std::thread worker([&] {
        while (!stop.load()) {
            std::lock_guard<std::recursive_mutex> lock(lists.ListLock());
            const size_t n = lists.StockRecords().size();
            if (n != 0 && n != 4)
                ++partial;
            for (const auto& r : lists.StockRecords()) {
                r->Update([](TQuoteData& q) { q.Price = "10.000"; });
                if (lists.FindStockByCode(r->Code) < 0)
                    ++partial;
            }
            for (const auto& r : lists.IndexRecords())
                (void)r->Quote();
            ++walks;
        }
    });
    for (int i = 0; i < 5; ++i) {
        LoadStockList(Db(), lists, *calc);
        LoadIndexLists(Db(), lists);
        LoadSnapshot(Db(), lists);
        EXPECT_FALSE(SaveState(Db(), lists, true, std::nullopt, QString()));
    }
    stop = true;
    worker.join();
    EXPECT_GT(walks.load(), 0);
    EXPECT_EQ(partial.load(), 0);
    EXPECT_EQ(lists.StockRecords().size(), 4u);
    lists.Clear();
}

}  // namespace

// The refresh worker writes records and series while the GUI thread reads
// them; run under ThreadSanitizer this proves the locking.
#include "quotefixture.h"

#include <atomic>
#include <thread>

TEST_F(QuoteFixture, WorkerWritesWhileTheGuiThreadReads) {
    for (const char* code : {"600000", "000001", "00700"})
        ASSERT_TRUE(lists_.AddStock(code, ""));
    AddIndex("sh000001");

    std::atomic<bool> done{false};
    std::thread worker([&] {
        TGetWebData web(lists_, Services());
        for (int i = 0; i < 200; ++i) {
            const std::string price = std::to_string(10 + i % 7) + ".00";
            const std::string time = "10:" + std::to_string(10 + i % 40) + ":00";
            web.ApplyStockReply("var hq_str_sh600000=\"浦发银行,10,10," + price + ",11,9,10,10," +
                                std::to_string(1000 * i) +
                                ",1000,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,2026-12-15," + time +
                                ",00\";\nvar hq_str_hk00700=\"T,腾讯,1,1,1,1," + price +
                                ",1,1,1,1,1,1,1,1,1,1,1," + time + "\";");
            web.ApplyIndexReply("var hq_str_sh000001=\"上证,1,1," + price +
                                ",1,1,0,0,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,d," + time +
                                ",00\";");
        }
        done = true;
    });

    size_t reads = 0;
    while (!done) {
        for (const auto& r : lists_.StockRecords()) {
            const TQuoteData q = r->Quote();
            if (!q.Price.empty()) {
                EXPECT_EQ(q.PriceMilli, PriceToMilli(q.Price));  // never half an update
            }
            const auto view = r->Series->Lock();
            for (const MinutePoint& p : view.Points())
                EXPECT_GT(p.Price, 0);
        }
        ++reads;
    }
    worker.join();
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(Stock("600000").Quote().Price, std::to_string(10 + 199 % 7) + ".00");
    EXPECT_FALSE(Points(Index("sh000001")).empty());
}

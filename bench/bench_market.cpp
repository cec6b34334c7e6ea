// The simulated market's speed: start-up, requests per second over
// loopback (fresh connections, kept-alive connections, several clients),
// and the reply builders without sockets.
#include "tools/market/catalogue.h"
#include "tools/market/httpprobe.h"
#include "tools/market/simmarket.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

TMarketOptions Pinned() {
    TMarketOptions o;
    o.date = QDate(2024, 3, 15);
    o.startSecond = 10 * 3600 + 30 * 60;
    o.pinned = true;
    return o;
}

std::string Codes(const TSimMarket& market, size_t count) {
    std::string codes;
    const auto& all = market.Catalogue().All();
    for (size_t i = 0; i < count && i < all.size(); ++i)
        codes += all[i].code + ',';
    return codes;
}

// One market shared by the request benchmarks (several threads use it).
TSimMarket& SharedMarket() {
    static const std::unique_ptr<TSimMarket> market = [] {
        auto m = std::make_unique<TSimMarket>(Pinned());
        if (!m->Start())
            std::abort();
        return m;
    }();
    return *market;
}

void BM_StartAndStop(benchmark::State& state) {
    for (auto _ : state) {
        TSimMarket market(Pinned());
        if (!market.Start()) {
            state.SkipWithError("cannot start");
            return;
        }
        benchmark::DoNotOptimize(market.Port());
        market.Stop();
    }
}
BENCHMARK(BM_StartAndStop)->Unit(benchmark::kMillisecond);

// A refresh-sized quote request on a fresh connection each time.
void BM_QuoteRequestFreshConnection(benchmark::State& state) {
    TSimMarket& market = SharedMarket();
    const std::string target = "/list=" + Codes(market, static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const TProbeReply r = ProbeGet(market.Port(), target);
        if (!r.Ok()) {
            state.SkipWithError("request failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuoteRequestFreshConnection)->Arg(20)->Arg(280)->UseRealTime()->Threads(1)->Threads(4);

void BM_QuoteRequestKeepAlive(benchmark::State& state) {
    TSimMarket& market = SharedMarket();
    const std::string request =
        "GET /list=" + Codes(market, static_cast<size_t>(state.range(0))) + " HTTP/1.1\r\n\r\n";
    THttpProbe probe(market.Port());
    for (auto _ : state) {
        if (!probe.Exchange(request, 5000).Ok()) {
            state.SkipWithError("request failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuoteRequestKeepAlive)->Arg(20)->UseRealTime();

void BM_BuildReply(benchmark::State& state, const char* kind) {
    TSimMarket& market = SharedMarket();
    THttpRequest request;
    request.method = "GET";
    request.version = "HTTP/1.1";
    const std::string k = kind;
    if (k == "quotes")
        request.target = "/list=" + Codes(market, 1000);
    else if (k == "ranking")
        request.target = "/?list=stock_sh_up_d_10,stock_sz_up_d_10,fund_up_d_10,warrant_up_d_10";
    else
        request.target = "/newchart/" + k + "/n/sh600000.gif";
    for (auto _ : state)
        benchmark::DoNotOptimize(market.Handle(request).body.size());
}
BENCHMARK_CAPTURE(BM_BuildReply, quotes, "quotes")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildReply, ranking, "ranking")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildReply, min_chart, "min")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildReply, macd_chart, "macd")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

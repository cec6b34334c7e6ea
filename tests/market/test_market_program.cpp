// The tickwell-market program itself, started the way integration tests
// start it.

#include "tests/market/markettesting.h"
#include "tests/support/marketprocess.h"

#include <QFile>
#include <QTemporaryDir>

#include <csignal>

namespace {

// The path comes from a build macro, so each test launches the built executable as a child process
// and judges it by its output, exit code and replies.
const std::string kProgram = TICKWELL_MARKET_EXE;

}  // namespace

TEST(MarketProgram, PrintsItsPortFirstServesAndStopsOnSignals) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string log = QString(tmp.path() + QStringLiteral("/requests.log")).toStdString();
    // Both rounds write to the same log file, so the count of 2 at the end holds only if the
    // second start keeps what the first one logged.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Port 0 lets the system choose a free port, which the program must then report on its
        // first output line.
        TMarketProcess market(
            kProgram, {"--port", "0", "--date", "2024-03-15", "--pin", "10:30:00", "--log", log});
        ASSERT_TRUE(market.Started()) << market.Stderr();
        EXPECT_EQ(market.FirstLine(), std::to_string(market.Port()));
        const TProbeReply r = ProbeGet(market.Port(), "/list=sh600000,");
        ASSERT_TRUE(r.Ok());
        const std::string quote = DecodeGbk(r.body);
        EXPECT_EQ(quote.rfind("var hq_str_sh600000=\"浦发银行,", 0), 0u) << quote;
        EXPECT_NE(quote.find(",2024-03-15,10:30:00,"), std::string::npos);
        EXPECT_EQ(market.Stop(signal), 0);
        EXPECT_EQ(market.Stdout(), market.FirstLine() + "\n");  // nothing but the port
    }
    QFile file(QString::fromStdString(log));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray logged = file.readAll();
    EXPECT_EQ(logged.count("GET /list=sh600000, HTTP/1.1"), 2);
}

TEST(MarketProgram, FaultOptionsReachTheServer) {
    TMarketProcess market(kProgram, {"--status", "500", "--fault-path", "/down/"});
    ASSERT_TRUE(market.Started()) << market.Stderr();
    // The fault applies by path: a request under /down/ gets the 500, while one outside it is
    // still answered normally.
    EXPECT_EQ(ProbeGet(market.Port(), "/down/zs.txt").status, 500);
    EXPECT_EQ(ProbeGet(market.Port(), "/getnewver.php?ver=1").status, 200);
    EXPECT_EQ(market.Stop(SIGTERM), 0);
}

TEST(MarketProgram, RefusesBadOptionsAndABusyPort) {
    TMarketProcess bad(kProgram, {"--speed", "fast"}, 2000);
    EXPECT_FALSE(bad.Started());
    // Exit code 2 marks wrong options; the busy port below gives 1, so a caller can tell the two
    // apart.
    EXPECT_EQ(bad.Wait(), 2);
    EXPECT_NE(bad.Stderr().find("--speed"), std::string::npos) << bad.Stderr();
    EXPECT_NE(bad.Stderr().find("Usage:"), std::string::npos);

    TMarketProcess help(kProgram, {"--help"}, 2000);
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_NE(help.Stdout().find("--pin HH:MM[:SS]"), std::string::npos);

    // This server runs inside the test process and holds its port until the test ends, so the
    // child's bind must fail.
    auto occupant = StartMarket(PinnedAt("10:30:00"));
    TMarketProcess busy(kProgram, {"--port", std::to_string(occupant->Port())}, 2000);
    EXPECT_FALSE(busy.Started());
    EXPECT_EQ(busy.Wait(), 1);
    EXPECT_NE(busy.Stderr().find("bind"), std::string::npos) << busy.Stderr();
}

#include "tools/market/marketoptions.h"

#include "tools/market/catalogue.h"

#include <charconv>
#include <cstdlib>

namespace {

template <typename T>
bool ToNumber(const std::string& text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string MarketUsage() {
    return "Usage: tickwell-market [options]\n"
           "Plays the quote, ranking, chart, minute-data, lookup, update, SMS and push\n"
           "services on "
           "127.0.0.1.\n"
           "The first line printed is the port; it serves until SIGTERM or SIGINT.\n"
           "\n"
           "  --port N            port to bind, 0 for any free one (default 0)\n"
           "  --seed N            seed of the price walk (default 1)\n"
           "  --date YYYY-MM-DD   trading day (default: today in China)\n"
           "  --start HH:MM[:SS]  simulated time at start (default 09:30:00)\n"
           "  --speed X           simulated seconds per real second (default 1)\n"
           "  --pin HH:MM[:SS]    stop the clock at that time\n"
           "  --delay MS          wait before every reply\n"
           "  --stall             never answer\n"
           "  --close             close every connection without a reply\n"
           "  --empty             answer with an empty body\n"
           "  --status 403|404|500  answer with an error page (403: the block page)\n"
           "  --ban MINUTES       the quote lists (/list=) answer 403 with the block page\n"
           "  --malformed         one broken line among good ones\n"
           "  --cut               break every body off halfway\n"
           "  --refuse            the push services refuse every push, each in its own form\n"
           "  --trickle MS        send every reply a byte at a time, MS apart\n"
           "  --dashes            the list service sends \"-\" for the middle row's figures\n"
           "  --nodiff            the list service sends every list empty\n"
           "  --absent CODES      the quote lists answer these full codes (comma-separated)\n"
           "                      as codes they do not carry: empty, or \"no match\"\n"
           "  --zeroed CODES      the quote lists answer these full codes with all-zero lines\n"
           "  --freeze HH:MM[:SS] the quote lists answer the quotes of that time, times included\n"
           "  --hkdelay           Hong Kong quotes of the quote lists run 15 minutes behind\n"
           "  --after N           let N requests through before the faults begin\n"
           "  --fault-path P      apply the faults only to paths beginning with P\n"
           "  --log FILE          log every request to FILE (- for stderr)\n"
           "  --push-secret S     the push bots' signing secret; wrong signatures are refused\n"
           "  --latest-version V  reply of the version check (default 380)\n"
           "  --installer FILE    file served as the installer\n"
           "  --manifest FILE     the installer's manifest, served beside it\n"
           "  --manifest-signature FILE  the manifest's Ed25519 signature\n"
           "  --workers N         worker threads (default 4)\n"
           "  --extra-stocks N    list N more A shares, up to 5000 (default 0)\n"
           "  --extra-indices N   list N more indices, up to 60 (default 0)\n"
           "\n"
           "At run time GET "
           "/_control?fault=stall|close|empty|malformed|cut|dashes|nodiff|hkdelay|none,\n"
           "&delay=MS, &trickle=MS, "
           "&status=403|404|500|0, &path=P, &after=N, &count=N, &ban=MINUTES, &absent=CODES,\n"
           "&zeroed=CODES, &freeze=HH:MM:SS, ?pin=HH:MM:SS or "
           "?run=HH:MM:SS&speed=X\n"
           "change the faults and the clock.\n";
}

bool ParseMarketOptions(const std::vector<std::string>& args, TMarketOptions& options,
                        std::string& error, bool& help) {
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--port") {
            if (!value(v) || !ToNumber(v, options.port)) {
                error = "--port expects a number from 0 to 65535";
                return false;
            }
        } else if (arg == "--seed") {
            if (!value(v) || !ToNumber(v, options.seed)) {
                error = "--seed expects a whole number";
                return false;
            }
        } else if (arg == "--date") {
            if (!value(v))
                return false;
            options.date = QDate::fromString(QString::fromStdString(v), Qt::ISODate);
            if (!options.date.isValid()) {
                error = "--date expects YYYY-MM-DD";
                return false;
            }
        } else if (arg == "--start" || arg == "--pin") {
            if (!value(v))
                return false;
            const int second = TMarketClock::ParseTimeOfDay(v);
            if (second < 0) {
                error = arg + " expects HH:MM or HH:MM:SS";
                return false;
            }
            options.startSecond = second;
            if (arg == "--pin")
                options.pinned = true;
        } else if (arg == "--speed") {
            if (!value(v))
                return false;
            char* end = nullptr;
            options.speed = std::strtod(v.c_str(), &end);
            if (*end || !(options.speed >= 0 && options.speed <= 100000)) {
                error = "--speed expects a number from 0 to 100000";
                return false;
            }
        } else if (arg == "--delay" || arg == "--status" || arg == "--fault-path" ||
                   arg == "--trickle" || arg == "--ban" || arg == "--after" || arg == "--freeze" ||
                   arg == "--absent" || arg == "--zeroed") {
            if (!value(v))
                return false;
            const std::string name = arg == "--fault-path" ? "path" : arg.substr(2);
            if (!options.faults.Apply(name, v, &error))
                return false;
        } else if (arg == "--stall" || arg == "--close" || arg == "--empty" ||
                   arg == "--malformed" || arg == "--cut" || arg == "--dashes" ||
                   arg == "--nodiff" || arg == "--refuse" || arg == "--hkdelay") {
            options.faults.Apply(arg.substr(2), "", nullptr);
        } else if (arg == "--log") {
            if (!value(options.logTarget))
                return false;
        } else if (arg == "--push-secret") {
            if (!value(options.pushSecret))
                return false;
        } else if (arg == "--latest-version") {
            if (!value(options.latestVersion))
                return false;
        } else if (arg == "--installer") {
            if (!value(options.installerFile))
                return false;
        } else if (arg == "--manifest") {
            if (!value(options.manifestFile))
                return false;
        } else if (arg == "--manifest-signature") {
            if (!value(options.manifestSignatureFile))
                return false;
        } else if (arg == "--workers") {
            if (!value(v) || !ToNumber(v, options.workers) || options.workers < 1 ||
                options.workers > 64) {
                error = "--workers expects a number from 1 to 64";
                return false;
            }
        } else if (arg == "--extra-stocks") {
            if (!value(v) || !ToNumber(v, options.extraStocks) || options.extraStocks < 0 ||
                options.extraStocks > TMarketCatalogue::kMaxExtraStocks) {
                error = "--extra-stocks expects a number from 0 to " +
                        std::to_string(TMarketCatalogue::kMaxExtraStocks);
                return false;
            }
        } else if (arg == "--extra-indices") {
            if (!value(v) || !ToNumber(v, options.extraIndices) || options.extraIndices < 0 ||
                options.extraIndices > TMarketCatalogue::kMaxExtraIndices) {
                error = "--extra-indices expects a number from 0 to " +
                        std::to_string(TMarketCatalogue::kMaxExtraIndices);
                return false;
            }
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

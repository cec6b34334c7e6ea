#include "tools/market/simmarket.h"

#include "quote/gbk.h"
#include "tools/market/catalogue.h"
#include "tools/market/chartpainter.h"
#include "tools/market/gifwriter.h"
#include "tools/market/httpserver.h"
#include "tools/market/marketclock.h"
#include "tools/market/pricemodel.h"
#include "tools/market/replybuilder.h"
#include "tools/market/requestlog.h"
#include "tools/market/textformat.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

constexpr size_t kRequestMemory = 10000;
constexpr size_t kBodyMemory = 64 * 1024;
constexpr const char* kScript = "application/javascript; charset=GBK";
constexpr const char* kGbkText = "text/plain; charset=GBK";
constexpr const char* kGbkHtml = "text/html; charset=GBK";
constexpr std::string_view kListService = "/api/qt/clist/get";

THttpResponse Reply(std::string body, const char* type, int status = 200) {
    THttpResponse r;
    r.status = status;
    r.contentType = type;
    r.body = std::move(body);
    return r;
}

THttpResponse ErrorPage(int status) {
    const std::string title = std::to_string(status) + (status == 404   ? " Not Found"
                                                        : status == 405 ? " Method Not Allowed"
                                                        : status == 400 ? " Bad Request"
                                                                        : " Internal Server Error");
    return Reply(EncodeGbk("<html><head><title>" + title + "</title></head><body><h1>" + title +
                           "</h1><p>模拟行情服务</p></body></html>\n"),
                 kGbkHtml, status);
}

// What the first quote service answers a refused address or a request
// without the finance site's Referer.
THttpResponse BlockPage() {
    return Reply(
        "<html><head><title>403 Forbidden</title></head><body><h1>Kinsoku jikou "
        "desu!</h1></body></html>\n",
        "text/html; charset=iso-8859-1", 403);
}

// Stands in for the installer when no file is given: recognisably not a
// program, and carrying no signature, so a client that checks rejects it.
std::string BuiltInInstaller() {
    std::string data = "MZ";
    data.resize(64, '\0');
    data += "tickwell-market simulated installer: not a program, not signed.\r\n";
    for (int i = 0; i < 4096; ++i)
        data.push_back(static_cast<char>((i * 31 + 7) & 0xFF));
    return data;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

TSimMarket::TSimMarket(TMarketOptions options)
    : options_(std::move(options)),
      catalogue_(std::make_unique<TMarketCatalogue>(options_.extraStocks, options_.extraIndices)),
      model_(std::make_unique<TPriceModel>(*catalogue_, options_.seed)),
      clock_(std::make_unique<TMarketClock>(options_.date, options_.startSecond, options_.speed,
                                            options_.pinned, options_.realMillis)),
      builder_(std::make_unique<TReplyBuilder>(*catalogue_, *model_)),
      log_(std::make_unique<TRequestLog>()),
      faults_(options_.faults) {}

TSimMarket::~TSimMarket() {
    Stop();
}

bool TSimMarket::Start(std::string* error) {
    if (server_)
        return true;
    if (!log_->Open(options_.logTarget, error))
        return false;
    if (options_.installerFile.empty()) {
        installer_ = BuiltInInstaller();
    } else {
        std::ifstream in(options_.installerFile, std::ios::binary);
        if (!in) {
            if (error)
                *error = "cannot read installer " + options_.installerFile;
            return false;
        }
        installer_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto load = [error](const std::string& file, const char* what, std::string& out) {
        if (file.empty())
            return true;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            if (error)
                *error = std::string("cannot read ") + what + " " + file;
            return false;
        }
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    };
    if (!load(options_.manifestFile, "manifest", manifest_) ||
        !load(options_.manifestSignatureFile, "manifest signature", manifestSignature_))
        return false;
    auto server = std::make_unique<THttpServer>([this](const THttpRequest& r) { return Handle(r); },
                                                options_.workers);
    if (!server->Start(options_.port, error))
        return false;
    server_ = std::move(server);
    return true;
}

void TSimMarket::Stop() {
    if (server_)
        server_->Stop();
}

uint16_t TSimMarket::Port() const {
    return server_ ? server_->Port() : 0;
}

std::string TSimMarket::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(Port());
}

TFaultSwitches TSimMarket::Faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

void TSimMarket::SetFaults(const TFaultSwitches& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

std::vector<THttpRequest> TSimMarket::Requests() const {
    std::lock_guard lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

std::vector<TSmsMessage> TSimMarket::SmsMessages() const {
    std::lock_guard lock(mutex_);
    return sms_;
}

std::vector<TPushMessage> TSimMarket::PushMessages() const {
    std::lock_guard lock(mutex_);
    return pushes_;
}

TFaultSwitches TSimMarket::TakeFaults(std::string_view path) {
    std::lock_guard lock(mutex_);
    if (!faults_.AppliesTo(path))
        return {};
    if (faults_.after > 0) {
        --faults_.after;
        return {};
    }
    TFaultSwitches taken = faults_;
    if (faults_.remaining > 0)
        --faults_.remaining;
    return taken;
}

THttpResponse TSimMarket::Handle(const THttpRequest& request) {
    const long sequence = ++sequence_;
    log_->Write(sequence, request);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (requests_.back().body.size() > kBodyMemory)
            requests_.back().body.resize(kBodyMemory);  // bounds what a flood can cost
        if (requests_.size() > kRequestMemory)
            requests_.pop_front();
    }
    const std::string_view path = request.Path();
    if (path == "/_control")
        return Control(request);

    if (Faults().Banned(path))
        return BlockPage();
    const TFaultSwitches fault = TakeFaults(path);
    THttpResponse response;
    if (fault.close) {
        response.action = THttpResponse::TAction::Close;
    } else if (fault.stall) {
        response.action = THttpResponse::TAction::Stall;
    } else if (fault.status == 403) {
        response = BlockPage();
    } else if (fault.status) {
        response = ErrorPage(fault.status);
    } else if (auto push = Push(request, fault.refuse)) {
        response = std::move(*push);
    } else {
        response = path == kListService ? ListService(request, fault) : Route(request, fault);
        if (fault.empty)
            response.body.clear();
        response.cut = fault.cut;
    }
    response.delayMs = fault.delayMs;
    response.trickleMs = fault.trickleMs;
    return response;
}

THttpResponse TSimMarket::Route(const THttpRequest& request, const TFaultSwitches& fault) {
    const bool malformed = fault.malformed;
    const std::string_view path = request.Path();
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (path == "/fetion.php")
        return request.method == "POST" ? Sms(request) : ErrorPage(405);
    if (!get)
        return ErrorPage(405);
    const TSimTime now = clock_->Now();

    TQuoteFaults quoteFaults;
    quoteFaults.malformed = malformed;
    quoteFaults.absent = fault.absentCodes;
    quoteFaults.zeroed = fault.zeroedCodes;
    quoteFaults.frozenSecond = fault.frozenSecond;
    if (fault.hongKongDelay)
        quoteFaults.hongKongLagSeconds = TFaultSwitches::kHongKongDelaySeconds;
    if (StartsWith(path, "/list="))
        return Reply(EncodeGbk(builder_->QuoteList(path.substr(6), now, quoteFaults)), kScript);
    if (StartsWith(path, "/q="))
        return Reply(EncodeGbk(builder_->TencentList(path.substr(3), now, quoteFaults)), kScript);
    if (path == "/")
        return Reply(EncodeGbk(builder_->Ranking(request.QueryValue("list"),
                                                 request.QueryValue("func"), now, malformed)),
                     kScript);
    constexpr std::string_view kMinute = "/flashdata/hushen/minute/";
    if (StartsWith(path, kMinute) && EndsWith(path, ".js")) {
        const std::string_view code = path.substr(kMinute.size(), path.size() - kMinute.size() - 3);
        return Reply(builder_->MinuteData(code, now, malformed), kScript);
    }
    if (path == "/appstock/app/minute/query")
        return Reply(builder_->MinuteQuery(request.QueryValue("code"), now, malformed),
                     "application/json; charset=utf-8");
    constexpr std::string_view kChart = "/newchart/";
    if (StartsWith(path, kChart) && EndsWith(path, ".gif")) {
        // /newchart/KIND/n/CODE.gif
        const std::string_view rest = path.substr(kChart.size(), path.size() - kChart.size() - 4);
        const size_t slash = rest.find("/n/");
        if (slash == std::string_view::npos)
            return ErrorPage(404);
        const std::string_view kind = rest.substr(0, slash);
        const std::string_view code = rest.substr(slash + 3);
        const int index = catalogue_->IndexOf(code);
        if (!IsChartKind(kind) || index < 0 || catalogue_->All()[index].IsHongKong())
            return ErrorPage(404);
        return Reply(EncodeGif(DrawChart(*model_, index, catalogue_->All()[index], kind, now)),
                     "image/gif");
    }
    if (path == "/searchFile/ajax.xml")
        return Reply(builder_->LookupCatalogue(), "text/xml; charset=utf-8");
    if (path == "/s3/")
        return Reply(builder_->LookupHint(PercentDecode(request.QueryValue("q"), true), malformed),
                     kScript);
    if (path == "/down/zs.txt")
        return Reply(EncodeGbk(builder_->IndexCatalogue()), kGbkText);
    if (path == "/php/getltgb.php")
        return Reply(EncodeGbk(builder_->FloatShares(request.QueryValue("stock"))), kGbkHtml);
    if (path == "/getnewver.php")
        return Reply(EncodeGbk(options_.latestVersion), kGbkHtml);
    if (path == "/down.php" && request.QueryValue("file") == "down/Setup.exe")
        return Reply(installer_, "application/octet-stream");
    if (path == "/down.php" && request.QueryValue("file") == "down/Setup.exe.manifest")
        return manifest_.empty() ? ErrorPage(404) : Reply(manifest_, "text/plain; charset=utf-8");
    if (path == "/down.php" && request.QueryValue("file") == "down/Setup.exe.manifest.sig")
        return manifestSignature_.empty() ? ErrorPage(404)
                                          : Reply(manifestSignature_, "application/octet-stream");
    return ErrorPage(404);
}

THttpResponse TSimMarket::ListService(const THttpRequest& request, const TFaultSwitches& fault) {
    if (request.method != "GET" && request.method != "HEAD")
        return ErrorPage(405);
    TListAsk ask;
    ask.market = PercentDecode(request.QueryValue("fs"), true);
    ask.field = request.QueryValue("fid");
    ask.order = request.QueryValue("po");
    ask.size = request.QueryValue("pz");
    ask.fields = PercentDecode(request.QueryValue("fields"), true);
    // What the client must send for decimal figures on one page.
    ask.plain = request.QueryValue("pn") == "1" && request.QueryValue("np") == "1" &&
                request.QueryValue("fltt") == "2" && request.QueryValue("invt") == "2";
    ask.malformed = fault.malformed;
    ask.dashes = fault.dashes;
    ask.noDiff = fault.noDiff;
    return Reply(builder_->ListService(ask, clock_->Now()), "application/json; charset=utf-8");
}

THttpResponse TSimMarket::Sms(const THttpRequest& request) {
    TSmsMessage sms;
    int found = 0;
    for (std::string_view pair : SplitText(request.body, '&')) {
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = pair.substr(0, eq);
        // The gateway's form is in the system's 8-bit code page (GBK).
        std::string value = DecodeGbk(PercentDecode(pair.substr(eq + 1), true));
        std::string* field = key == "username"   ? &sms.username
                             : key == "password" ? &sms.password
                             : key == "sendto"   ? &sms.sendto
                             : key == "message"  ? &sms.message
                                                 : nullptr;
        if (field) {
            *field = std::move(value);
            ++found;
        }
    }
    if (found < 4 || sms.sendto.empty())
        return Reply("缺少参数\n", "text/html; charset=utf-8", 400);
    log_->Note("sms to " + sms.sendto + " from " + sms.username + ": " + sms.message);
    {
        std::lock_guard lock(mutex_);
        sms_.push_back(sms);
    }
    return Reply("发送成功\n", "text/html; charset=utf-8");
}

std::optional<THttpResponse> TSimMarket::Push(const THttpRequest& request, bool refuse) {
    std::optional<TPushMessage> received;
    std::optional<THttpResponse> response =
        ReceivePush(request, {options_.pushSecret, refuse}, received);
    if (received) {
        log_->Note("push via " + received->service + ": " + received->title + " / " +
                   received->text);
        std::lock_guard lock(mutex_);
        pushes_.push_back(std::move(*received));
    }
    return response;
}

THttpResponse TSimMarket::Control(const THttpRequest& request) {
    std::string error;
    TFaultSwitches faults = Faults();
    bool faultsChanged = false;
    const std::string_view fault = request.QueryValue("fault");
    if (!fault.empty()) {
        faults = TFaultSwitches();
        if (fault != "none" && !faults.Apply(fault, "", &error))
            return Reply(error + "\n", "text/plain", 400);
        faultsChanged = true;
    }
    for (const char* name : {"delay", "trickle", "status", "path", "after", "count", "ban",
                             "absent", "zeroed", "freeze"}) {
        const std::string_view key = name;
        const std::string needle = std::string(key) + "=";
        const std::string_view query = request.Query();
        const bool present =
            StartsWith(query, needle) || query.find("&" + needle) != std::string_view::npos;
        if (!present)
            continue;
        if (!faults.Apply(key, PercentDecode(request.QueryValue(key), false), &error))
            return Reply(error + "\n", "text/plain", 400);
        faultsChanged = true;
    }
    if (faultsChanged)
        SetFaults(faults);

    const std::string pin(request.QueryValue("pin"));
    const std::string run(request.QueryValue("run"));
    if (!pin.empty()) {
        const int second = TMarketClock::ParseTimeOfDay(PercentDecode(pin, false));
        if (second < 0)
            return Reply("pin expects HH:MM:SS\n", "text/plain", 400);
        clock_->Pin(second);
    } else if (!run.empty()) {
        const int second = TMarketClock::ParseTimeOfDay(PercentDecode(run, false));
        const std::string speedText(request.QueryValue("speed"));
        char* end = nullptr;
        const double speed = speedText.empty() ? 1.0 : std::strtod(speedText.c_str(), &end);
        if (second < 0 || (end && *end) || !(speed >= 0 && speed <= 100000))
            return Reply("run expects HH:MM:SS and speed a number\n", "text/plain", 400);
        clock_->Run(second, speed);
    }
    const TSimTime now = clock_->Now();
    return Reply("ok " + now.DateText('-') + ' ' + now.TimeText() + "\n", "text/plain");
}

#include "intraday/fixhqthread.h"

#include "intraday/minutequery.h"
#include "intraday/realtimedata.h"
#include "quote/defines.h"
#include "quote/marketrules.h"
#include "quote/recordlists.h"
#include "quote/serviceurl.h"
#include "quote/webthread.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::string_view kNotFoundReply = "http_status=\"404\";";
constexpr std::string_view kFirstLine = "min_data=\"";
constexpr std::string_view kContinuation = "\\n\\";

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1));
    }
    return lines;
}

// "date:240315" (two-digit year) or eight digits; the digits are all that
// is read.
QDate DayOfDateLine(std::string_view line) {
    std::string digits;
    for (const char c : line)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.size() == 6)
        digits.insert(0, "20");
    if (digits.size() != 8)
        return {};
    const int value = std::stoi(digits);
    return QDate(value / 10000, value / 100 % 100, value % 100);
}

std::vector<std::string> SplitCodes(const std::string& list) {
    std::vector<std::string> codes;
    size_t from = 0;
    while (from <= list.size()) {
        const size_t comma = std::min(list.find(',', from), list.size());
        if (comma > from)
            codes.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return codes;
}

}  // namespace

std::optional<TMinuteHistory> ParseMinuteReply(std::string_view reply) {
    if (reply == kNotFoundReply)
        return std::nullopt;
    std::string joined;
    joined.reserve(reply.size());
    for (size_t at = 0; at < reply.size();) {
        if (reply.compare(at, kContinuation.size(), kContinuation) == 0) {
            at += kContinuation.size();
            continue;
        }
        joined += reply[at++];
    }
    std::vector<std::string_view> lines = SplitLines(joined);
    if (lines.size() < 3 || lines.front() != kFirstLine)
        return std::nullopt;

    TMinuteHistory history;
    history.Day = DayOfDateLine(lines[1]);
    if (!history.Day.isValid())
        return std::nullopt;
    // Between the date line and the closing line: "HHMM price lots".
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        std::string record(lines[i]);
        std::replace(record.begin(), record.end(), ' ', ',');
        history.Text += record;
        history.Text += ';';
    }
    return history;
}

TFixHQThread::TFixHQThread(TRecordLists& lists, TServiceSetup setup, std::string codes,
                           std::string indexCodes)
    : lists_(lists),
      setup_(std::move(setup)),
      codes_(std::move(codes)),
      indexCodes_(std::move(indexCodes)),
      thread_([this](const std::atomic<bool>& abort) { Execute(abort); }) {}

void TFixHQThread::Execute(const std::atomic<bool>& abort) {
    try {
        if (codes_ == "ALL")
            codes_ = BuildStockCodes(lists_);
        if (indexCodes_ == "ALL")
            indexCodes_ = BuildIndexCodes(lists_);
        for (const std::string& code : SplitCodes(codes_ + "," + indexCodes_)) {
            if (abort.load())
                break;
            FixOne(code, abort);
        }
    } catch (...) {
        // A download that breaks off leaves the remaining series as they are.
    }
}

void TFixHQThread::FixOne(const std::string& code, const std::atomic<bool>& abort) {
    // The code goes into the request path.
    if (!IsValidCode(code))
        return;
    std::optional<TMinuteHistory> history = QueryHistory(code, abort);
    if (!history && !abort.load())
        history = FileHistory(code, abort);
    if (!history)
        return;

    // The list lock keeps the record alive; the series takes its own inside.
    std::lock_guard<std::recursive_mutex> lock(lists_.ListLock());
    if (abort.load())
        return;
    int pos = lists_.FindStockByCodeEx(code);
    if (pos < 0 && code.size() == 8) {
        // A code whose market is not known yet (no quote since it was added)
        // is asked in both; the market that answers is its own.
        pos = lists_.FindStockByCode(std::string_view(code).substr(2));
        if (pos >= 0) {
            const TMainInfo& r = *lists_.Stock(pos);
            if (!r.Read([&r](const TQuoteData& q) { return q.CodeEx == r.Code; }))
                pos = -1;
        }
    }
    TMainInfo* record = pos >= 0 ? lists_.Stock(pos) : nullptr;
    if (!record) {
        pos = lists_.FindIndexByCode(code);
        record = pos >= 0 ? lists_.IndexRecord(pos) : nullptr;
    }
    if (record && record->Series)
        record->Series->ReplaceWithHistory(history->Text, history->Day);
}

std::optional<TMinuteHistory> TFixHQThread::QueryHistory(const std::string& code,
                                                         const std::atomic<bool>& abort) {
    const QString url = ServiceUrl(setup_.Hosts.MinuteQuery, QString::fromLatin1(kMinuteQueryPath) +
                                                                 QString::fromLatin1(code));
    if (url.isEmpty())
        return std::nullopt;
    std::string reply;
    QString error;
    int status = 0;
    HttpGetText(url, reply, setup_.ProxyAccess, error, setup_.Proxy,
                setup_.RequestOptions(&abort, TReferer::Tencent), status);
    if (!error.isEmpty() || status != 200)
        return std::nullopt;
    return ParseMinuteQueryReply(reply, code);
}

std::optional<TMinuteHistory> TFixHQThread::FileHistory(const std::string& code,
                                                        const std::atomic<bool>& abort) {
    const QString url =
        ServiceUrl(setup_.Hosts.Minute, QString::fromLatin1(kMinuteDataPath) +
                                            QString::fromLatin1(code) + QStringLiteral(".js"));
    if (url.isEmpty())
        return std::nullopt;
    std::string reply;
    QString error;
    HttpGetText(url, reply, setup_.ProxyAccess, error, setup_.Proxy,
                setup_.RequestOptions(&abort, TReferer::Tencent));
    if (!error.isEmpty())
        return std::nullopt;
    return ParseMinuteReply(reply);
}

void TMinuteFixer::Start(const TServiceSetup& setup, const std::string& codes,
                         const std::string& indexCodes) {
    if (shutDown_ || (codes.empty() && indexCodes.empty()))
        return;
    if (ServiceUrl(setup.Hosts.Minute, QString::fromLatin1(kMinuteDataPath)).isEmpty() &&
        ServiceUrl(setup.Hosts.MinuteQuery, QString::fromLatin1(kMinuteQueryPath)).isEmpty())
        return;
    works_.Add(std::make_unique<TFixHQThread>(lists_, setup, codes, indexCodes));
}

void TMinuteFixer::Shutdown() {
    shutDown_ = true;
    works_.StopAll();
}

std::string AddedStockFixCodes(const QStringList& codes) {
    std::string list;
    for (const QString& code : codes) {
        const std::string c = code.toStdString();
        if (c.size() == 6 && IsValidCode(c))
            list += BoardOf(c) == TBoard::Beijing ? "bj" + c + "," : "sh" + c + ",sz" + c + ",";
    }
    return list;
}

std::string AddedIndexFixCodes(const QStringList& codes) {
    std::string list;
    for (const QString& code : codes) {
        const std::string c = code.toStdString();
        if (c.size() == 8 && IsValidCode(c))
            list += c + ",";
    }
    return list;
}

#include "quote/moxhttp.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryFile>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a running transfer looks at the abort flag and the stall clock.
constexpr int kPollMs = 25;
constexpr long kMaxRedirects = 10;
// A quote list of 1000 codes is about 250 KB; libcurl's default 16 KB
// buffer took it in a poll and a read per piece.
constexpr long kReceiveBufferBytes = 64 * 1024;

enum class TStep { Open, Connect, OpenRequest, Send, QueryInfo };

// What failed, and libcurl's number: libcurl's own messages may quote the
// URL or the proxy, and neither belongs in a text the user may see. A
// connection through a named proxy is a connection to that proxy first.
QString StepError(TStep step, int code, bool viaProxy = false) {
    QString what;
    switch (step) {
        case TStep::Open:
            what = QStringLiteral("无法初始化网络连接");
            break;
        case TStep::Connect:
            what =
                viaProxy ? QStringLiteral("无法连接代理服务器") : QStringLiteral("无法连接服务器");
            break;
        case TStep::OpenRequest:
            what = QStringLiteral("无法建立网络请求");
            break;
        case TStep::Send:
            what = QStringLiteral("请求发送或回复接收失败");
            break;
        case TStep::QueryInfo:
            what = QStringLiteral("无法读取服务器的回复");
            break;
    }
    return what + QStringLiteral("（错误 %1）").arg(code);
}

QString NoContentText() {
    return QStringLiteral("无内容。");
}

QString TooLongText() {
    return QStringLiteral("回复过长。");
}

// libcurl's process-wide state: the global init, the multi handles kept
// between requests, and one share through which every request finds the
// connections and name look-ups earlier requests left open, whichever
// thread or refresh made them. Without it each request paid a TCP set-up
// and tear-down of its own.
class TCurlGlobal final {
public:
    static TCurlGlobal& Get() {
        static TCurlGlobal global;
        return global;
    }

    CURLcode InitResult() const { return m_init; }
    // Null when the share could not be made: requests then connect afresh.
    CURLSH* Share() const { return m_share; }

    // A multi handle for one transfer at a time, kept between requests:
    // making one costs a socket pair (its wake-up channel) and three
    // system calls. Null when none could be made.
    CURLM* TakeMulti() {
        {
            std::lock_guard<std::mutex> lock(m_multisMutex);
            if (!m_multis.empty()) {
                CURLM* multi = m_multis.back();
                m_multis.pop_back();
                return multi;
            }
        }
        return curl_multi_init();
    }
    // Back with no transfer in it. Beyond the few that run at once, the
    // rest are let go.
    void ReturnMulti(CURLM* multi) {
        {
            std::lock_guard<std::mutex> lock(m_multisMutex);
            if (m_multis.size() < kKeptMultis) {
                m_multis.push_back(multi);
                return;
            }
        }
        curl_multi_cleanup(multi);
    }

private:
    TCurlGlobal() {
        m_init = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (m_init != CURLE_OK)
            return;
        m_locks = new std::mutex[CURL_LOCK_DATA_LAST];
        m_share = curl_share_init();
        if (m_share &&
            (curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &Lock) != CURLSHE_OK ||
             curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &Unlock) != CURLSHE_OK ||
             curl_share_setopt(m_share, CURLSHOPT_USERDATA, m_locks) != CURLSHE_OK ||
             curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK ||
             curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK)) {
            curl_share_cleanup(m_share);
            m_share = nullptr;
        }
    }
    // At exit, after every request has ended: the share (closing the idle
    // connections), then libcurl itself. A share still in use means a
    // request outlived main(); then nothing is torn down under it.
    ~TCurlGlobal() {
        if (m_init != CURLE_OK)
            return;
        for (CURLM* multi : m_multis)
            curl_multi_cleanup(multi);
        if (m_share && curl_share_cleanup(m_share) != CURLSHE_OK)
            return;
        delete[] m_locks;
        curl_global_cleanup();
    }
    TCurlGlobal(const TCurlGlobal&) = delete;
    TCurlGlobal& operator=(const TCurlGlobal&) = delete;

    // One mutex per kind of shared data, so a name look-up never waits for
    // the connection cache.
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* locks) {
        static_cast<std::mutex*>(locks)[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* locks) {
        static_cast<std::mutex*>(locks)[data].unlock();
    }

    static constexpr size_t kKeptMultis = 4;

    CURLcode m_init = CURLE_FAILED_INIT;
    std::mutex* m_locks = nullptr;
    CURLSH* m_share = nullptr;
    std::mutex m_multisMutex;
    std::vector<CURLM*> m_multis;
};

// A kept multi handle for the length of one exchange.
class TMultiLease final {
public:
    explicit TMultiLease(TCurlGlobal& global) : m_global(global), m_multi(global.TakeMulti()) {}
    ~TMultiLease() {
        if (m_multi)
            m_global.ReturnMulti(m_multi);
    }
    TMultiLease(const TMultiLease&) = delete;
    TMultiLease& operator=(const TMultiLease&) = delete;

    CURLM* get() const { return m_multi; }

private:
    TCurlGlobal& m_global;
    CURLM* const m_multi;
};

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks of one attempt share with the loop that drives it.
struct TTransferState {
    CURL* Easy = nullptr;
    std::function<bool(const char*, size_t)>* Write = nullptr;
    std::function<void(size_t)>* Reserve = nullptr;
    size_t* Bytes = nullptr;
    size_t MaxBytes = SIZE_MAX;
    bool TooLong = false;  // the body passed MaxBytes
    const std::atomic<bool>* Abort = nullptr;
    bool RequestSent = false;  // the connection stood and the request went out
    SteadyClock::time_point LastActivity;
    curl_off_t Uploaded = 0;
    curl_off_t Downloaded = 0;

    bool Aborted() const { return Abort && Abort->load(std::memory_order_acquire); }
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TTransferState*>(user);
    const size_t bytes = size * count;
    state->LastActivity = SteadyClock::now();
    if (bytes == 0)
        return 0;
    if (bytes > state->MaxBytes - *state->Bytes) {
        state->TooLong = true;
        return 0;  // ends the transfer; nothing past the cap is kept
    }
    // A body grown piece by piece is copied again at every doubling; with
    // its declared length (never over the cap) it is made room for once.
    curl_off_t declared = -1;
    if (*state->Bytes == 0 && *state->Reserve &&
        curl_easy_getinfo(state->Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
        declared > 0 && static_cast<size_t>(declared) <= state->MaxBytes)
        (*state->Reserve)(static_cast<size_t>(declared));
    if (!(*state->Write)(data, bytes))
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    *state->Bytes += bytes;
    return bytes;
}

size_t HeaderLine(char*, size_t size, size_t count, void* user) {
    static_cast<TTransferState*>(user)->LastActivity = SteadyClock::now();
    return size * count;
}

int Progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* state = static_cast<TTransferState*>(user);
    if (state->Aborted())
        return 1;
    if (downloaded != state->Downloaded || uploaded != state->Uploaded) {
        state->Downloaded = downloaded;
        state->Uploaded = uploaded;
        state->LastActivity = SteadyClock::now();
    }
    return 0;
}

int BeforeRequest(void* user, char*, char*, int, int) {
    auto* state = static_cast<TTransferState*>(user);
    state->RequestSent = true;
    state->LastActivity = SteadyClock::now();
    return CURL_PREREQFUNC_OK;
}

// Failures before the request went out belong to the connection; after,
// to sending the request and receiving the reply.
TStep StepOf(const TTransferState& state) {
    return state.RequestSent ? TStep::Send : TStep::Connect;
}

// Drives one attempt. libcurl's connect time-out covers name look-up,
// connect and proxy or TLS handshakes; once the request is on its way, the
// transfer fails when no byte has moved for timeoutMs. A transfer that is
// slow but moving is never cut off.
CURLcode Run(CURLM* multi, CURL* easy, TTransferState& state, int timeoutMs) {
    state.RequestSent = false;
    state.Uploaded = state.Downloaded = 0;
    state.LastActivity = SteadyClock::now();
    if (state.Aborted())
        return CURLE_ABORTED_BY_CALLBACK;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;

    const auto stallLimit = std::chrono::milliseconds(timeoutMs);
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        bool done = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (running == 0) {
            result = CURLE_RECV_ERROR;
            break;
        }
        if (state.Aborted()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (state.RequestSent && SteadyClock::now() - state.LastActivity >= stallLimit) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, std::min(kPollMs, timeoutMs), nullptr) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    curl_multi_remove_handle(multi, easy);
    return result;
}

}  // namespace

THttpUrl SplitHttpUrl(const QString& url) {
    THttpUrl parts;
    QString rest = url;
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        parts.Scheme = url.left(schemeEnd).toLower();
        rest = url.mid(schemeEnd + 3);
    }
    if (parts.Scheme.isEmpty())
        parts.Scheme = QStringLiteral("http");
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        parts.Host = rest.left(slash);
        parts.Path = rest.mid(slash);
    }
    return parts;
}

QString ProxyString(const TmoxProxy& proxy) {
    switch (proxy.Kind) {
        case 1:
            return QLatin1String("HTTP=HTTP://") + proxy.IP + QLatin1Char(':') + proxy.Port;
        case 2:
            return QLatin1String("SOCKS=") + proxy.IP + QLatin1Char(':') + proxy.Port;
        default:
            return QString();
    }
}

std::string CurlProxyUrl(const QString& proxyString) {
    const QLatin1String httpPrefix("HTTP=HTTP://");
    const QLatin1String socksPrefix("SOCKS=");
    if (proxyString.startsWith(httpPrefix, Qt::CaseInsensitive))
        return "http://" + proxyString.mid(httpPrefix.size()).toStdString();
    // libcurl's "socks4" resolves the target host itself, as SOCKS 4 requires.
    if (proxyString.startsWith(socksPrefix, Qt::CaseInsensitive))
        return "socks4://" + proxyString.mid(socksPrefix.size()).toStdString();
    return std::string();
}

int32_t TmoxHTTP::AccessTypeFor(int accessIndex) {
    switch (accessIndex) {
        case 0:
            return kOpenTypeDirect;
        case 1:
            return kOpenTypePreconfig;
        case 2:
            return kOpenTypePreconfigNoAutoproxy;
        case 3:
            return kOpenTypeProxy;
        default:
            return -1;
    }
}

const char* TmoxHTTP::VerbName(int verb) {
    switch (verb) {
        case 1:
            return "POST";
        case 2:
            return "PUT";
        default:
            return "GET";
    }
}

TmoxHTTP::TmoxHTTP() = default;

void TmoxHTTP::SetAccess(int accessIndex) {
    if (accessIndex == m_accessIndex)
        return;
    m_accessIndex = accessIndex;
    m_accessType = AccessTypeFor(accessIndex);
}

void TmoxHTTP::SetProxy(uint8_t kind, const QString& domain, const QString& ip, const QString& port,
                        const QString& user, const QString& pass) {
    m_proxy.Kind = kind;
    m_proxy.Domain = domain;
    m_proxy.IP = ip;
    m_proxy.Port = port;
    m_proxy.User = user;
    m_proxy.Pass = pass;
}

void TmoxHTTP::SetTimeout(int ms) {
    m_timeoutMs = std::max(1, ms);
}

void TmoxHTTP::SetDeadline(int ms) {
    m_deadlineMs = std::max(0, ms);
}

void TmoxHTTP::SetUserAgent(const QString& userAgent) {
    m_userAgent = userAgent;
}

void TmoxHTTP::SetReferer(const QString& referer) {
    m_referer = referer;
}

void TmoxHTTP::SetAbortFlag(const std::atomic<bool>* abort) {
    m_abort = abort;
}

void TmoxHTTP::SetMaxBodyBytes(size_t bytes) {
    m_maxBodyBytes = bytes;
}

void TmoxHTTP::SetRequestHeaders(std::string contentType,
                                 std::vector<std::pair<std::string, std::string>> headers) {
    m_contentType = std::move(contentType);
    m_headers = std::move(headers);
}

bool TmoxHTTP::Exchange(bool post, const QString& url, const std::string& data, Sink& sink) {
    const auto started = SteadyClock::now();
    m_status = 0;
    TCurlGlobal& global = TCurlGlobal::Get();
    if (const CURLcode init = global.InitResult(); init != CURLE_OK) {
        m_lastError = StepError(TStep::Open, init);
        return false;
    }
    if (m_accessType < 0) {
        m_lastError = StepError(TStep::Open, CURLE_BAD_FUNCTION_ARGUMENT);
        return false;
    }
    const bool viaProxy = m_accessType == kOpenTypeProxy && !CurlProxyUrl(ProxyString()).empty();
    const THttpUrl parts = SplitHttpUrl(url);
    if (parts.Host.isEmpty()) {
        m_lastError = StepError(TStep::Connect, CURLE_URL_MALFORMAT);
        return false;
    }

    // The lease outlives the easy handle, which is never left in its multi.
    const TMultiLease multi(global);
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy || !multi.get()) {
        m_lastError = StepError(TStep::Open, CURLE_FAILED_INIT);
        return false;
    }

    // "Expect:" keeps libcurl from waiting for a 100 Continue on larger posts.
    std::vector<std::string> lines{
        "Content-Type: " + (m_contentType.empty() ? std::string("application/x-www-form-urlencoded")
                                                  : m_contentType),
        "Expect:"};
    for (const auto& [name, value] : m_headers)
        lines.push_back(name + ": " + value);
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const std::string& line : lines) {
        // A line break would let a value start a header or a request of its own.
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            m_lastError = StepError(TStep::OpenRequest, CURLE_BAD_FUNCTION_ARGUMENT);
            return false;
        }
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        if (!longer) {
            m_lastError = StepError(TStep::OpenRequest, CURLE_OUT_OF_MEMORY);
            return false;
        }
        headers.release();  // longer is the same list, one line longer
        headers.reset(longer);
    }

    TTransferState state;
    state.Easy = easy.get();
    state.Write = &sink.Write;
    state.Reserve = &sink.Reserve;
    state.Bytes = &sink.Bytes;
    state.MaxBytes = m_maxBodyBytes;
    state.Abort = m_abort;

    CURL* handle = easy.get();
    CURLcode setup = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (setup == CURLE_OK)
            setup = curl_easy_setopt(handle, option, value);
    };
    const std::string target =
        QString(parts.Scheme + QLatin1String("://") + parts.Host + parts.Path).toStdString();
    const std::string referer = m_referer.toStdString();
    const std::string userAgent =
        m_userAgent.isEmpty() ? std::string(kBrowserUserAgent) : m_userAgent.toStdString();
    // Each is a header line of its own; a break in one would start another.
    for (const std::string* line : {&referer, &userAgent}) {
        if (line->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            m_lastError = StepError(TStep::OpenRequest, CURLE_BAD_FUNCTION_ARGUMENT);
            return false;
        }
    }
    set(CURLOPT_URL, target.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_USERAGENT, userAgent.c_str());
    set(CURLOPT_HTTPHEADER, headers.get());
    if (!referer.empty())
        set(CURLOPT_REFERER, referer.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    // libcurl reuses a connection only for the same scheme, host, port and
    // proxy, and only one that finished its last reply cleanly; a reused one
    // the server has closed meanwhile is retried once on a fresh connection.
    if (global.Share())
        set(CURLOPT_SHARE, global.Share());
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeoutMs));
    if (m_deadlineMs > 0)
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(m_deadlineMs));
    if (post) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDS, data.data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
    } else {
        set(CURLOPT_HTTPGET, 1L);
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, kMaxRedirects);
    }
    // A declared length over the cap is refused before the body comes.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_maxBodyBytes));
    set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    set(CURLOPT_WRITEFUNCTION, &WriteBody);
    set(CURLOPT_WRITEDATA, &state);
    set(CURLOPT_HEADERFUNCTION, &HeaderLine);
    set(CURLOPT_HEADERDATA, &state);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Progress);
    set(CURLOPT_XFERINFODATA, &state);
    set(CURLOPT_PREREQFUNCTION, &BeforeRequest);
    set(CURLOPT_PREREQDATA, &state);
    // Basic is sent with the first request that carries the credentials, so
    // the answer to a 407 costs exactly one more request.
    set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    const std::string namedProxy = CurlProxyUrl(ProxyString());
    switch (m_accessType) {
        case kOpenTypeDirect:
            // An empty proxy also overrides the proxy environment variables.
            set(CURLOPT_PROXY, "");
            set(CURLOPT_NOPROXY, "*");
            break;
        case kOpenTypeProxy:
            set(CURLOPT_PROXY, namedProxy.c_str());
            set(CURLOPT_NOPROXY, "");  // no bypass list, whatever no_proxy says
            break;
        default:
            break;  // the desktop's proxy: libcurl reads http_proxy and friends
    }
    if (setup != CURLE_OK) {
        m_lastError = StepError(TStep::OpenRequest, setup);
        return false;
    }

    if (!sink.Clear()) {
        m_lastError = StepError(TStep::Send, CURLE_WRITE_ERROR);
        return false;
    }
    CURLcode result = Run(multi.get(), handle, state, m_timeoutMs);
    if (state.TooLong || result == CURLE_FILESIZE_EXCEEDED) {
        m_lastError = TooLongText();
        return false;
    }
    long status = 0;
    if (result == CURLE_OK) {
        const CURLcode info = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (info != CURLE_OK) {
            m_lastError = StepError(TStep::QueryInfo, info);
            return false;
        }
        if (status == 0) {
            m_lastError = StepError(TStep::QueryInfo, CURLE_WEIRD_SERVER_REPLY);
            return false;
        }
    } else {
        // An https request through an HTTP proxy meets the 407 in its
        // CONNECT; libcurl reports that as a failed transfer.
        long connectStatus = 0;
        if (curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectStatus) != CURLE_OK ||
            connectStatus != 407) {
            m_lastError = StepError(StepOf(state), result, viaProxy);
            return false;
        }
        status = connectStatus;
    }

    m_status = static_cast<int>(status);
    if (status == 407) {
        QByteArray user = m_proxy.User.toUtf8();
        QByteArray pass = m_proxy.Pass.toUtf8();
        set(CURLOPT_PROXYUSERNAME, user.constData());
        set(CURLOPT_PROXYPASSWORD, pass.constData());
        pass.fill('\0');  // libcurl keeps its own copy
        if (m_deadlineMs > 0) {
            // The resend gets what is left of the one deadline.
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started)
                    .count();
            if (spent >= m_deadlineMs) {
                m_lastError = StepError(TStep::Send, CURLE_OPERATION_TIMEDOUT);
                return false;
            }
            set(CURLOPT_TIMEOUT_MS, static_cast<long>(m_deadlineMs - spent));
        }
        if (setup != CURLE_OK) {
            m_lastError = StepError(TStep::OpenRequest, setup);
            return false;
        }
        if (!sink.Clear()) {
            m_lastError = StepError(TStep::Send, CURLE_WRITE_ERROR);
            return false;
        }
        // Whatever comes back now, a second 407 included, is the answer.
        result = Run(multi.get(), handle, state, m_timeoutMs);
        if (state.TooLong || result == CURLE_FILESIZE_EXCEEDED) {
            m_lastError = TooLongText();
            return false;
        }
        if (result != CURLE_OK) {
            m_lastError = StepError(StepOf(state), result, viaProxy);
            return false;
        }
        long resent = 0;
        if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &resent) == CURLE_OK)
            m_status = static_cast<int>(resent);
    }
    return true;
}

bool TmoxHTTP::GetInto(const QString& url, Sink& sink) {
    if (!Exchange(false, url, std::string(), sink))
        return false;
    if (sink.Bytes == 0) {
        m_lastError = NoContentText();
        return false;
    }
    m_lastError.clear();
    return true;
}

bool TmoxHTTP::GetStream(const QString& url, QIODevice& stream) {
    Sink sink;
    sink.Write = [&stream](const char* data, size_t size) {
        return stream.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
    };
    sink.Clear = [&stream, &sink] {
        sink.Bytes = 0;
        if (auto* file = qobject_cast<QFileDevice*>(&stream))
            return file->resize(0) && file->seek(0);
        if (auto* buffer = qobject_cast<QBuffer*>(&stream)) {
            buffer->buffer().clear();
            return buffer->seek(0);
        }
        return stream.isSequential() || stream.seek(0);
    };
    return GetInto(url, sink);
}

void TmoxHTTP::Sink::IntoString(std::string& text) {
    Write = [&text](const char* data, size_t size) {
        text.append(data, size);
        return true;
    };
    Clear = [&text, this] {
        text.clear();
        Bytes = 0;
        return true;
    };
    Reserve = [&text](size_t size) { text.reserve(size); };
}

std::string TmoxHTTP::GetText(const QString& url) {
    std::string text;
    Sink sink;
    sink.IntoString(text);
    if (!GetInto(url, sink))
        text.clear();
    return text;
}

void TmoxHTTP::GetFile(const QString& url, const QString& path) {
    // A new file (made exclusively, for the owner only) in the target's
    // folder, so the rename below stays on one file system and is atomic.
    const QFileInfo target(path);
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".part-XXXXXX"));
    if (!file.open()) {
        m_lastError = StepError(TStep::Open, CURLE_WRITE_ERROR);
        return;
    }
    if (!GetStream(url, file))
        return;  // the part file goes with `file`
    const bool written = file.flush();
    file.close();
    std::error_code failed;
    if (written)
        std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), failed);
    if (!written || failed) {
        m_lastError = StepError(TStep::Send, CURLE_WRITE_ERROR);
        return;
    }
    file.setAutoRemove(false);  // it is `path` now
}

std::string TmoxHTTP::Post(const QString& url, const std::string& data) {
    m_lastError.clear();
    std::string reply;
    Sink sink;
    sink.IntoString(reply);
    if (!Exchange(true, url, data, sink))
        return std::string();
    return reply;
}

namespace {

void Configure(TmoxHTTP& http, int accessIndex, const TmoxProxy& proxy,
               const THttpOptions& options) {
    http.SetAccess(accessIndex);
    http.SetProxy(proxy.Kind, proxy.Domain, proxy.IP, proxy.Port, proxy.User, proxy.Pass);
    http.SetTimeout(options.TimeoutMs);
    http.SetDeadline(options.DeadlineMs);
    http.SetReferer(options.Referer);
    http.SetUserAgent(options.UserAgent);
    http.SetAbortFlag(options.Abort);
    http.SetMaxBodyBytes(options.MaxBodyBytes);
    http.SetRequestHeaders(options.ContentType, options.Headers);
}

}  // namespace

void HttpGetText(const QString& url, std::string& text, int accessIndex, QString& errorText,
                 const TmoxProxy& proxy, const THttpOptions& options) {
    text.clear();
    TmoxHTTP http;
    Configure(http, accessIndex, proxy, options);
    text = http.GetText(url);
    errorText = http.LastError();
}

void HttpGetText(const QString& url, std::string& text, int accessIndex, QString& errorText,
                 const TmoxProxy& proxy, const THttpOptions& options, int& status) {
    text.clear();
    TmoxHTTP http;
    Configure(http, accessIndex, proxy, options);
    text = http.GetText(url);
    errorText = http.LastError();
    status = http.Status();
}

void HttpGetFile(const QString& url, const QString& path, int accessIndex, QString& errorText,
                 const TmoxProxy& proxy, const THttpOptions& options) {
    TmoxHTTP http;
    Configure(http, accessIndex, proxy, options);
    http.GetFile(url, path);
    errorText = http.LastError();
}

void HttpPost(const QString& url, const std::string& data, int accessIndex, std::string& reply,
              const TmoxProxy& proxy, const THttpOptions& options) {
    reply.clear();
    TmoxHTTP http;
    Configure(http, accessIndex, proxy, options);
    reply = http.Post(url, data);
}

void HttpPost(const QString& url, const std::string& data, int accessIndex, std::string& reply,
              const TmoxProxy& proxy, const THttpOptions& options, QString& errorText,
              int& status) {
    reply.clear();
    TmoxHTTP http;
    Configure(http, accessIndex, proxy, options);
    reply = http.Post(url, data);
    errorText = http.LastError();
    status = http.Status();
}

#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QIODevice;

// Proxy settings handed to every download.
struct TmoxProxy {
    uint8_t Kind = 0;  // 0 no proxy string, 1 HTTP proxy, 2 SOCKS 4 proxy
    QString Domain;    // carried with the settings, never used by a request
    QString IP;
    QString Port;
    QString User;
    QString Pass;  // plain text in memory; never put into an error text or a log
};

// Largest reply bodies. A service that sends more (or never stops) fails
// the request instead of growing memory and holding the caller; each caller
// picks the cap that suits what it fetches.
inline constexpr size_t kQuoteReplyCap = 8u << 20;  // quote and ranking lists, 5000 codes
inline constexpr size_t kPictureCap = 4u << 20;     // chart pictures
inline constexpr size_t kInstallerCap = 256u << 20;
inline constexpr size_t kDefaultBodyCap = 16u << 20;  // small texts and catalogues

// Longest a whole request may take, however steadily its bytes trickle in
// (0: no limit). A service sending a byte now and then would otherwise hold
// its caller without end; each caller picks what suits what it fetches.
inline constexpr int kDefaultDeadlineMs = 60000;
inline constexpr int kPictureDeadlineMs = 5000;
inline constexpr int kInstallerDeadlineMs = 10 * 60000;

// Sent when the settings name no User-Agent: the services refuse clients
// that do not look like a current desktop browser.
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/143.0.0.0 Safari/537.36";

// Per-call settings of the one-call request functions.
struct THttpOptions {
    QString Referer;        // sent as "Referer:" when not empty
    QString UserAgent;      // empty: the built-in browser's (kBrowserUserAgent)
    int TimeoutMs = 10000;  // connect, and the longest time no byte may move
    int DeadlineMs = kDefaultDeadlineMs;
    size_t MaxBodyBytes = kDefaultBodyCap;
    // When it becomes true the transfer ends within a few tens of
    // milliseconds with an error text.
    const std::atomic<bool>* Abort = nullptr;
    // A POST's body type; empty: a url-encoded form.
    std::string ContentType;
    // Further request headers, name and value. A line break in either
    // fails the request before anything is sent.
    std::vector<std::pair<std::string, std::string>> Headers;
};

// A URL taken apart the way the client needs it. Without "://" the scheme
// is http. Without a "/" after the host, host and path are both empty.
struct THttpUrl {
    QString Scheme;
    QString Host;  // with the port, if the URL has one
    QString Path;  // from the first "/" on, query included
};
THttpUrl SplitHttpUrl(const QString& url);

// "HTTP=HTTP://ip:port" for Kind 1, "SOCKS=ip:port" for Kind 2, else "".
QString ProxyString(const TmoxProxy& proxy);
// The proxy string in libcurl's form: "http://ip:port", "socks4://ip:port",
// or "" (no proxy).
std::string CurlProxyUrl(const QString& proxyString);

// Blocking HTTP client for one request. Nothing throws: every operation
// leaves LastError() empty on success and a reason otherwise. Not shared
// between threads.
class TmoxHTTP final {
public:
    // Open types of the access indices; -1 for an index that has none.
    static constexpr int32_t kOpenTypePreconfig = 0;
    static constexpr int32_t kOpenTypeDirect = 1;
    static constexpr int32_t kOpenTypeProxy = 3;
    static constexpr int32_t kOpenTypePreconfigNoAutoproxy = 4;
    static constexpr int kDefaultTimeoutMs = 10000;

    // 0 direct, 1 the desktop's proxy, 2 the desktop's proxy without
    // automatic detection, 3 the named proxy.
    static int32_t AccessTypeFor(int accessIndex);
    // 0 "GET", 1 "POST", 2 "PUT", anything else "GET".
    static const char* VerbName(int verb);

    TmoxHTTP();
    TmoxHTTP(const TmoxHTTP&) = delete;
    TmoxHTTP& operator=(const TmoxHTTP&) = delete;

    void SetAccess(int accessIndex);
    void SetProxy(uint8_t kind, const QString& domain, const QString& ip, const QString& port,
                  const QString& user, const QString& pass);
    void SetTimeout(int ms);  // connect, and the longest time no byte may move
    // The whole request, resend after a 407 included; 0: no limit. Running
    // out fails it as a time-out, like a stall.
    void SetDeadline(int ms);
    void SetReferer(const QString& referer);
    // Empty: the built-in browser's. One with a line break fails the
    // request before anything is sent.
    void SetUserAgent(const QString& userAgent);
    void SetAbortFlag(const std::atomic<bool>* abort);
    // A body longer than this fails the request ("回复过长。").
    void SetMaxBodyBytes(size_t bytes);
    // The body type of a POST (empty: a url-encoded form) and further
    // headers; see THttpOptions.
    void SetRequestHeaders(std::string contentType,
                           std::vector<std::pair<std::string, std::string>> headers);

    // GET into an open, writable device. True when at least one byte of
    // body came; "无内容。" in LastError when none did.
    bool GetStream(const QString& url, QIODevice& stream);
    // The body byte for byte; empty when nothing came or the request failed.
    std::string GetText(const QString& url);
    // The body goes into a new file of its own beside `path` and is renamed
    // over it only when the request succeeded: whatever `path` was (a file,
    // a planted link) is replaced, never written through, and a failed
    // request leaves it as it was.
    void GetFile(const QString& url, const QString& path);
    // Form POST of already url-encoded data; the reply body, empty on
    // failure. An empty reply is not an error.
    std::string Post(const QString& url, const std::string& data);

    const QString& LastError() const { return m_lastError; }
    // The status of the last answer (after a 407 resend, the resend's); 0
    // when none came. Only the caller judges it: a body counts whatever it is.
    int Status() const { return m_status; }
    const TmoxProxy& Proxy() const { return m_proxy; }
    int AccessIndex() const { return m_accessIndex; }
    int32_t AccessType() const { return m_accessType; }
    int Timeout() const { return m_timeoutMs; }
    int Deadline() const { return m_deadlineMs; }
    QString ProxyString() const { return ::ProxyString(m_proxy); }

private:
    struct Sink {
        std::function<bool(const char*, size_t)> Write;
        std::function<bool()> Clear;
        // Room for a body of the declared length; may be empty.
        std::function<void(size_t)> Reserve;
        size_t Bytes = 0;
        // Collects the body into text (GetText, Post).
        void IntoString(std::string& text);
    };
    // Sends the request (again once after a 407) and streams the body into
    // the sink. False with LastError set when the exchange failed.
    bool Exchange(bool post, const QString& url, const std::string& data, Sink& sink);
    bool GetInto(const QString& url, Sink& sink);

    TmoxProxy m_proxy;
    int32_t m_accessType = kOpenTypeDirect;
    int m_accessIndex = 0;
    int m_timeoutMs = kDefaultTimeoutMs;
    int m_deadlineMs = kDefaultDeadlineMs;
    QString m_referer;
    QString m_userAgent;
    const std::atomic<bool>* m_abort = nullptr;
    size_t m_maxBodyBytes = kDefaultBodyCap;
    std::string m_contentType;
    std::vector<std::pair<std::string, std::string>> m_headers;
    QString m_lastError;
    int m_status = 0;
};

// One client per call, set up with the given access index and proxy.
void HttpGetText(const QString& url, std::string& text, int accessIndex, QString& errorText,
                 const TmoxProxy& proxy, const THttpOptions& options = {});
// The same, with the answer's status (0 when none came) for callers that
// tell a refusal from a reply.
void HttpGetText(const QString& url, std::string& text, int accessIndex, QString& errorText,
                 const TmoxProxy& proxy, const THttpOptions& options, int& status);
void HttpGetFile(const QString& url, const QString& path, int accessIndex, QString& errorText,
                 const TmoxProxy& proxy, const THttpOptions& options = {});
void HttpPost(const QString& url, const std::string& data, int accessIndex, std::string& reply,
              const TmoxProxy& proxy, const THttpOptions& options = {});
// The same, with the error text (empty on success) and the answer's status
// (0 when none came), for callers that judge the answer.
void HttpPost(const QString& url, const std::string& data, int accessIndex, std::string& reply,
              const TmoxProxy& proxy, const THttpOptions& options, QString& errorText, int& status);

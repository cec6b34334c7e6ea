#include "quote/moxhttp.h"

#include "quote/defines.h"
#include "quote/quoteservices.h"
#include "tests/quote/loopback_http.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using loopback::THttpProxy;
using loopback::THttpServer;
using loopback::TSocks4Proxy;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kProxyUser = "alice";
constexpr const char* kProxyPass = "s3cret-pw";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The error text: what failed, in the user's words, and libcurl's number.
QString Fails(const char* what, int code) {
    return QString::fromUtf8(what) + QStringLiteral("（错误 %1）").arg(code);
}

std::string Basic(const std::string& user, const std::string& pass) {
    return "Basic " + QByteArray::fromStdString(user + ":" + pass).toBase64().toStdString();
}

TmoxProxy HttpProxyAt(uint16_t port, const QString& user = {}, const QString& pass = {}) {
    TmoxProxy proxy;
    proxy.Kind = 1;
    proxy.IP = QStringLiteral("127.0.0.1");
    proxy.Port = QString::number(port);
    proxy.User = user;
    proxy.Pass = pass;
    return proxy;
}

int ElapsedMs(SteadyClock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count());
}

// Sets the proxy variables libcurl reads for the lifetime of the object and
// restores what was there before. Unnamed ones are unset.
class TProxyEnvironment final {
public:
    explicit TProxyEnvironment(const std::map<std::string, std::string>& values) {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            const char* old = std::getenv(name);
            m_saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
            const auto it = values.find(name);
            if (it != values.end())
                ::setenv(name, it->second.c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    ~TProxyEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    TProxyEnvironment(const TProxyEnvironment&) = delete;
    TProxyEnvironment& operator=(const TProxyEnvironment&) = delete;

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

class HttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = std::make_unique<THttpServer>();
        s_openProxy = std::make_unique<THttpProxy>();
        s_authProxy = std::make_unique<THttpProxy>(kProxyUser, kProxyPass);
        s_socks = std::make_unique<TSocks4Proxy>();
    }
    static void TearDownTestSuite() {
        s_socks.reset();
        s_authProxy.reset();
        s_openProxy.reset();
        s_server.reset();
    }
    void SetUp() override {
        ASSERT_NE(s_server->Port(), 0);
        s_server->Clear();
        s_openProxy->Clear();
        s_authProxy->Clear();
    }

    static QString Url(std::string_view path) { return Q(s_server->Url(path)); }

    static std::unique_ptr<THttpServer> s_server;
    static std::unique_ptr<THttpProxy> s_openProxy;
    static std::unique_ptr<THttpProxy> s_authProxy;
    static std::unique_ptr<TSocks4Proxy> s_socks;
    // Whatever the machine has set must not steer these tests.
    TProxyEnvironment m_cleanEnvironment{{}};
};

std::unique_ptr<THttpServer> HttpTest::s_server;
std::unique_ptr<THttpProxy> HttpTest::s_openProxy;
std::unique_ptr<THttpProxy> HttpTest::s_authProxy;
std::unique_ptr<TSocks4Proxy> HttpTest::s_socks;

TEST(HttpUrl, SplitsSchemeHostAndPath) {
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        const char* path;
    };
    const Case cases[] = {
        {"http://hq.example/list=sh600000,", "http", "hq.example", "/list=sh600000,"},
        {"hq.example/list=x", "http", "hq.example", "/list=x"},
        {"https://127.0.0.1:8443/a/b?c=d", "https", "127.0.0.1:8443", "/a/b?c=d"},
        {"HTTP://Host.example/", "http", "Host.example", "/"},
        {"http://host.example", "http", "", ""},
        {"host.example?list=x", "http", "", ""},
    };
    for (const Case& c : cases) {
        const THttpUrl parts = SplitHttpUrl(QLatin1String(c.url));
        EXPECT_EQ(parts.Scheme, QLatin1String(c.scheme)) << c.url;
        EXPECT_EQ(parts.Host, QLatin1String(c.host)) << c.url;
        EXPECT_EQ(parts.Path, QLatin1String(c.path)) << c.url;
    }
}

TEST(HttpProxySettings, ProxyStringsAccessTypesAndDefaults) {
    TmoxProxy proxy;
    proxy.IP = QStringLiteral("10.1.2.3");
    proxy.Port = QStringLiteral("8080");
    proxy.Kind = 1;
    EXPECT_EQ(ProxyString(proxy), QStringLiteral("HTTP=HTTP://10.1.2.3:8080"));
    EXPECT_EQ(CurlProxyUrl(ProxyString(proxy)), "http://10.1.2.3:8080");
    proxy.Kind = 2;
    EXPECT_EQ(ProxyString(proxy), QStringLiteral("SOCKS=10.1.2.3:8080"));
    EXPECT_EQ(CurlProxyUrl(ProxyString(proxy)), "socks4://10.1.2.3:8080");
    proxy.Kind = 0;
    EXPECT_EQ(ProxyString(proxy), QString());
    EXPECT_EQ(CurlProxyUrl(ProxyString(proxy)), "");

    const std::pair<int, int32_t> types[] = {{0, 1}, {1, 0}, {2, 4}, {3, 3}, {4, -1}, {-1, -1}};
    for (const auto& [index, type] : types)
        EXPECT_EQ(TmoxHTTP::AccessTypeFor(index), type) << index;

    TmoxHTTP http;
    EXPECT_EQ(http.AccessIndex(), 0);
    EXPECT_EQ(http.AccessType(), 1);
    EXPECT_EQ(http.Timeout(), 10000);
    EXPECT_EQ(http.Proxy().Kind, 0);
    EXPECT_TRUE(http.LastError().isEmpty());
    http.SetAccess(3);
    EXPECT_EQ(http.AccessType(), 3);
    http.SetAccess(2);
    EXPECT_EQ(http.AccessType(), 4);

    EXPECT_STREQ(TmoxHTTP::VerbName(0), "GET");
    EXPECT_STREQ(TmoxHTTP::VerbName(1), "POST");
    EXPECT_STREQ(TmoxHTTP::VerbName(2), "PUT");
    EXPECT_STREQ(TmoxHTTP::VerbName(9), "GET");
}

TEST_F(HttpTest, GetTextReturnsTheBodyByteForByteWithTheFixedHeaders) {
    std::string text = "stale";
    QString error = QStringLiteral("stale");
    HttpGetText(Url("/text?list=sh600000,"), text, 0, error, {});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(text, loopback::TextBody());

    const auto requests = s_server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Target, "/text?list=sh600000,");
    EXPECT_EQ(requests[0].Header("User-Agent"), kBrowserUserAgent);
    EXPECT_EQ(requests[0].HeaderCount("Content-Type"), 1);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].HeaderCount("Referer"), 0);
}

TEST_F(HttpTest, RefererIsSentWhenGiven) {
    std::string text;
    QString error;
    THttpOptions options;
    options.Referer = QLatin1String(kFinanceReferer);
    HttpGetText(Url("/text"), text, 0, error, {}, options);
    EXPECT_TRUE(error.isEmpty());
    const auto requests = s_server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Referer"), kFinanceReferer);
}

TEST_F(HttpTest, UserAgentIsTheGivenOneAndNeverStartsAnotherHeader) {
    std::string text;
    QString error;
    THttpOptions options;
    options.UserAgent = QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) Firefox/140.0");
    HttpGetText(Url("/text"), text, 0, error, {}, options);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(s_server->Requests().size(), 1u);
    EXPECT_EQ(s_server->Requests()[0].Header("User-Agent"), options.UserAgent.toStdString());

    for (const char* broken : {"Mozilla/5.0\r\nX-Injected: 1", "Mozilla/5.0\nX-Injected: 1"}) {
        options.UserAgent = QString::fromLatin1(broken);
        HttpGetText(Url("/text"), text, 0, error, {}, options);
        EXPECT_FALSE(error.isEmpty()) << broken;
    }
    EXPECT_EQ(s_server->Requests().size(), 1u);  // nothing more was sent
}

TEST_F(HttpTest, UrlWithoutSchemeMeansHttp) {
    std::string text;
    QString error;
    HttpGetText(Q("127.0.0.1:" + std::to_string(s_server->Port()) + "/text"), text, 0, error, {});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(text, loopback::TextBody());
}

TEST_F(HttpTest, EmptyBodyIsNoContentForGetButNotForPost) {
    std::string text = "stale";
    QString error;
    HttpGetText(Url("/empty"), text, 0, error, {});
    EXPECT_EQ(error, QStringLiteral("无内容。"));
    EXPECT_EQ(text, "");

    TmoxHTTP http;
    EXPECT_EQ(http.Post(Url("/empty"), "a=1"), "");
    EXPECT_TRUE(http.LastError().isEmpty()) << http.LastError().toStdString();
}

TEST_F(HttpTest, StatusCodesOtherThan407AreNotExamined) {
    std::string text;
    QString error;
    HttpGetText(Url("/missing"), text, 0, error, {});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(text, "no such page here");
}

TEST_F(HttpTest, PostSendsTheFormBodyAndReturnsTheReply) {
    const std::string form = "username=13800000000&message=%E4%BD%A0%E5%A5%BD";
    std::string reply = "stale";
    HttpPost(Url("/echo"), form, 0, reply, {});
    EXPECT_EQ(reply, "POST " + form);

    const auto requests = s_server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Body, form);
    EXPECT_EQ(requests[0].HeaderCount("Content-Type"), 1);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("User-Agent"), kBrowserUserAgent);
    EXPECT_EQ(requests[0].HeaderCount("Expect"), 0);
}

TEST_F(HttpTest, PostCarriesItsBodyTypeAndHeadersButNoLineBreaks) {
    THttpOptions options;
    options.ContentType = "application/json; charset=utf-8";
    options.Headers = {{"Title", "=?UTF-8?B?5Lu35qC8?="}};
    std::string reply;
    QString error;
    int status = 0;
    HttpPost(Url("/echo"), "{}", 0, reply, {}, options, error, status);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(status, 200);
    auto requests = s_server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].HeaderCount("Content-Type"), 1);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(requests[0].Header("Title"), "=?UTF-8?B?5Lu35qC8?=");

    // A value that would start a header of its own is refused unsent.
    for (const char* value : {"a\r\nX-Injected: 1", "a\nb", "a\rb"}) {
        options.Headers = {{"Title", value}};
        HttpPost(Url("/echo"), "{}", 0, reply, {}, options, error, status);
        EXPECT_FALSE(error.isEmpty()) << value;
        EXPECT_EQ(status, 0);
    }
    options.Headers = {{"X\r\nY", "1"}};
    HttpPost(Url("/echo"), "{}", 0, reply, {}, options, error, status);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(s_server->Requests().size(), 1u);
}

TEST_F(HttpTest, GetFollowsRedirectsPostDoesNot) {
    std::string text;
    QString error;
    HttpGetText(Url("/redirect"), text, 0, error, {});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(text, loopback::TextBody());

    std::string reply;
    HttpPost(Url("/redirect"), "a=1", 0, reply, {});
    EXPECT_EQ(reply, "moved");
}

TEST_F(HttpTest, RequestsThatCannotConnectNameTheConnectStep) {
    const std::string closed = "127.0.0.1:" + std::to_string(loopback::ClosedPort());
    struct Case {
        std::string url;
        QString error;
    };
    const Case cases[] = {
        // No "/" after the host: nothing to connect to.
        {"http://127.0.0.1:" + std::to_string(s_server->Port()), Fails("无法连接服务器", 3)},
        {"http://" + closed + "/text", Fails("无法连接服务器", 7)},
        {"ftp://127.0.0.1:" + std::to_string(s_server->Port()) + "/text",
         Fails("无法连接服务器", 1)},
        // https is spoken, never quietly downgraded: a plain server fails the
        // handshake.
        {"https://127.0.0.1:" + std::to_string(s_server->Port()) + "/text",
         Fails("无法连接服务器", 35)},
    };
    for (const Case& c : cases) {
        std::string text = "stale";
        QString error;
        HttpGetText(Q(c.url), text, 0, error, {});
        EXPECT_EQ(error, c.error) << c.url;
        EXPECT_EQ(text, "") << c.url;
    }
}

TEST_F(HttpTest, StalledTransfersTimeOutWhileSlowOnesFinish) {
    THttpOptions options;
    options.TimeoutMs = 300;
    for (const char* path : {"/stall", "/stall-body"}) {
        std::string text = "stale";
        QString error;
        const auto start = SteadyClock::now();
        HttpGetText(Url(path), text, 0, error, {}, options);
        const int elapsed = ElapsedMs(start);
        EXPECT_EQ(error, Fails("请求发送或回复接收失败", 28)) << path;
        EXPECT_EQ(text, "") << path;
        EXPECT_GE(elapsed, 250) << path;
        EXPECT_LT(elapsed, 3000) << path;
    }

    // 13 bytes 100 ms apart: well past the time-out in total, never stalled.
    std::string text;
    QString error;
    HttpGetText(Url("/trickle"), text, 0, error, {}, options);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(text, "slow-but-sure");
}

// A service that trickles a byte now and then never stalls, yet held its
// caller (the picture window, with it the whole program) for as long as it
// liked. The deadline ends the whole request, as a time-out.
TEST_F(HttpTest, TheDeadlineEndsATrickleThatNeverStalls) {
    THttpOptions options;
    options.TimeoutMs = 300;
    options.DeadlineMs = 500;
    for (const bool intoFile : {false, true}) {
        SCOPED_TRACE(intoFile);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        std::string text = "stale";
        QString error;
        const auto start = SteadyClock::now();
        if (intoFile)
            HttpGetFile(Url("/trickle"), dir.filePath(QStringLiteral("x.gif")), 0, error, {},
                        options);
        else
            HttpGetText(Url("/trickle"), text, 0, error, {}, options);
        const int elapsed = ElapsedMs(start);
        EXPECT_EQ(error, Fails("请求发送或回复接收失败", 28));
        EXPECT_GE(elapsed, 450);
        EXPECT_LT(elapsed, 1250);  // the whole trickle takes 1300 ms
        EXPECT_EQ(text, intoFile ? "stale" : "");
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
    TmoxHTTP http;
    EXPECT_EQ(http.Deadline(), kDefaultDeadlineMs);
    EXPECT_EQ(THttpOptions().DeadlineMs, kDefaultDeadlineMs);
}

// A refresh's quote list may take no longer than the refresh interval.
TEST_F(HttpTest, QuoteListsEndWithinTheRefreshInterval) {
    for (const int interval : {1000, 3000, 60000, 86400000})
        EXPECT_LT(QuoteListDeadlineMs(interval), interval) << interval;
    TServiceSetup setup;
    setup.Hosts.Quote = QString::fromStdString(s_server->Url("/"));
    setup.QuoteListDeadlineMs = QuoteListDeadlineMs(1000);
    const TQuoteServices services = MakeQuoteServices(setup, nullptr);
    std::string reply;
    QString error;
    const auto start = SteadyClock::now();
    services.Get(s_server->Url("/trickle"), reply, error);  // 1300 ms in all
    EXPECT_EQ(error, Fails("请求发送或回复接收失败", 28));
    EXPECT_LT(ElapsedMs(start), 1250);
}

TEST_F(HttpTest, ConnectTimeOutNamesTheConnectStep) {
    // A listener whose accept queue is full drops further SYNs, so a
    // connect to it hangs until the client gives up.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    std::vector<int> fillers;
    bool full = false;
    for (int i = 0; i < 16 && !full; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        fillers.push_back(fd);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd p{fd, POLLOUT, 0};
        full = ::poll(&p, 1, 100) == 0;
    }
    ASSERT_TRUE(full);

    THttpOptions options;
    options.TimeoutMs = 300;
    std::string text;
    QString error;
    const auto start = SteadyClock::now();
    HttpGetText(Q("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x"), text, 0,
                error, {}, options);
    const int elapsed = ElapsedMs(start);
    EXPECT_EQ(error, Fails("无法连接服务器", 28));
    EXPECT_GE(elapsed, 250);
    EXPECT_LT(elapsed, 3000);
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST_F(HttpTest, AbortEndsAStalledTransferPromptly) {
    std::atomic<bool> abort{false};
    THttpOptions options;
    options.Abort = &abort;  // the 10000 ms time-out stays
    std::thread aborter([&abort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        abort.store(true);
    });
    std::string text;
    QString error;
    const auto start = SteadyClock::now();
    HttpGetText(Url("/stall"), text, 0, error, {}, options);
    const int elapsed = ElapsedMs(start);
    aborter.join();
    EXPECT_EQ(error, Fails("请求发送或回复接收失败", 42));
    EXPECT_LT(elapsed, 1500);

    // Already set: nothing is sent at all.
    s_server->Clear();
    HttpGetText(Url("/text"), text, 0, error, {}, options);
    EXPECT_EQ(error, Fails("无法连接服务器", 42));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(s_server->Requests().empty());
}

// Fuzz finding: a service that keeps sending grew the reply without end
// and held the refresh.
TEST_F(HttpTest, BodiesOverTheCapFailTheRequest) {
    THttpOptions options;
    options.MaxBodyBytes = 100000;
    std::string text = "stale";
    QString error;
    HttpGetText(Url("/endless"), text, 0, error, {}, options);
    EXPECT_EQ(error, QStringLiteral("回复过长。"));
    EXPECT_TRUE(text.empty());

    // A declared length over the cap, into a file and into a text.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HttpGetFile(Url("/big"), dir.filePath(QStringLiteral("x.gif")), 0, error, {}, options);
    EXPECT_EQ(error, QStringLiteral("回复过长。"));
    std::string reply;
    HttpPost(Url("/big"), "a=1", 0, reply, {}, options);
    EXPECT_TRUE(reply.empty());

    // Exactly at the cap is still a reply.
    options.MaxBodyBytes = loopback::BigBody().size();
    HttpGetText(Url("/big"), text, 0, error, {}, options);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(text.size(), loopback::BigBody().size());
}

TEST_F(HttpTest, GetFileReplacesTheFileAndLeavesItAloneOnFailure) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("zs.txt"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(400000, 'x'));
    }
    QString error = QStringLiteral("stale");
    HttpGetFile(Url("/big"), path, 0, error, {});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const auto contents = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    };
    EXPECT_TRUE(contents(path).toStdString() == loopback::BigBody());

    // Failures leave the last good file, and nothing beside it.
    const QString closed = Q("http://127.0.0.1:" + std::to_string(loopback::ClosedPort()) + "/x");
    HttpGetFile(closed, path, 0, error, {});
    EXPECT_EQ(error, Fails("无法连接服务器", 7));
    EXPECT_TRUE(contents(path).toStdString() == loopback::BigBody());
    HttpGetFile(Url("/endless"), path, 0, error, {});
    EXPECT_EQ(error, QStringLiteral("回复过长。"));
    EXPECT_TRUE(contents(path).toStdString() == loopback::BigBody());

    const QString fresh = dir.filePath(QStringLiteral("code.xml"));
    HttpGetFile(Url("/empty"), fresh, 0, error, {});
    EXPECT_EQ(error, QStringLiteral("无内容。"));
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("zs.txt")});

    HttpGetFile(Url("/text"), dir.filePath(QStringLiteral("no/such/folder/x.gif")), 0, error, {});
    EXPECT_EQ(error, Fails("无法初始化网络连接", 23));

    // A link planted where a download goes is replaced, never written
    // through: the file it points to keeps what it had.
    const QString victim = dir.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    const QString planted = dir.filePath(QStringLiteral("Setup.exe"));
    ASSERT_TRUE(QFile::link(victim, planted));
    HttpGetFile(Url("/text"), planted, 0, error, {});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(contents(victim), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(planted).isSymLink());
    EXPECT_EQ(contents(planted).toStdString(), loopback::TextBody());

    // A stream is emptied before the body goes in.
    QBuffer buffer;
    buffer.setData(QByteArray(64, 'x'));
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    TmoxHTTP http;
    EXPECT_TRUE(http.GetStream(Url("/text"), buffer));
    EXPECT_EQ(buffer.data().toStdString(), loopback::TextBody());
}

TEST_F(HttpTest, Proxy407IsAnsweredWithTheStoredCredentialsOnce) {
    const TmoxProxy proxy =
        HttpProxyAt(s_authProxy->Port(), QLatin1String(kProxyUser), QLatin1String(kProxyPass));
    std::string text;
    QString error;
    HttpGetText(Url("/text"), text, 3, error, proxy);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(text, loopback::TextBody());

    const auto seen = s_authProxy->Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Target, s_server->Url("/text"));
    EXPECT_EQ(seen[0].HeaderCount("Proxy-Authorization"), 0);
    EXPECT_EQ(seen[1].Header("Proxy-Authorization"), Basic(kProxyUser, kProxyPass));
    for (const auto& request : seen)
        EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    const auto arrived = s_server->Requests();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].HeaderCount("Proxy-Authorization"), 0);

    // A post carries its body in both sends.
    s_authProxy->Clear();
    std::string reply;
    HttpPost(Url("/echo"), "a=1&b=2", 3, reply, proxy);
    EXPECT_EQ(reply, "POST a=1&b=2");
    const auto posts = s_authProxy->Requests();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].Body, "a=1&b=2");
    EXPECT_EQ(posts[1].Body, "a=1&b=2");
}

TEST_F(HttpTest, ASecond407IsReadAsTheBody) {
    const TmoxProxy proxy =
        HttpProxyAt(s_authProxy->Port(), QLatin1String(kProxyUser), QStringLiteral("wrong"));
    std::string text;
    QString error;
    HttpGetText(Url("/text"), text, 3, error, proxy);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(text, THttpProxy::kDenyBody);
    const auto seen = s_authProxy->Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].Header("Proxy-Authorization"), Basic(kProxyUser, "wrong"));
    EXPECT_TRUE(s_server->Requests().empty());

    // Whoever answers 407, the resend happens once.
    HttpGetText(Url("/auth407"), text, 0, error, proxy);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(text, "origin says 407");
    EXPECT_EQ(s_server->Requests().size(), 2u);
}

TEST_F(HttpTest, TunnelRefusedWith407IsRetriedOnceWithCredentials) {
    const TmoxProxy proxy =
        HttpProxyAt(s_authProxy->Port(), QLatin1String(kProxyUser), QStringLiteral("wrong"));
    std::string text;
    QString error;
    HttpGetText(Q("https://127.0.0.1:" + std::to_string(s_server->Port()) + "/text"), text, 3,
                error, proxy);
    // No body comes back from a refused tunnel; the second refusal is the error.
    EXPECT_EQ(error, Fails("无法连接代理服务器", 56));
    EXPECT_EQ(text, "");
    const auto seen = s_authProxy->Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Method, "CONNECT");
    EXPECT_EQ(seen[0].HeaderCount("Proxy-Authorization"), 0);
    EXPECT_EQ(seen[1].Method, "CONNECT");
    EXPECT_EQ(seen[1].Header("Proxy-Authorization"), Basic(kProxyUser, "wrong"));
}

TEST_F(HttpTest, Socks4ProxyCarriesTheRequest) {
    TmoxProxy proxy;
    proxy.Kind = 2;
    proxy.IP = QStringLiteral("127.0.0.1");
    proxy.Port = QString::number(s_socks->Port());
    const size_t before = s_socks->Requests().size();
    std::string text;
    QString error;
    HttpGetText(Url("/text"), text, 3, error, proxy);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(text, loopback::TextBody());

    const auto seen = s_socks->Requests();
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().Version, 4);
    EXPECT_EQ(seen.back().Command, 1);
    EXPECT_EQ(seen.back().Host, "127.0.0.1");
    EXPECT_EQ(seen.back().Port, s_server->Port());
    EXPECT_EQ(s_server->Requests().size(), 1u);
}

TEST_F(HttpTest, AccessModesDecideWhetherTheEnvironmentsProxyIsUsed) {
    const std::string viaEnvironment = "http://127.0.0.1:" + std::to_string(s_openProxy->Port());
    const TProxyEnvironment environment(
        {{"http_proxy", viaEnvironment}, {"all_proxy", viaEnvironment}});

    struct Case {
        int access;
        uint8_t kind;
        bool throughProxy;
    };
    // Access 3 with Kind 0 has an empty proxy string: direct.
    const Case cases[] = {{0, 0, false}, {0, 1, false}, {1, 0, true}, {2, 0, true}, {3, 0, false}};
    for (const Case& c : cases) {
        s_server->Clear();
        s_openProxy->Clear();
        TmoxProxy proxy = HttpProxyAt(s_authProxy->Port());
        proxy.Kind = c.kind;
        std::string text;
        QString error;
        HttpGetText(Url("/text"), text, c.access, error, proxy);
        EXPECT_TRUE(error.isEmpty()) << c.access << " " << error.toStdString();
        EXPECT_EQ(text, loopback::TextBody()) << c.access;
        EXPECT_EQ(s_openProxy->Requests().size(), c.throughProxy ? 1u : 0u) << c.access;
        EXPECT_TRUE(s_authProxy->Requests().empty()) << c.access;
        EXPECT_EQ(s_server->Requests().size(), 1u) << c.access;
    }

    std::string text;
    QString error;
    HttpGetText(Url("/text"), text, 7, error, {});
    EXPECT_EQ(error, Fails("无法初始化网络连接", 43));
}

TEST_F(HttpTest, NamedProxyHasNoBypassList) {
    const TProxyEnvironment environment({{"no_proxy", "*"}, {"NO_PROXY", "*"}});
    std::string text;
    QString error;
    HttpGetText(Url("/text"), text, 3, error, HttpProxyAt(s_openProxy->Port()));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(s_openProxy->Requests().size(), 1u);
}

TEST_F(HttpTest, ErrorTextsNeverCarrySecrets) {
    const QString secret = QLatin1String(kProxyPass);
    const uint16_t closed = loopback::ClosedPort();
    THttpOptions options;
    options.TimeoutMs = 300;
    struct Case {
        std::string url;
        int access;
        TmoxProxy proxy;
    };
    const Case cases[] = {
        {s_server->Url("/text"), 3, HttpProxyAt(closed, QLatin1String(kProxyUser), secret)},
        {"http://alice:" + std::string(kProxyPass) + "@127.0.0.1:" + std::to_string(closed) + "/x",
         0,
         {}},
        {"https://127.0.0.1:" + std::to_string(s_server->Port()) + "/x", 3,
         HttpProxyAt(s_authProxy->Port(), QLatin1String(kProxyUser), secret)},
        {s_server->Url("/stall"), 3,
         HttpProxyAt(s_authProxy->Port(), QLatin1String(kProxyUser), secret)},
    };
    for (const Case& c : cases) {
        std::string text;
        QString error;
        HttpGetText(Q(c.url), text, c.access, error, c.proxy, options);
        EXPECT_FALSE(error.isEmpty()) << c.url;
        EXPECT_FALSE(error.contains(secret)) << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1String("alice"))) << error.toStdString();
    }

    TmoxHTTP http;
    http.SetTimeout(300);
    const std::string form = "password=" + std::string(kProxyPass);
    EXPECT_EQ(http.Post(Q("http://127.0.0.1:" + std::to_string(closed) + "/x"), form), "");
    EXPECT_EQ(http.LastError(), Fails("无法连接服务器", 7));
}

// Refreshes come every few seconds, each on a thread of its own, and the
// quote host stays the same: its connection is kept from one to the next.
namespace {

// Three GETs, each on a thread of its own like a refresh, then a POST; every
// one answered whole.
void ExpectThreeGetsAndAPostAnswered(THttpServer& server) {
    for (int i = 0; i < 3; ++i) {
        std::string text;
        QString error;
        std::thread refresh([&] { HttpGetText(Q(server.Url("/text")), text, 0, error, {}); });
        refresh.join();
        EXPECT_TRUE(error.isEmpty()) << i << " " << error.toStdString();
        EXPECT_EQ(text, loopback::TextBody()) << i;
    }
    std::string reply;
    HttpPost(Q(server.Url("/echo")), "a=1", 0, reply, {});
    EXPECT_EQ(reply, "POST a=1");
    EXPECT_EQ(server.Requests().size(), 4u);
}

}  // namespace

TEST_F(HttpTest, KeptConnectionsCarryTheNextRequestsFromAnyThread) {
    THttpServer server(loopback::TReuse::KeepAlive);
    ExpectThreeGetsAndAPostAnswered(server);
    EXPECT_EQ(server.Accepts(), 1);
}

// A kept connection the server has closed meanwhile, whether it is seen
// closed before the request goes out or only when the request finds no
// answer, must not fail the request.
TEST_F(HttpTest, KeptConnectionsTheServerClosedAreReplacedUnseen) {
    for (const auto reuse :
         {loopback::TReuse::ClosesAfterReply, loopback::TReuse::DropsSecondRequest}) {
        THttpServer server(reuse);
        ExpectThreeGetsAndAPostAnswered(server);
        EXPECT_EQ(server.Accepts(), 4);
    }
}

// A transfer that broke off leaves unread bytes on its connection; the next
// request must not read them as its reply.
TEST_F(HttpTest, ABrokenOffTransferLeavesNoConnectionBehind) {
    THttpServer server(loopback::TReuse::KeepAlive);
    std::string text;
    QString error;
    HttpGetText(Q(server.Url("/text")), text, 0, error, {});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    std::atomic<bool> abort{false};
    THttpOptions aborted;
    aborted.Abort = &abort;
    THttpOptions stalled;
    stalled.TimeoutMs = 50;  // the trickle sends a byte every 100 ms
    THttpOptions capped;
    capped.MaxBodyBytes = 1000;
    struct Case {
        const char* path;
        const THttpOptions& options;
        QString error;
    };
    const Case cases[] = {
        {"/trickle", aborted, Fails("请求发送或回复接收失败", 42)},
        {"/trickle", stalled, Fails("请求发送或回复接收失败", 28)},
        {"/big", capped, QStringLiteral("回复过长。")},
    };
    for (const Case& c : cases) {
        abort.store(false);
        std::thread aborter([&abort] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            abort.store(true);
        });
        HttpGetText(Q(server.Url(c.path)), text, 0, error, {}, c.options);
        aborter.join();
        EXPECT_EQ(error, c.error) << c.path;

        const int accepts = server.Accepts();
        HttpGetText(Q(server.Url("/text")), text, 0, error, {});
        EXPECT_TRUE(error.isEmpty()) << c.path << " " << error.toStdString();
        EXPECT_EQ(text, loopback::TextBody()) << c.path;
        EXPECT_EQ(server.Accepts(), accepts + 1) << c.path;
    }
}

// A connection made through one route is never taken for another: a
// direct one would bypass the proxy, a proxied one would use it unasked.
TEST_F(HttpTest, DirectAndProxiedRequestsKeepTheirOwnConnections) {
    enum Route { Direct, HttpProxy, Socks };
    const auto proxyFor = [](Route route) {
        TmoxProxy proxy = HttpProxyAt(route == Socks ? s_socks->Port() : s_openProxy->Port());
        proxy.Kind = route == Direct ? 0 : route == HttpProxy ? 1 : 2;
        return proxy;
    };
    struct Case {
        Route first, second;
        int accepts;  // at the server, after both
    };
    // The HTTP proxy asks the server to close after each reply; a SOCKS
    // tunnel is kept like a direct connection.
    const Case cases[] = {{Direct, HttpProxy, 2}, {Direct, Socks, 2},    {Socks, Direct, 2},
                          {HttpProxy, Direct, 2}, {Socks, HttpProxy, 2}, {Socks, Socks, 1}};
    for (const Case& c : cases) {
        THttpServer server(loopback::TReuse::KeepAlive);
        s_openProxy->Clear();
        const size_t socksBefore = s_socks->Requests().size();
        for (const Route route : {c.first, c.second}) {
            std::string text;
            QString error;
            HttpGetText(Q(server.Url("/text")), text, 3, error, proxyFor(route));
            EXPECT_TRUE(error.isEmpty()) << c.first << c.second << " " << error.toStdString();
            EXPECT_EQ(text, loopback::TextBody()) << c.first << c.second;
        }
        const auto uses = [&c](Route route) {
            return (c.first == route ? 1u : 0u) + (c.second == route ? 1u : 0u);
        };
        EXPECT_EQ(s_openProxy->Requests().size(), uses(HttpProxy)) << c.first << c.second;
        EXPECT_EQ(s_socks->Requests().size() - socksBefore, std::min(uses(Socks), 1u))
            << c.first << c.second;
        EXPECT_EQ(server.Accepts(), c.accepts) << c.first << c.second;
    }
}

TEST_F(HttpTest, ParallelRequestsFromSeveralThreads) {
    constexpr int kThreads = 4;
    constexpr int kEach = 5;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&good] {
            for (int i = 0; i < kEach; ++i) {
                std::string text;
                QString error;
                HttpGetText(Url("/text"), text, 0, error, {});
                if (error.isEmpty() && text == loopback::TextBody())
                    ++good;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), kThreads * kEach);
    EXPECT_EQ(s_server->Requests().size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace

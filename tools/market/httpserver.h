#pragma once

#include "tools/market/httpmessage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for the simulated services. One
// thread polls the listening socket and every connection that waits for
// its next request (or is stalled on purpose); a few workers read a
// request, ask the handler and write the reply. Keep-alive is honoured,
// every reply carries Content-Length.
class THttpServer final {
public:
    using THandler = std::function<THttpResponse(const THttpRequest&)>;

    explicit THttpServer(THandler handler, int workers = 4);
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    // Binds 127.0.0.1:port (0: any free port) and starts serving.
    bool Start(uint16_t port, std::string* error);
    // Closes every connection and joins the threads; a delayed reply is
    // abandoned. Safe to call twice.
    void Stop();
    uint16_t Port() const { return port_; }

private:
    struct TConnection;
    using TConnectionPtr = std::unique_ptr<TConnection>;

    void ReactorLoop();
    void WorkerLoop();
    void Serve(TConnectionPtr connection);
    void Dispatch(TConnectionPtr connection);
    void Park(TConnectionPtr connection, bool stalled);
    void Wake();
    bool WaitOrStop(int ms);

    THandler handler_;
    int workerCount_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    bool running_ = false;

    std::thread reactor_;
    std::vector<std::thread> workers_;

    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::deque<TConnectionPtr> queue_;

    std::mutex inboxMutex_;
    std::vector<std::pair<TConnectionPtr, bool>> inbox_;  // connection, stalled

    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
};

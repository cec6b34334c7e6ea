#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A forwarding proxy cut down to what a long run needs: every connection
// it accepts on 127.0.0.1 is piped byte for byte to one upstream port (the
// simulated market takes the absolute form a proxy client sends). It can
// go away — listener closed, every piped connection cut — and come back on
// the port it had.
class TRelay final {
public:
    explicit TRelay(uint16_t upstream);
    ~TRelay();
    TRelay(const TRelay&) = delete;
    TRelay& operator=(const TRelay&) = delete;

    // Listens on `port` (0: any free one). False when it cannot.
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return port_; }
    // Connections piped since the first start, and the bytes they carried
    // each way.
    int Connections() const { return connections_.load(); }
    int64_t BytesUp() const { return up_.load(); }
    int64_t BytesDown() const { return down_.load(); }

private:
    struct TPipe {
        std::thread Thread;
        std::atomic<bool> Done{false};
    };
    void AcceptLoop();
    void Pump(int client, int upstream, TPipe& pipe);
    void ReapFinished();

    const uint16_t upstream_;
    uint16_t port_ = 0;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};  // written to on Stop: every loop ends
    std::atomic<int> connections_{0};
    std::atomic<int64_t> up_{0}, down_{0};
    std::thread acceptor_;
    std::mutex mutex_;  // guards pipes_
    std::vector<std::unique_ptr<TPipe>> pipes_;
};

#pragma once

#include "platform/terminationsignals.h"

#include <memory>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP through a self-pipe: the handler only writes a
// byte, the event loop reads it and calls the program's handler.
class TPosixTerminationSignals final : public TTerminationSignals {
public:
    TPosixTerminationSignals();
    // Restores the signals' previous dispositions.
    ~TPosixTerminationSignals() override;
    TPosixTerminationSignals(const TPosixTerminationSignals&) = delete;
    TPosixTerminationSignals& operator=(const TPosixTerminationSignals&) = delete;

    void Watch(std::function<void()> handler) override;

private:
    void Drain();

    std::function<void()> handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};

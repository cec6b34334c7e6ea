#pragma once

#include "tests/mainwin/childprocess.h"

#include <memory>
#include <string>

// An X server of its own on a display it picked itself (-displayfd), for
// tests that start the real program. Display() is empty when it did not
// come up within ten seconds.
class TXvfb final {
public:
    explicit TXvfb(const std::string& logPath);
    ~TXvfb();
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    const std::string& Display() const { return display_; }

private:
    std::unique_ptr<TChildProcess> server_;
    std::string display_;
};

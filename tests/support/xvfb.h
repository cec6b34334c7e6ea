#pragma once

#include "tests/support/childprocess.h"

#include <memory>
#include <string>

// An X server of its own on a display it picked itself (-displayfd), for
// tests and benchmarks that start real programs. Display() is empty when
// it did not come up within ten seconds.
class TXvfb final {
public:
    // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH; its output is appended to
    // logPath (dropped when empty). Unless resetWhenIdle, the server keeps
    // its state when its last client leaves, as short-lived tools come and
    // go between the steps of a test.
    explicit TXvfb(const std::string& logPath, const std::string& screen = "1280x1024x24",
                   bool resetWhenIdle = false);
    ~TXvfb();
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    const std::string& Display() const { return display_; }

private:
    std::unique_ptr<TChildProcess> server_;
    std::string display_;
};

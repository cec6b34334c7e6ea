#pragma once

#include "tests/mainwin/childprocess.h"

#include <memory>
#include <string>

// An X server of its own on a display it picked itself, 1280 x 1024.
class TXvfb final {
public:
    explicit TXvfb(const std::string& logPath);
    ~TXvfb();

    // ":n", or empty when the server did not start.
    const std::string& Display() const { return display_; }

private:
    std::unique_ptr<TChildProcess> server_;
    std::string display_;
};

#pragma once

#include <functional>

// Requests from outside to end the program (a logout, a kill, Ctrl+C in a
// terminal), turned into a call on the thread that called Watch, from its
// event loop, so the program can close the normal way.
class TTerminationSignals {
public:
    virtual ~TTerminationSignals() = default;

    virtual void Watch(std::function<void()> handler) = 0;
};

#pragma once

// A lock that names the program within the user's session while one copy
// of it runs, so that a second start can tell.
class TSingleInstance {
public:
    virtual ~TSingleInstance() = default;

    // True when this process now holds the lock (until the object is
    // destroyed); false when another running process holds it. A lock that
    // cannot be made at all does not stop the program: true.
    virtual bool Acquire() = 0;
};

#pragma once

// Hands memory the allocator keeps but no longer uses back to the system.
class TMemoryTrim {
public:
    virtual ~TMemoryTrim() = default;

    virtual void Trim() = 0;
};

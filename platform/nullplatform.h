#pragma once

#include "platform/memorytrim.h"
#include "platform/terminationsignals.h"

// Where a system offers no such feature, these do nothing.

class TNoTerminationSignals final : public TTerminationSignals {
public:
    void Watch(std::function<void()>) override {}
};

class TNoMemoryTrim final : public TMemoryTrim {
public:
    void Trim() override {}
};

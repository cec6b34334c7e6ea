#pragma once

#include "platform/autostart.h"
#include "platform/hotkeys.h"
#include "platform/memorytrim.h"
#include "platform/terminationsignals.h"

#include <map>

// Where a system offers no such feature, these do nothing.

class TNoTerminationSignals final : public TTerminationSignals {
public:
    void Watch(std::function<void()>) override {}
};

class TNoMemoryTrim final : public TMemoryTrim {
public:
    void Trim() override {}
};

class TNoAutoStart final : public TAutoStart {
public:
    void SetAutoRun(bool, const QString&) override {}
};

// No global keys (a Wayland session without an X server): atoms are the
// process's own, and every hot key is refused.
class TNoHotKeys final : public THotKeyService {
public:
    uint32_t FindOrAddAtom(const QString& name) override {
        auto [it, added] = atoms_.try_emplace(name, static_cast<uint32_t>(atoms_.size() + 1));
        return it->second;
    }
    void DeleteAtom(uint32_t) override {}
    bool RegisterHotKey(uint32_t, uint32_t, uint32_t) override { return false; }
    void UnregisterHotKey(uint32_t) override {}
    void SetHandler(std::function<void(uint32_t)>) override {}

private:
    std::map<QString, uint32_t> atoms_;
};

#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// System-wide hot keys. A hot key is known by an identifier the caller
// gets from a named atom; when its key combination is pressed anywhere on
// the desktop, the handler receives that identifier on the GUI thread.
class THotKeyService {
public:
    // Modifier flags of RegisterHotKey.
    static constexpr uint32_t kAlt = 1;
    static constexpr uint32_t kCtrl = 2;
    static constexpr uint32_t kShift = 4;

    virtual ~THotKeyService() = default;

    // The atom named `name`, made when there is none; 0 when none can be had.
    virtual uint32_t FindOrAddAtom(const QString& name) = 0;
    virtual void DeleteAtom(uint32_t atom) = 0;
    // `virtualKey` is a Windows virtual-key code (0x41 'A', 0x70 F1 ...).
    // False when the key cannot be grabbed: taken by another program, no
    // such key, or no global keys on this desktop.
    virtual bool RegisterHotKey(uint32_t id, uint32_t modifiers, uint32_t virtualKey) = 0;
    virtual void UnregisterHotKey(uint32_t id) = 0;
    virtual void SetHandler(std::function<void(uint32_t id)> pressed) = 0;
};

#pragma once

#include <QString>

#include <cstdint>

class THotKeyService;

// A shortcut value as the settings store it: the virtual-key code in the
// low byte, 8192 for Shift, 16384 for Ctrl, 32768 for Alt.
struct TShortcutParts {
    uint32_t VirtualKey = 0;
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
    // THotKeyService's flags: Alt 1, Ctrl 2, Shift 4.
    uint32_t Modifiers() const;
};
TShortcutParts SplitShortcut(int shortcut);

// The window's global hot key, known to the system by the atom named
// `atomName`. Nothing is registered until SetKey; destruction unregisters.
class TmoxHotKey final {
public:
    TmoxHotKey(THotKeyService& service, QString atomName);
    ~TmoxHotKey();
    TmoxHotKey(const TmoxHotKey&) = delete;
    TmoxHotKey& operator=(const TmoxHotKey&) = delete;

    // Registers `shortcut` in place of the key before; 0 registers none.
    // Throws std::runtime_error with the text the user is shown when no
    // atom can be had or the key cannot be registered.
    void SetKey(int shortcut);
    void Unregister();

    int Shortcut() const { return shortcut_; }
    uint32_t Atom() const { return atom_; }
    uint32_t Modifiers() const { return modifiers_; }
    // True while a key is registered and will be reported.
    bool Registered() const { return registered_; }

private:
    THotKeyService& service_;
    QString atomName_;
    int shortcut_ = 0;
    uint32_t atom_ = 0;
    uint32_t modifiers_ = 0;
    bool registered_ = false;
};

#pragma once

#include <Qt>

#include <cstdint>
#include <span>

// The keys a stored hot key can name. The stored form is a Windows
// virtual-key code; the options dialog shows it as the Qt key, and the X11
// layer grabs the key it stands for. Both go through this one table, so
// neither knows a key the other does not.
struct TVirtualKey {
    uint8_t Code;  // Windows virtual-key code
    Qt::Key Key;   // the Qt key it is typed and shown as
    bool Keypad;   // on the numeric keypad (Qt::KeypadModifier)
};

// Letters, digits, F1-F24, the keypad's digits and operators, the
// punctuation keys of the US layout (whose codes Windows names them by),
// and the editing, cursor and lock keys.
std::span<const TVirtualKey> VirtualKeys();

// Null when the code or key is not in the table.
const TVirtualKey* FindVirtualKey(uint32_t code);
const TVirtualKey* FindVirtualKey(Qt::Key key, bool keypad);

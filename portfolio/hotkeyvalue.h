#pragma once

#include <QKeyCombination>

#include <cstdint>

// The stored hot key: a 16-bit shortcut value with the Windows virtual-key
// code in the low byte, plus 8192 for Shift, 16384 for Ctrl, 32768 for Alt.
inline constexpr uint16_t kHotKeyShift = 8192;
inline constexpr uint16_t kHotKeyCtrl = 16384;
inline constexpr uint16_t kHotKeyAlt = 32768;

// 0 when the key has no virtual-key code (or there is no key).
uint16_t HotKeyValue(QKeyCombination key);
// The key of a stored value; Qt::Key_unknown for 0 or an unknown code.
QKeyCombination HotKeyCombination(uint16_t value);

#pragma once

#include <QKeyCombination>

#include <cstdint>

// The stored hot key: a 16-bit shortcut value with the Windows virtual-key
// code in the low byte, plus 8192 for Shift, 16384 for Ctrl, 32768 for Alt.
inline constexpr uint16_t kHotKeyShift = 8192;
inline constexpr uint16_t kHotKeyCtrl = 16384;
inline constexpr uint16_t kHotKeyAlt = 32768;

// 0 when the key is not one of platform/virtualkeys.h, or it is held with
// a modifier the value cannot hold (Meta). Shifted punctuation as Qt
// reports it (':' for Shift+;) is stored as its key with Shift.
uint16_t HotKeyValue(QKeyCombination key);
// The key of a stored value; Qt::Key_unknown for 0, a code not in the
// table, or bits that are neither the key nor a modifier.
QKeyCombination HotKeyCombination(uint16_t value);

#include "portfolio/hotkeyvalue.h"

namespace {

struct TKeyCode {
    Qt::Key Key;
    uint8_t Code;
};

// Keys other than letters, digits and F1-F24, which map by range.
constexpr TKeyCode kKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Return, 0x0D},
    {Qt::Key_Pause, 0x13},     {Qt::Key_Escape, 0x1B},   {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},      {Qt::Key_Left, 0x25},     {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},     {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, 0x2D},    {Qt::Key_Delete, 0x2E},
};

}  // namespace

uint16_t HotKeyValue(QKeyCombination key) {
    const int k = key.key();
    uint16_t code = 0;
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        code = static_cast<uint16_t>(k);  // the same codes
    else if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        code = static_cast<uint16_t>(0x70 + (k - Qt::Key_F1));
    else
        for (const TKeyCode& c : kKeys)
            if (c.Key == k)
                code = c.Code;
    if (code == 0)
        return 0;
    const Qt::KeyboardModifiers m = key.keyboardModifiers();
    if (m & Qt::ShiftModifier)
        code |= kHotKeyShift;
    if (m & Qt::ControlModifier)
        code |= kHotKeyCtrl;
    if (m & Qt::AltModifier)
        code |= kHotKeyAlt;
    return code;
}

QKeyCombination HotKeyCombination(uint16_t value) {
    const int code = value & 0xff;
    Qt::Key key = Qt::Key_unknown;
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
        key = static_cast<Qt::Key>(code);
    else if (code >= 0x70 && code < 0x70 + 24)
        key = static_cast<Qt::Key>(Qt::Key_F1 + (code - 0x70));
    else
        for (const TKeyCode& c : kKeys)
            if (c.Code == code)
                key = c.Key;
    Qt::KeyboardModifiers m;
    if (value & kHotKeyShift)
        m |= Qt::ShiftModifier;
    if (value & kHotKeyCtrl)
        m |= Qt::ControlModifier;
    if (value & kHotKeyAlt)
        m |= Qt::AltModifier;
    return QKeyCombination(m, key);
}

#include "portfolio/hotkeyvalue.h"

#include "platform/virtualkeys.h"

namespace {

// What Shift makes of a key on the US layout, whose keys the punctuation
// codes are named after: Qt reports Shift+; as ':', and the key is ';'.
struct TShifted {
    Qt::Key Key;
    uint8_t Code;
};
constexpr TShifted kShifted[] = {
    {Qt::Key_Colon, 0xBA},      {Qt::Key_Plus, 0xBB},       {Qt::Key_Less, 0xBC},
    {Qt::Key_Underscore, 0xBD}, {Qt::Key_Greater, 0xBE},    {Qt::Key_Question, 0xBF},
    {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BraceLeft, 0xDB},  {Qt::Key_Bar, 0xDC},
    {Qt::Key_BraceRight, 0xDD}, {Qt::Key_QuoteDbl, 0xDE},   {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},          {Qt::Key_NumberSign, '3'},  {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},     {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},    {Qt::Key_ParenLeft, '9'},   {Qt::Key_ParenRight, '0'},
};

}  // namespace

uint16_t HotKeyValue(QKeyCombination key) {
    const Qt::KeyboardModifiers m = key.keyboardModifiers();
    if (m.testFlag(Qt::MetaModifier))
        return 0;  // the stored form has no bit for it
    const bool keypad = m.testFlag(Qt::KeypadModifier);
    uint16_t code = 0;
    bool shift = m.testFlag(Qt::ShiftModifier);
    if (const TVirtualKey* k = FindVirtualKey(key.key(), keypad))
        code = k->Code;
    else if (const TVirtualKey* plain = keypad ? FindVirtualKey(key.key(), false) : nullptr)
        code = plain->Code;  // the keypad's cursor keys with Num Lock off
    else
        for (const TShifted& s : kShifted)
            if (!keypad && s.Key == key.key()) {
                code = s.Code;
                shift = true;
            }
    if (code == 0)
        return 0;
    if (shift)
        code |= kHotKeyShift;
    if (m.testFlag(Qt::ControlModifier))
        code |= kHotKeyCtrl;
    if (m.testFlag(Qt::AltModifier))
        code |= kHotKeyAlt;
    return code;
}

QKeyCombination HotKeyCombination(uint16_t value) {
    const TVirtualKey* k = FindVirtualKey(value & 0xffu);
    // Bits outside the key and the three modifiers name nothing we know.
    if (!k || (value & 0x1f00u) != 0)
        return QKeyCombination(Qt::Key_unknown);
    Qt::KeyboardModifiers m;
    if (k->Keypad)
        m |= Qt::KeypadModifier;
    if (value & kHotKeyShift)
        m |= Qt::ShiftModifier;
    if (value & kHotKeyCtrl)
        m |= Qt::ControlModifier;
    if (value & kHotKeyAlt)
        m |= Qt::AltModifier;
    return QKeyCombination(m, k->Key);
}

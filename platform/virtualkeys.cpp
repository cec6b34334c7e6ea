#include "platform/virtualkeys.h"

#include <vector>

namespace {

std::vector<TVirtualKey> MakeTable() {
    std::vector<TVirtualKey> t;
    for (int i = 0; i < 26; ++i)
        t.push_back({static_cast<uint8_t>('A' + i), static_cast<Qt::Key>(Qt::Key_A + i), false});
    for (int i = 0; i < 10; ++i)
        t.push_back({static_cast<uint8_t>('0' + i), static_cast<Qt::Key>(Qt::Key_0 + i), false});
    for (int i = 0; i < 24; ++i)
        t.push_back({static_cast<uint8_t>(0x70 + i), static_cast<Qt::Key>(Qt::Key_F1 + i), false});
    for (int i = 0; i < 10; ++i)
        t.push_back({static_cast<uint8_t>(0x60 + i), static_cast<Qt::Key>(Qt::Key_0 + i), true});
    const TVirtualKey others[] = {
        {0x6A, Qt::Key_Asterisk, true},      {0x6B, Qt::Key_Plus, true},
        {0x6D, Qt::Key_Minus, true},         {0x6E, Qt::Key_Period, true},
        {0x6F, Qt::Key_Slash, true},         {0x08, Qt::Key_Backspace, false},
        {0x09, Qt::Key_Tab, false},          {0x0D, Qt::Key_Return, false},
        {0x13, Qt::Key_Pause, false},        {0x14, Qt::Key_CapsLock, false},
        {0x1B, Qt::Key_Escape, false},       {0x20, Qt::Key_Space, false},
        {0x21, Qt::Key_PageUp, false},       {0x22, Qt::Key_PageDown, false},
        {0x23, Qt::Key_End, false},          {0x24, Qt::Key_Home, false},
        {0x25, Qt::Key_Left, false},         {0x26, Qt::Key_Up, false},
        {0x27, Qt::Key_Right, false},        {0x28, Qt::Key_Down, false},
        {0x2C, Qt::Key_Print, false},        {0x2D, Qt::Key_Insert, false},
        {0x2E, Qt::Key_Delete, false},       {0x90, Qt::Key_NumLock, false},
        {0x91, Qt::Key_ScrollLock, false},   {0xBA, Qt::Key_Semicolon, false},
        {0xBB, Qt::Key_Equal, false},        {0xBC, Qt::Key_Comma, false},
        {0xBD, Qt::Key_Minus, false},        {0xBE, Qt::Key_Period, false},
        {0xBF, Qt::Key_Slash, false},        {0xC0, Qt::Key_QuoteLeft, false},
        {0xDB, Qt::Key_BracketLeft, false},  {0xDC, Qt::Key_Backslash, false},
        {0xDD, Qt::Key_BracketRight, false}, {0xDE, Qt::Key_Apostrophe, false},
    };
    t.insert(t.end(), std::begin(others), std::end(others));
    return t;
}

const std::vector<TVirtualKey>& Table() {
    static const std::vector<TVirtualKey> table = MakeTable();
    return table;
}

}  // namespace

std::span<const TVirtualKey> VirtualKeys() {
    return Table();
}

const TVirtualKey* FindVirtualKey(uint32_t code) {
    for (const TVirtualKey& k : Table())
        if (k.Code == code)
            return &k;
    return nullptr;
}

const TVirtualKey* FindVirtualKey(Qt::Key key, bool keypad) {
    for (const TVirtualKey& k : Table())
        if (k.Key == key && k.Keypad == keypad)
            return &k;
    return nullptr;
}

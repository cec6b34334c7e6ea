// Windows virtual-key codes of the stored hot key, as X key symbols.

#include "platform/virtualkeys.h"
#include "platform/x11hotkeys.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

TEST(X11HotKeys, VirtualKeysMapToTheirKeySymbols) {
    const struct {
        uint32_t Vk;
        uint32_t Sym;
    } cases[] = {
        {'A', XK_a},      {'Q', XK_q},      {'Z', XK_z},           {'0', XK_0},
        {'9', XK_9},      {0x70, XK_F1},    {0x7B, XK_F12},        {0x87, XK_F24},
        {0x60, XK_KP_0},  {0x69, XK_KP_9},  {0x20, XK_space},      {0x2D, XK_Insert},
        {0x24, XK_Home},  {0x25, XK_Left},  {0x28, XK_Down},       {0x1B, XK_Escape},
        {0xC0, XK_grave}, {0xBD, XK_minus}, {0xDE, XK_apostrophe}, {0x6B, XK_KP_Add},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VirtualKeyToKeySym(c.Vk), c.Sym) << std::hex << c.Vk;
    // Mouse buttons, modifier keys on their own and unknown codes have none.
    for (const uint32_t vk : {0x00u, 0x01u, 0x10u, 0x11u, 0x12u, 0xFFu})
        EXPECT_EQ(VirtualKeyToKeySym(vk), 0u) << std::hex << vk;
}

// The options dialog shows and stores exactly the keys of the shared table;
// the X layer must grab every one of them and no other.
TEST(X11HotKeys, GrabsExactlyTheKeysTheDialogStores) {
    for (uint32_t vk = 0; vk <= 0xFF; ++vk)
        EXPECT_EQ(VirtualKeyToKeySym(vk) != 0, FindVirtualKey(vk) != nullptr) << std::hex << vk;
    EXPECT_EQ(VirtualKeyToKeySym(0xBA), static_cast<uint32_t>(XK_semicolon));
    EXPECT_EQ(VirtualKeyToKeySym(0xBB), static_cast<uint32_t>(XK_equal));
    EXPECT_EQ(VirtualKeyToKeySym(0xDC), static_cast<uint32_t>(XK_backslash));
    EXPECT_EQ(VirtualKeyToKeySym(0x6F), static_cast<uint32_t>(XK_KP_Divide));
    EXPECT_EQ(VirtualKeyToKeySym(0x90), static_cast<uint32_t>(XK_Num_Lock));
}

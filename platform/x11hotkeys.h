#pragma once

#include "platform/hotkeys.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <vector>

// Hot keys as passive key grabs on the X root window, reported to the root
// even while one of our own windows has the focus. Each combination is
// grabbed also with Caps Lock and Num Lock on, so that they do not stop it.
class TX11HotKeys final : public THotKeyService, public QAbstractNativeEventFilter {
public:
    TX11HotKeys(xcb_connection_t* connection, xcb_window_t root);
    ~TX11HotKeys() override;
    TX11HotKeys(const TX11HotKeys&) = delete;
    TX11HotKeys& operator=(const TX11HotKeys&) = delete;

    uint32_t FindOrAddAtom(const QString& name) override;
    // X keeps an atom for the life of the server: nothing to delete.
    void DeleteAtom(uint32_t) override {}
    bool RegisterHotKey(uint32_t id, uint32_t modifiers, uint32_t virtualKey) override;
    void UnregisterHotKey(uint32_t id) override;
    void SetHandler(std::function<void(uint32_t id)> pressed) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct TGrab {
        uint32_t Id;
        xcb_keycode_t Code;
        uint16_t Modifiers;
    };
    void Ungrab(const TGrab& grab);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::vector<TGrab> grabs_;
    std::function<void(uint32_t)> pressed_;
};

// The X key symbol of a Windows virtual-key code; 0 for codes without one.
uint32_t VirtualKeyToKeySym(uint32_t virtualKey);

#include "platform/x11hotkeys.h"

#include <QCoreApplication>

#include <xcb/xcb_keysyms.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include <cstdlib>
#include <utility>

namespace {

// Lock keys that must not stop a hot key: Caps Lock and Num Lock (Mod2 on
// every common keyboard map).
constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                   XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t kRelevantMasks =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

uint16_t XModifiers(uint32_t modifiers) {
    uint16_t mask = 0;
    if (modifiers & THotKeyService::kAlt)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & THotKeyService::kCtrl)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & THotKeyService::kShift)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

}  // namespace

uint32_t VirtualKeyToKeySym(uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= 0x60 && vk <= 0x69)  // numeric keypad digits
        return XK_KP_0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87)  // F1..F24
        return XK_F1 + (vk - 0x70);
    static constexpr struct {
        uint32_t Vk;
        uint32_t Sym;
    } kKeys[] = {
        {0x08, XK_BackSpace},   {0x09, XK_Tab},          {0x0D, XK_Return},
        {0x13, XK_Pause},       {0x14, XK_Caps_Lock},    {0x1B, XK_Escape},
        {0x20, XK_space},       {0x21, XK_Prior},        {0x22, XK_Next},
        {0x23, XK_End},         {0x24, XK_Home},         {0x25, XK_Left},
        {0x26, XK_Up},          {0x27, XK_Right},        {0x28, XK_Down},
        {0x2C, XK_Print},       {0x2D, XK_Insert},       {0x2E, XK_Delete},
        {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},       {0x6D, XK_KP_Subtract},
        {0x6E, XK_KP_Decimal},  {0x6F, XK_KP_Divide},    {0x90, XK_Num_Lock},
        {0x91, XK_Scroll_Lock}, {0xBA, XK_semicolon},    {0xBB, XK_equal},
        {0xBC, XK_comma},       {0xBD, XK_minus},        {0xBE, XK_period},
        {0xBF, XK_slash},       {0xC0, XK_grave},        {0xDB, XK_bracketleft},
        {0xDC, XK_backslash},   {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},
    };
    for (const auto& key : kKeys)
        if (key.Vk == vk)
            return key.Sym;
    return 0;
}

TX11HotKeys::TX11HotKeys(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root), symbols_(xcb_key_symbols_alloc(connection)) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

TX11HotKeys::~TX11HotKeys() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const TGrab& grab : grabs_)
        Ungrab(grab);
    xcb_flush(connection_);
    if (symbols_)
        xcb_key_symbols_free(symbols_);
}

uint32_t TX11HotKeys::FindOrAddAtom(const QString& name) {
    const QByteArray bytes = name.toUtf8();
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(bytes.size()), bytes.constData()),
        nullptr);
    const uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

bool TX11HotKeys::RegisterHotKey(uint32_t id, uint32_t modifiers, uint32_t virtualKey) {
    const uint32_t sym = VirtualKeyToKeySym(virtualKey);
    if (sym == 0 || !symbols_)
        return false;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym);
    const xcb_keycode_t code = codes ? codes[0] : XCB_NO_SYMBOL;
    std::free(codes);
    if (code == XCB_NO_SYMBOL)
        return false;

    const uint16_t mask = XModifiers(modifiers);
    std::vector<TGrab> made;
    bool ok = true;
    for (const uint16_t lock : kLockMasks) {
        const TGrab grab{id, code, static_cast<uint16_t>(mask | lock)};
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 0, root_, grab.Modifiers, code,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            // BadAccess: another client holds this combination.
            std::free(error);
            ok = false;
            break;
        }
        made.push_back(grab);
    }
    if (!ok) {
        for (const TGrab& grab : made)
            Ungrab(grab);
        xcb_flush(connection_);
        return false;
    }
    grabs_.insert(grabs_.end(), made.begin(), made.end());
    return true;
}

void TX11HotKeys::UnregisterHotKey(uint32_t id) {
    for (auto it = grabs_.begin(); it != grabs_.end();) {
        if (it->Id == id) {
            Ungrab(*it);
            it = grabs_.erase(it);
        } else {
            ++it;
        }
    }
    xcb_flush(connection_);
}

void TX11HotKeys::Ungrab(const TGrab& grab) {
    xcb_ungrab_key(connection_, grab.Code, root_, grab.Modifiers);
}

void TX11HotKeys::SetHandler(std::function<void(uint32_t id)> pressed) {
    pressed_ = std::move(pressed);
}

bool TX11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || grabs_.empty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (press->event != root_)
        return false;
    const uint16_t state = press->state & kRelevantMasks;
    for (const TGrab& grab : grabs_) {
        if (grab.Code == press->detail && (grab.Modifiers & kRelevantMasks) == state) {
            if (pressed_)
                pressed_(grab.Id);
            return true;
        }
    }
    return false;
}

#include "platform/x11hotkeys.h"

#include "platform/virtualkeys.h"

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
    // Only the keys of the shared table, so that the options dialog can show
    // every key grabbed here and nothing it stores is refused here.
    const TVirtualKey* k = FindVirtualKey(vk);
    if (!k)
        return 0;
    const int key = k->Key;
    if (k->Keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return XK_KP_0 + static_cast<uint32_t>(key - Qt::Key_0);
        switch (key) {
            case Qt::Key_Asterisk:
                return XK_KP_Multiply;
            case Qt::Key_Plus:
                return XK_KP_Add;
            case Qt::Key_Minus:
                return XK_KP_Subtract;
            case Qt::Key_Period:
                return XK_KP_Decimal;
            case Qt::Key_Slash:
                return XK_KP_Divide;
            default:
                return 0;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + static_cast<uint32_t>(key - Qt::Key_A);
    // Digits, space and punctuation: Qt's key is the Latin-1 key symbol.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return static_cast<uint32_t>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return XK_F1 + static_cast<uint32_t>(key - Qt::Key_F1);
    static constexpr struct {
        Qt::Key Key;
        uint32_t Sym;
    } kKeys[] = {
        {Qt::Key_Backspace, XK_BackSpace},
        {Qt::Key_Tab, XK_Tab},
        {Qt::Key_Return, XK_Return},
        {Qt::Key_Pause, XK_Pause},
        {Qt::Key_CapsLock, XK_Caps_Lock},
        {Qt::Key_Escape, XK_Escape},
        {Qt::Key_PageUp, XK_Prior},
        {Qt::Key_PageDown, XK_Next},
        {Qt::Key_End, XK_End},
        {Qt::Key_Home, XK_Home},
        {Qt::Key_Left, XK_Left},
        {Qt::Key_Up, XK_Up},
        {Qt::Key_Right, XK_Right},
        {Qt::Key_Down, XK_Down},
        {Qt::Key_Print, XK_Print},
        {Qt::Key_Insert, XK_Insert},
        {Qt::Key_Delete, XK_Delete},
        {Qt::Key_NumLock, XK_Num_Lock},
        {Qt::Key_ScrollLock, XK_Scroll_Lock},
    };
    for (const auto& s : kKeys)
        if (s.Key == key)
            return s.Sym;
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

#include "mainwin/moxhotkey.h"

#include "platform/hotkeys.h"

#include <stdexcept>
#include <utility>

uint32_t TShortcutParts::Modifiers() const {
    return (Alt ? THotKeyService::kAlt : 0) | (Ctrl ? THotKeyService::kCtrl : 0) |
           (Shift ? THotKeyService::kShift : 0);
}

TShortcutParts SplitShortcut(int shortcut) {
    TShortcutParts parts;
    parts.VirtualKey = static_cast<uint32_t>(shortcut) & 0xffu;
    parts.Shift = (shortcut & 8192) != 0;
    parts.Ctrl = (shortcut & 16384) != 0;
    parts.Alt = (shortcut & 32768) != 0;
    return parts;
}

TmoxHotKey::TmoxHotKey(THotKeyService& service, QString atomName)
    : service_(service), atomName_(std::move(atomName)) {}

TmoxHotKey::~TmoxHotKey() {
    Unregister();
}

void TmoxHotKey::SetKey(int shortcut) {
    Unregister();
    shortcut_ = shortcut;
    if (shortcut == 0)
        return;
    const TShortcutParts parts = SplitShortcut(shortcut);
    modifiers_ = parts.Modifiers();
    atom_ = service_.FindOrAddAtom(atomName_);
    if (atom_ == 0)
        throw std::runtime_error(
            QString(QStringLiteral("GlobalAddAtom(") + atomName_ + QStringLiteral(")调用失败！"))
                .toStdString());
    registered_ = service_.RegisterHotKey(atom_, modifiers_, parts.VirtualKey);
    if (!registered_)
        throw std::runtime_error(
            QStringLiteral("注册热键失败，系统可能已经使用了此热键！").toStdString());
}

void TmoxHotKey::Unregister() {
    if (atom_ == 0)
        return;
    if (registered_)
        service_.UnregisterHotKey(atom_);
    service_.DeleteAtom(atom_);
    atom_ = 0;
    registered_ = false;
}

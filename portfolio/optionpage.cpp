#include "portfolio/optionpage.h"

#include "store/sqliteinifile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

void TKeyBindings::Flag(QCheckBox* box, const char* section, const char* key, bool def) {
    bindings_.push_back({TBinding::FlagKind,
                         box,
                         QString::fromLatin1(section),
                         QString::fromLatin1(key),
                         def ? QStringLiteral("1") : QStringLiteral("0"),
                         {},
                         std::nullopt,
                         {}});
}

void TKeyBindings::Text(QLineEdit* box, const char* section, const char* key, const QString& def) {
    bindings_.push_back({TBinding::TextKind,
                         box,
                         QString::fromLatin1(section),
                         QString::fromLatin1(key),
                         def,
                         {},
                         std::nullopt,
                         {}});
}

void TKeyBindings::Number(QLineEdit* box, const char* section, const char* key, const QString& def,
                          const TNumberRule& rule, const char* label) {
    bindings_.push_back({TBinding::TextKind,
                         box,
                         QString::fromLatin1(section),
                         QString::fromLatin1(key),
                         def,
                         {},
                         rule,
                         QString::fromUtf8(label)});
}

std::optional<TInputError> TKeyBindings::Validate() const {
    for (const TBinding& b : bindings_) {
        // A box the user cannot change is saved back as it was loaded.
        if (!b.Rule || !b.Box->isEnabled())
            continue;
        const QString reason =
            CheckNumber(static_cast<QLineEdit*>(b.Box)->text(), *b.Rule, b.Label);
        if (!reason.isEmpty())
            return TInputError{b.Box, reason};
    }
    return std::nullopt;
}

void TKeyBindings::Index(QComboBox* box, const char* section, const char* key, int def) {
    bindings_.push_back({TBinding::IndexKind,
                         box,
                         QString::fromLatin1(section),
                         QString::fromLatin1(key),
                         QString::number(def),
                         {},
                         std::nullopt,
                         {}});
}

void TKeyBindings::Load(TSQLiteIniFile& ini) {
    for (TBinding& b : bindings_) {
        switch (b.Type) {
            case TBinding::FlagKind:
                static_cast<QCheckBox*>(b.Box)->setChecked(
                    ini.ReadBool(b.Section, b.Key, b.Default == u"1"));
                break;
            case TBinding::TextKind:
                static_cast<QLineEdit*>(b.Box)->setText(
                    ini.ReadString(b.Section, b.Key, b.Default));
                break;
            case TBinding::IndexKind: {
                auto* box = static_cast<QComboBox*>(b.Box);
                b.Loaded = ini.ReadString(b.Section, b.Key, b.Default);
                bool ok = false;
                const int index = b.Loaded.toInt(&ok);
                box->setCurrentIndex(ok && index >= 0 && index < box->count() ? index : -1);
                break;
            }
        }
    }
}

void TKeyBindings::Save(TSQLiteIniFile& ini) const {
    for (const TBinding& b : bindings_) {
        switch (b.Type) {
            case TBinding::FlagKind:
                ini.WriteBool(b.Section, b.Key, static_cast<QCheckBox*>(b.Box)->isChecked());
                break;
            case TBinding::TextKind: {
                const QString text = static_cast<QLineEdit*>(b.Box)->text();
                // Numbers without the blanks around them, which readers refuse.
                ini.WriteString(b.Section, b.Key, b.Rule ? text.trimmed() : text);
                break;
            }
            case TBinding::IndexKind: {
                const int index = static_cast<QComboBox*>(b.Box)->currentIndex();
                // Never -1: a value the box does not offer stays as stored.
                if (index >= 0)
                    ini.WriteInteger(b.Section, b.Key, index);
                else if (!b.Loaded.isEmpty())
                    ini.WriteString(b.Section, b.Key, b.Loaded);
                break;
            }
        }
    }
}

void ShowNotice(const TOptionsContext& c, const QString& text, QMessageBox::Icon icon,
                const QString& caption) {
    const QString shown = caption.isEmpty() ? QStringLiteral("提示信息") : caption;
    if (c.ShowMessage)
        c.ShowMessage(text, shown, icon);
    else
        ShowMessageBox(text, shown, icon);
}

void ShowInputError(const TOptionsContext& c, const QString& text) {
    ShowNotice(c, text, QMessageBox::Critical, QString::fromUtf8(kInputErrorCaption));
}

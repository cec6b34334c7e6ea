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
                         {}});
}

void TKeyBindings::Text(QLineEdit* box, const char* section, const char* key, const QString& def) {
    bindings_.push_back(
        {TBinding::TextKind, box, QString::fromLatin1(section), QString::fromLatin1(key), def, {}});
}

void TKeyBindings::Index(QComboBox* box, const char* section, const char* key, int def) {
    bindings_.push_back({TBinding::IndexKind,
                         box,
                         QString::fromLatin1(section),
                         QString::fromLatin1(key),
                         QString::number(def),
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
            case TBinding::TextKind:
                ini.WriteString(b.Section, b.Key, static_cast<QLineEdit*>(b.Box)->text());
                break;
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

void ShowNotice(const TOptionsContext& c, const QString& text, QMessageBox::Icon icon) {
    const QString caption = QStringLiteral("提示信息");
    if (c.ShowMessage)
        c.ShowMessage(text, caption, icon);
    else
        ShowMessageBox(text, caption, icon);
}

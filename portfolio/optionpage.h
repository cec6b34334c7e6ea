#pragma once

#include "gui/usermessage.h"
#include "portfolio/smssender.h"
#include "portfolio/stockpage.h"
#include "store/settings.h"

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;
class TSQLiteIniFile;
class TStockCatalogue;

// What the options dialog is opened with, and the ways it reaches the
// user and the main window. Unset functions take their usual form (modal
// message boxes, a file dialog) or do nothing.
struct TOptionsContext {
    QString SettingsPath;
    TSettings InForce;              // the values the main window uses now
    std::vector<TStockRow> Stocks;  // the watched list, separators included
    QStringList ShownIndexCodes;    // indices the main window shows
    const TStockCatalogue* Catalogue = nullptr;
    std::function<void(int alpha)> SetOpacity;  // the main window's, live
    std::function<QIcon(int index)> TrayIcon;   // tray icon choices
    TSmsSender SendSms;
    TMessagePresenter ShowMessage;
    std::function<bool(const QString& text, const QString& caption)> AskYesNo;
    std::function<QString()> ChooseProgram;  // the trading program's path, empty: none
};

// One page of the options dialog: its widget and its keys.
class TOptionPage {
public:
    virtual ~TOptionPage() = default;
    virtual QWidget* Widget() = 0;
    // Table "Option" is the store's current table.
    virtual void Load(TSQLiteIniFile& option) = 0;
    virtual void Save(TSQLiteIniFile& option) = 0;
};

// Plain keys bound to plain controls, loaded and saved alike.
class TKeyBindings {
public:
    void Flag(QCheckBox* box, const char* section, const char* key, bool def);
    void Text(QLineEdit* box, const char* section, const char* key, const QString& def = {});
    // The entry index; a stored value the box does not offer shows no entry
    // and is saved back unchanged.
    void Index(QComboBox* box, const char* section, const char* key, int def);

    void Load(TSQLiteIniFile& ini);
    void Save(TSQLiteIniFile& ini) const;

private:
    struct TBinding {
        enum Kind { FlagKind, TextKind, IndexKind } Type;
        QWidget* Box;
        QString Section;
        QString Key;
        QString Default;
        QString Loaded;  // index boxes: the stored text
    };
    std::vector<TBinding> bindings_;
};

// Message helpers with the dialog's fixed captions.
void ShowNotice(const TOptionsContext& c, const QString& text,
                QMessageBox::Icon icon = QMessageBox::Information);

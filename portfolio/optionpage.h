#pragma once

#include "gui/usermessage.h"
#include "portfolio/holdingcommands.h"
#include "portfolio/inputcheck.h"
#include "portfolio/searchthread.h"
#include "portfolio/smssender.h"
#include "services/push.h"
#include "store/settings.h"

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QObject;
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
    TLookupStarter Lookup;  // the live lookup service; none: the catalogue alone
    std::function<void(int alpha)> SetOpacity;  // the main window's, live
    std::function<QIcon(int index)> TrayIcon;   // tray icon choices
    TSmsSender SendSms;
    // Sends a test push in the background; `done` runs on the GUI thread
    // while `context` lives. Unset: the push page sends by itself.
    std::function<void(const TPushSettings& push, const QString& title, const QString& text,
                       QObject* context, std::function<void(const TPushResult&)> done)>
        TestPush;
    TMessagePresenter ShowMessage;
    std::function<bool(const QString& text, const QString& caption)> AskYesNo;
    std::function<QString()> ChooseProgram;  // the trading program's path, empty: none
};

// Caption of the input-error message box.
inline constexpr const char* kInputErrorCaption = "信息提示";

// A box whose text cannot be stored, and why.
struct TInputError {
    QWidget* Box = nullptr;
    QString Reason;
};

// One page of the options dialog: its widget and its keys.
class TOptionPage {
public:
    virtual ~TOptionPage() = default;
    virtual QWidget* Widget() = 0;
    // Table "Option" is the store's current table.
    virtual void Load(TSQLiteIniFile& option) = 0;
    virtual void Save(TSQLiteIniFile& option) = 0;
    // The first box that cannot be saved as it stands; OK saves nothing then.
    virtual std::optional<TInputError> Validate() { return std::nullopt; }
};

// Plain keys bound to plain controls, loaded and saved alike.
class TKeyBindings {
public:
    void Flag(QCheckBox* box, const char* section, const char* key, bool def);
    void Text(QLineEdit* box, const char* section, const char* key, const QString& def = {});
    // A text that must be a number of `rule`; `label` names the box in the reason.
    void Number(QLineEdit* box, const char* section, const char* key, const QString& def,
                const TNumberRule& rule, const char* label);
    // The entry index; a stored value the box does not offer shows no entry
    // and is saved back unchanged.
    void Index(QComboBox* box, const char* section, const char* key, int def);

    void Load(TSQLiteIniFile& ini);
    void Save(TSQLiteIniFile& ini) const;
    // The first number box whose text breaks its rule.
    std::optional<TInputError> Validate() const;

private:
    struct TBinding {
        enum Kind { FlagKind, TextKind, IndexKind } Type;
        QWidget* Box;
        QString Section;
        QString Key;
        QString Default;
        QString Loaded;  // index boxes: the stored text
        std::optional<TNumberRule> Rule;
        QString Label;
    };
    std::vector<TBinding> bindings_;
};

// Message helpers with the dialog's fixed captions: notices "提示信息",
// unless another caption is given.
void ShowNotice(const TOptionsContext& c, const QString& text,
                QMessageBox::Icon icon = QMessageBox::Information, const QString& caption = {});
// An input error: "信息提示" with the error icon.
void ShowInputError(const TOptionsContext& c, const QString& text);

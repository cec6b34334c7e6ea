#pragma once

#include "portfolio/optionpage.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSlider;

// Page 2, "界面设置": opacity (applied at once), tray icon and hint, what
// the windows show, the font and the grid's columns ("Fields").
class TInterfacePage final : public QWidget, public TOptionPage {
    Q_OBJECT

public:
    explicit TInterfacePage(const TOptionsContext& context, QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    void Load(TSQLiteIniFile& option) override;
    void Save(TSQLiteIniFile& option) override;
    std::optional<TInputError> Validate() override { return keys_.Validate(); }

    bool LayoutChanged() const { return layoutChanged_; }

    // The column check boxes as "Fields" stores them, and back.
    QString FieldsText() const;
    void ShowFields(const QString& fields);

    QSlider* TrackBar = nullptr;
    QCheckBox* cbHintFormAlphaBlend = nullptr;
    QComboBox* cbIcon = nullptr;
    QLineEdit* EditTrayIconHint = nullptr;
    QCheckBox* cbShowTitle = nullptr;
    QCheckBox* cbShowDP = nullptr;
    QCheckBox* cbShowRealTimeChart = nullptr;
    QCheckBox* cbShowEvenbreakArea = nullptr;
    QCheckBox* cbShowBuySaleArea = nullptr;
    QComboBox* cbFont = nullptr;
    QCheckBox* cbTransparent = nullptr;
    QLineEdit* EditDivideHeight = nullptr;
    QCheckBox* cbShowDetail = nullptr;
    QListWidget* lvFields = nullptr;

private:
    const TOptionsContext& context_;
    TKeyBindings keys_;
    bool layoutChanged_ = false;
};

// The tray icon choices, in the order of "IconIndex".
extern const char* const kTrayIconNames[13];
// The grid's columns, in the order of "Fields".
extern const char* const kFieldNames[20];

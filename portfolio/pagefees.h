#pragma once

#include "portfolio/optionpage.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// Page 4, "手续费设置": the fee rates of the gain arithmetic, stored as typed.
class TFeesPage final : public QWidget, public TOptionPage {
    Q_OBJECT

public:
    explicit TFeesPage(QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    void Load(TSQLiteIniFile& option) override;
    void Save(TSQLiteIniFile& option) override { keys_.Save(option); }
    std::optional<TInputError> Validate() override { return keys_.Validate(); }

    QCheckBox* cbDanXiang = nullptr;
    QLineEdit* EditYHS = nullptr;
    QLineEdit* EditYJ = nullptr;
    QLineEdit* EditZSYJ = nullptr;
    QLineEdit* EditGHF = nullptr;
    QComboBox* cbGHFMode = nullptr;  // "GHFMode": 0 per thousand shares, 1 per mille of the amount
    QLabel* LabelGHFUnit = nullptr;
    QLabel* LabelToday = nullptr;  // the rates in force today
    QLineEdit* EditZSGHF = nullptr;
    QLineEdit* EditOther = nullptr;

private:
    void ShowTransferUnit();

    TKeyBindings keys_;
};

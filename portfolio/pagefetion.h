#pragma once

#include "portfolio/optionpage.h"

#include <QWidget>

class QLineEdit;

// Page 6, "飞信功能": the phone and password of the SMS alerts, and a test.
class TFetionPage final : public QWidget, public TOptionPage {
    Q_OBJECT

public:
    explicit TFetionPage(const TOptionsContext& context, QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    void Load(TSQLiteIniFile& option) override;
    void Save(TSQLiteIniFile& option) override;
    // A phone number is empty or 11 digits.
    std::optional<TInputError> Validate() override;

    void sbTestSMSClick();

    QLineEdit* EditPhoneNum = nullptr;
    QLineEdit* EditPhonePassword = nullptr;

private:
    const TOptionsContext& context_;
};

inline constexpr const char* kSmsTestMessage = "这是“Tickwell”发送的飞信功能测试短信，无需回复。";

#pragma once

#include "portfolio/optionpage.h"
#include "services/push.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "推送": a desktop notification with every alert, and the push service
// that carries alerts to the phone, with a test.
class TPushPage final : public QWidget, public TOptionPage {
    Q_OBJECT

public:
    explicit TPushPage(const TOptionsContext& context, QWidget* parent = nullptr);
    ~TPushPage() override;

    QWidget* Widget() override { return this; }
    void Load(TSQLiteIniFile& option) override;
    void Save(TSQLiteIniFile& option) override;

    // The settings as the boxes show them now.
    TPushSettings Shown() const;
    // Sends the test message with the boxes' values; the service's answer
    // is shown when it comes.
    void btnTestClick();

    QCheckBox* cbDesktop = nullptr;
    QComboBox* cbService = nullptr;
    QLineEdit* EditServer = nullptr;
    QLineEdit* EditKey = nullptr;
    QLineEdit* EditSecret = nullptr;
    QPushButton* btnTest = nullptr;

signals:
    // The test's answer has been shown.
    void TestAnswered(bool ok, const QString& answer);

private:
    void ServiceChanged(int index);
    void Answered(const TPushResult& result);

    const TOptionsContext& context_;
    TKeyBindings keys_;
    std::unique_ptr<TPushThread> test_;  // without a tester in the context
};

inline constexpr const char* kPushTestTitle = "Tickwell";
inline constexpr const char* kPushTestMessage = "这是“Tickwell”发送的推送测试消息，无需回复。";

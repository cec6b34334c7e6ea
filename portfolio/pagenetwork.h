#pragma once

#include "portfolio/optionpage.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Page 3, "网络设置": the proxy and its test, and which quote service the
// refreshes ask.
class TNetworkPage final : public QWidget, public TOptionPage {
    Q_OBJECT

public:
    explicit TNetworkPage(const TOptionsContext& context, QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    void Load(TSQLiteIniFile& option) override;
    void Save(TSQLiteIniFile& option) override;
    // A named proxy needs a host name or address and a port.
    std::optional<TInputError> Validate() override;

    void cbbProxyChange();
    // Fetches a quote through the proxy as typed (not as saved).
    void btnTestProxyClick();

    QComboBox* cbbProxy = nullptr;
    QLineEdit* EditProxyIP = nullptr;
    QLineEdit* EditProxyPort = nullptr;
    QLineEdit* EditProxyUser = nullptr;
    QLineEdit* EditProxyPass = nullptr;
    QLineEdit* EditDoman = nullptr;
    QPushButton* btnTestProxy = nullptr;
    // "QuoteSource" of section "Other": automatic, the first only, the
    // second only.
    QComboBox* cbbQuoteSource = nullptr;

private:
    const TOptionsContext& context_;
    TKeyBindings keys_;
    QList<QLabel*> labels_;  // server, port, user, password, domain
};

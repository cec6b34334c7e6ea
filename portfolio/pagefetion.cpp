#include "portfolio/pagefetion.h"

#include "store/sqliteinifile.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kFeition = QStringLiteral("Feition");
}

TFetionPage::TFetionPage(const TOptionsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    EditPhoneNum = new QLineEdit(this);
    EditPhoneNum->setObjectName(QStringLiteral("EditPhoneNum"));
    EditPhonePassword = new QLineEdit(this);
    EditPhonePassword->setObjectName(QStringLiteral("EditPhonePassword"));
    EditPhonePassword->setEchoMode(QLineEdit::Password);
    auto* test = new QPushButton(QStringLiteral("测试飞信功能"), this);
    connect(test, &QPushButton::clicked, this, &TFetionPage::sbTestSMSClick);

    // The service's own pages for enabling it and for a lost password.
    auto* notes = new QLabel(
        QStringLiteral(
            "注意：<br>"
            "1、手机必须先开通飞信服务才能使用本功能，"
            "<a style='color:blue' href='https://feixin.10086.cn/'>开通飞信服务；</a><br>"
            "2、短信网关并非飞信的官方接口，不保证短信一定能送达；<br>"
            "3、短信网关由第三方提供和维护；<br>"
            "4、如果忘记了飞信密码，可以到飞信网站"
            "<a style='color:blue' href='https://feixin.10086.cn/account/'>找回密码。</a>"),
        this);
    notes->setStyleSheet(QStringLiteral("color: red;"));
    notes->setWordWrap(true);
    notes->setOpenExternalLinks(true);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("手机号："), EditPhoneNum);
    form->addRow(QStringLiteral("飞信密码："), EditPhonePassword);
    form->addRow(test);
    form->addRow(notes);
}

void TFetionPage::Load(TSQLiteIniFile& option) {
    EditPhoneNum->setText(option.ReadString(kFeition, QStringLiteral("PhoneNum"), {}));
    EditPhonePassword->setText(
        UnscramblePassword(option.ReadString(kFeition, QStringLiteral("Password"), {})));
}

void TFetionPage::Save(TSQLiteIniFile& option) {
    option.WriteString(kFeition, QStringLiteral("PhoneNum"), EditPhoneNum->text().trimmed());
    const QString password = EditPhonePassword->text();
    option.WriteString(kFeition, QStringLiteral("Password"),
                       password.isEmpty() ? QString() : ScramblePassword(password));
}

std::optional<TInputError> TFetionPage::Validate() {
    const QString phone = EditPhoneNum->text().trimmed();
    bool digits = phone.size() == 11;
    for (const QChar c : phone)
        digits = digits && c >= u'0' && c <= u'9';
    if (phone.isEmpty() || digits)
        return std::nullopt;
    return TInputError{EditPhoneNum,
                       QStringLiteral("“手机号”应为11位数字，或者不填，请重新输入！")};
}

void TFetionPage::sbTestSMSClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (context_.SendSms)
        context_.SendSms(EditPhoneNum->text(), EditPhonePassword->text(), EditPhoneNum->text(),
                         QString::fromUtf8(kSmsTestMessage));
    QApplication::restoreOverrideCursor();
    // The gateway's reply tells nothing reliable, so the message is the same
    // either way.
    ShowNotice(context_,
               QStringLiteral("发送成功，如果没有收到短信，说明您的飞信功能不能正常使用。"));
}

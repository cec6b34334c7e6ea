#include "portfolio/pagepush.h"

#include "store/sqliteinifile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace {
const char* const kPush = "Push";
}

TPushPage::TPushPage(const TOptionsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    cbDesktop = new QCheckBox(QStringLiteral("每次提醒都显示桌面通知"), this);
    cbDesktop->setObjectName(QStringLiteral("cbDesktop"));
    cbService = new QComboBox(this);
    cbService->setObjectName(QStringLiteral("cbService"));
    for (int i = 0; i < kPushServiceCount; ++i)
        cbService->addItem(PushServiceName(i));
    auto line = [this](const char* name, bool hidden) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        if (hidden)
            box->setEchoMode(QLineEdit::Password);
        return box;
    };
    EditServer = line("EditServer", false);
    EditKey = line("EditKey", true);
    EditSecret = line("EditSecret", true);
    btnTest = new QPushButton(QStringLiteral("测试"), this);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnTest->setAutoDefault(false);

    auto* notes = new QLabel(
        QStringLiteral("“服务地址”不填时使用该服务的公共地址；机器人也可以填写完整的 webhook "
                       "地址。“密钥”是 ntfy 的主题、Bark 的设备码、Server酱的 SendKey、"
                       "PushPlus 的 token 或机器人的 key；“签名密钥”只有开启了加签的钉钉、"
                       "飞书机器人需要。"),
        this);
    notes->setWordWrap(true);

    auto* form = new QFormLayout(this);
    form->addRow(cbDesktop);
    form->addRow(QStringLiteral("推送服务："), cbService);
    form->addRow(QStringLiteral("服务地址："), EditServer);
    form->addRow(QStringLiteral("密钥："), EditKey);
    form->addRow(QStringLiteral("签名密钥："), EditSecret);
    form->addRow(btnTest);
    form->addRow(notes);

    const TPushSettings d;
    keys_.Flag(cbDesktop, kPush, "Desktop", d.Desktop);
    keys_.Index(cbService, kPush, "Service", d.Service);
    keys_.Text(EditServer, kPush, "Server");

    connect(cbService, &QComboBox::currentIndexChanged, this, &TPushPage::ServiceChanged);
    connect(btnTest, &QPushButton::clicked, this, &TPushPage::btnTestClick);
    ServiceChanged(cbService->currentIndex());
}

TPushPage::~TPushPage() = default;

void TPushPage::ServiceChanged(int index) {
    EditServer->setPlaceholderText(PushPublicServer(index));
    const bool chosen = index > 0;
    EditServer->setEnabled(chosen);
    EditKey->setEnabled(chosen);
    // Only the bots sign their requests.
    EditSecret->setEnabled(index == 6 || index == 7);
    btnTest->setEnabled(chosen);
}

void TPushPage::Load(TSQLiteIniFile& option) {
    keys_.Load(option);
    const QString section = QString::fromLatin1(kPush);
    EditKey->setText(ReadScrambledKey(option, section, QStringLiteral("Key")));
    EditSecret->setText(ReadScrambledKey(option, section, QStringLiteral("Secret")));
}

void TPushPage::Save(TSQLiteIniFile& option) {
    keys_.Save(option);
    const QString section = QString::fromLatin1(kPush);
    for (const auto& [key, box] : {std::pair{"Key", EditKey}, std::pair{"Secret", EditSecret}}) {
        const QString value = box->text().trimmed();
        option.WriteString(section, QString::fromLatin1(key),
                           value.isEmpty() ? QString() : ScramblePassword(value));
    }
}

TPushSettings TPushPage::Shown() const {
    TPushSettings s;
    s.Desktop = cbDesktop->isChecked();
    s.Service = std::max(0, cbService->currentIndex());
    s.Server = EditServer->text().trimmed();
    s.Key = EditKey->text().trimmed();
    s.Secret = EditSecret->text().trimmed();
    return s;
}

void TPushPage::btnTestClick() {
    btnTest->setEnabled(false);  // one test at a time
    const TPushSettings push = Shown();
    const QString title = QString::fromUtf8(kPushTestTitle);
    const QString text = QString::fromUtf8(kPushTestMessage);
    if (context_.TestPush) {
        context_.TestPush(push, title, text, this,
                          [this](const TPushResult& result) { Answered(result); });
        return;
    }
    // No hub behind the dialog: the page sends with the proxy in force.
    TServiceSetup setup;
    setup.ProxyAccess = context_.InForce.Net.ProxyAccess;
    setup.Proxy = context_.InForce.Net.Proxy;
    QPointer<TPushPage> guard(this);
    test_.reset();
    test_ =
        std::make_unique<TPushThread>(setup, push, title, text, [guard](const TPushResult& result) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, result] {
                    if (guard)
                        guard->Answered(result);
                },
                Qt::QueuedConnection);
        });
}

void TPushPage::Answered(const TPushResult& result) {
    btnTest->setEnabled(cbService->currentIndex() > 0);
    if (result.Ok)
        ShowNotice(context_, QStringLiteral("推送成功，服务的回复：\n") + result.Answer);
    else
        ShowNotice(context_, QStringLiteral("推送失败，服务的回复：\n") + result.Answer,
                   QMessageBox::Critical);
    emit TestAnswered(result.Ok, result.Answer);
}

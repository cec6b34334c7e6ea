#include "portfolio/pagenetwork.h"

#include "quote/defines.h"
#include "quote/quoteservices.h"
#include "store/sqliteinifile.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const char* const kNet = "Net";

}  // namespace

TNetworkPage::TNetworkPage(const TOptionsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    cbbProxy = new QComboBox(this);
    cbbProxy->setObjectName(QStringLiteral("cbbProxy"));
    cbbProxy->addItems({QStringLiteral("不使用代理服务器"), QStringLiteral("使用系统代理设置"),
                        QStringLiteral("HTTP代理"), QStringLiteral("SOCKS 4")});
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    EditProxyIP = edit("EditProxyIP");
    EditProxyPort = edit("EditProxyPort");
    EditProxyUser = edit("EditProxyUser");
    EditProxyPass = edit("EditProxyPass");
    EditProxyPass->setEchoMode(QLineEdit::Password);
    EditDoman = edit("EditDoman");
    btnTestProxy = new QPushButton(QStringLiteral("测试(&T)"), this);
    btnTestProxy->setObjectName(QStringLiteral("btnTestProxy"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(cbbProxy, 0, 0, 1, 2);
    const char* captions[] = {"服务器：", "端口：", "用户名：", "密码：", "域："};
    QLineEdit* boxes[] = {EditProxyIP, EditProxyPort, EditProxyUser, EditProxyPass, EditDoman};
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QString::fromUtf8(captions[i]), this);
        labels_.append(label);
        grid->addWidget(label, i + 1, 0);
        grid->addWidget(boxes[i], i + 1, 1);
    }
    grid->addWidget(btnTestProxy, 6, 1, Qt::AlignRight);
    cbbQuoteSource = new QComboBox(this);
    cbbQuoteSource->setObjectName(QStringLiteral("cbbQuoteSource"));
    cbbQuoteSource->addItems({QStringLiteral("自动选择（新浪优先，失败时改用腾讯）"),
                              QStringLiteral("只用新浪"), QStringLiteral("只用腾讯")});
    grid->addWidget(new QLabel(QStringLiteral("行情来源："), this), 7, 0);
    grid->addWidget(cbbQuoteSource, 7, 1);
    grid->setRowStretch(8, 1);

    keys_.Index(cbbProxy, kNet, "ProxyIndex", TNetSettings().ProxyIndex);
    keys_.Text(EditProxyIP, kNet, "ProxyIP");
    keys_.Number(EditProxyPort, kNet, "ProxyPort", {}, TNumberRule{1, 65535, 0, false}, "端口");
    keys_.Text(EditProxyUser, kNet, "ProxyUser");
    keys_.Text(EditDoman, kNet, "ProxyDomain");
    keys_.Index(cbbQuoteSource, "Other", "QuoteSource", 0);
    connect(cbbProxy, &QComboBox::currentIndexChanged, this, &TNetworkPage::cbbProxyChange);
    connect(btnTestProxy, &QPushButton::clicked, this, &TNetworkPage::btnTestProxyClick);
}

void TNetworkPage::Load(TSQLiteIniFile& option) {
    keys_.Load(option);
    EditProxyPass->setText(UnscramblePassword(
        option.ReadString(QString::fromLatin1(kNet), QStringLiteral("ProxyPass"), {})));
    cbbProxyChange();
}

std::optional<TInputError> TNetworkPage::Validate() {
    if (EditProxyIP->isEnabled()) {
        const QString host = EditProxyIP->text().trimmed();
        bool ok = !host.isEmpty();
        for (const QChar c : host)
            ok = ok && (c.isLetterOrNumber() || c == u'.' || c == u'-') && c.unicode() < 128;
        if (!ok)
            return TInputError{
                EditProxyIP, QStringLiteral("“服务器”应为代理服务器的地址或名称（如 192.168.0.1），"
                                            "请重新输入！")};
    }
    return keys_.Validate();
}

void TNetworkPage::Save(TSQLiteIniFile& option) {
    keys_.Save(option);
    option.WriteString(QString::fromLatin1(kNet), QStringLiteral("ProxyIP"),
                       EditProxyIP->text().trimmed());
    const QString pass = EditProxyPass->text();
    option.WriteString(QString::fromLatin1(kNet), QStringLiteral("ProxyPass"),
                       pass.isEmpty() ? QString() : ScramblePassword(pass));
}

void TNetworkPage::cbbProxyChange() {
    const int choice = cbbProxy->currentIndex();
    const bool named = choice == 2 || choice == 3;
    for (QLineEdit* box : {EditProxyIP, EditProxyPort, EditProxyUser, EditProxyPass, EditDoman})
        box->setEnabled(named);
    btnTestProxy->setEnabled(choice >= 1 && choice <= 3);
    const QString colour =
        named ? QStringLiteral("color: black;") : QStringLiteral("color: silver;");
    for (QLabel* label : labels_)
        label->setStyleSheet(colour);
    // user, password and domain rows: HTTP proxies only
    const bool http = choice == 2;
    for (int i = 2; i < 5; ++i) {
        QLineEdit* box = i == 2 ? EditProxyUser : (i == 3 ? EditProxyPass : EditDoman);
        const bool shown = i == 4 ? http : (http || !named);
        labels_[i]->setVisible(shown);
        box->setVisible(shown);
        if (choice == 3)
            box->clear();
    }
}

void TNetworkPage::btnTestProxyClick() {
    const int choice = cbbProxy->currentIndex();
    if (choice < 0 || choice >= kProxyChoiceCount)
        return;
    btnTestProxy->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TmoxProxy proxy;
    proxy.Kind = kProxyChoices[choice].Kind;
    proxy.IP = EditProxyIP->text();
    proxy.Port = EditProxyPort->text();
    proxy.User = EditProxyUser->text();
    proxy.Pass = EditProxyPass->text();
    proxy.Domain = EditDoman->text();
    std::string reply;
    QString error;
    const std::string list = QuoteListUrl(context_.InForce.Hosts.Quote);
    if (list.empty()) {
        error = QStringLiteral("没有行情服务器。");
    } else {
        THttpOptions options;
        options.Referer = QString::fromLatin1(kFinanceReferer);
        options.UserAgent = context_.InForce.Other.UserAgent;
        HttpGetText(QString::fromStdString(list + "sz000001"), reply, kProxyChoices[choice].Access,
                    error, proxy, options);
    }
    QApplication::restoreOverrideCursor();
    btnTestProxy->setEnabled(true);
    if (!error.isEmpty())
        ShowNotice(context_, QStringLiteral("代理服务器连接失败，失败信息：") + error,
                   QMessageBox::Critical);
    else if (reply.rfind(kReplyPrefix, 0) == 0)
        ShowNotice(context_, QStringLiteral("代理服务器连接成功。"));
    else
        ShowNotice(context_, QStringLiteral("代理服务器连接失败。"), QMessageBox::Critical);
}

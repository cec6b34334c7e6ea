#include "portfolio/formabout.h"

#include "quote/defines.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString AboutProductLine() {
    return QStringLiteral("Tickwell ") + QString::fromLatin1(kVersionText) + u' ' +
           QString::fromLatin1(kBuildText);
}

TFormAbout::TFormAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("关于Tickwell"));
    auto* layout = new QVBoxLayout(this);
    auto* product = new QLabel(AboutProductLine(), this);
    product->setObjectName(QStringLiteral("lbProduct"));
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    layout->addWidget(product);
    auto* disclaimer = new QLabel(QStringLiteral("免责声明：\n"
                                                 "本软件行情数据取自互联网，如果网络环境不佳可\n"
                                                 "能会导致数据延迟，本软件对此不负任何责任。"),
                                  this);
    disclaimer->setObjectName(QStringLiteral("lbDisclaimer"));
    layout->addWidget(disclaimer);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
}

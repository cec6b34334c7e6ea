#include "portfolio/pagefees.h"

#include "portfolio/feeparams.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

TFeesPage::TFeesPage(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    auto row = [this, grid](int r, const char* name, const char* caption, const char* unit) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        grid->addWidget(new QLabel(QString::fromUtf8(caption), this), r, 0);
        grid->addWidget(e, r, 1);
        grid->addWidget(new QLabel(QString::fromUtf8(unit), this), r, 2);
        return e;
    };
    cbDanXiang = new QCheckBox(QStringLiteral("单向收费"), this);
    grid->addWidget(cbDanXiang, 0, 0, 1, 3);
    EditYHS = row(1, "EditYHS", "印花税：", "‰");
    EditYJ = row(2, "EditYJ", "劵商佣金：", "‰");
    EditZSYJ = row(3, "EditZSYJ", "最低值：", "元");
    EditGHF = row(4, "EditGHF", "过户费：", "元/千股");
    EditZSGHF = row(5, "EditZSGHF", "最低值：", "元");
    EditOther = row(6, "EditOther", "其它费用：", "元");
    auto* note = new QLabel(QStringLiteral("注意：各项费率都设为0时，收益计算将不考虑手续费；\n"
                                           "各券商的佣金标准不尽相同，请按您的实际费率填写。"),
                            this);
    note->setStyleSheet(QStringLiteral("color: red;"));
    grid->addWidget(note, 7, 0, 1, 3);
    grid->setRowStretch(8, 1);

    const char* const s = kFeeSection;
    keys_.Flag(cbDanXiang, s, "DanXiang", true);
    // Rates in per mille and amounts in yuan, as a broker's table has them.
    const TNumberRule rate{0, 100, 3, false};
    const TNumberRule amount{0, 10000, 2, false};
    keys_.Number(EditYHS, s, "YHS", QStringLiteral("1"), rate, "印花税");
    keys_.Number(EditYJ, s, "YJ", QStringLiteral("1"), rate, "劵商佣金");
    keys_.Number(EditZSYJ, s, "YJMini", QStringLiteral("5"), amount, "佣金最低值");
    keys_.Number(EditGHF, s, "GHF", QStringLiteral("1"), rate, "过户费");
    keys_.Number(EditZSGHF, s, "GHFMini", QStringLiteral("1"), amount, "过户费最低值");
    keys_.Number(EditOther, s, "Other", QStringLiteral("0"), amount, "其它费用");
}

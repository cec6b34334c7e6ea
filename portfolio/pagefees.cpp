#include "portfolio/pagefees.h"

#include "portfolio/feeparams.h"
#include "quote/clock.h"

#include <QCheckBox>
#include <QComboBox>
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
    cbGHFMode = new QComboBox(this);
    cbGHFMode->setObjectName(QStringLiteral("cbGHFMode"));
    cbGHFMode->addItem(QStringLiteral("按股数（仅沪市）"));
    cbGHFMode->addItem(QStringLiteral("按成交金额（沪深）"));
    grid->addWidget(new QLabel(QStringLiteral("过户费收取："), this), 4, 0);
    grid->addWidget(cbGHFMode, 4, 1, 1, 2);
    EditGHF = row(5, "EditGHF", "过户费：", "元/千股");
    LabelGHFUnit = qobject_cast<QLabel*>(grid->itemAtPosition(5, 2)->widget());
    EditZSGHF = row(6, "EditZSGHF", "最低值：", "元");
    EditOther = row(7, "EditOther", "其它费用：", "元");
    LabelToday = new QLabel(QString::fromStdString(FeesInForceHint(Clock::Today())), this);
    LabelToday->setObjectName(QStringLiteral("LabelToday"));
    LabelToday->setWordWrap(true);
    grid->addWidget(LabelToday, 8, 0, 1, 3);
    auto* note = new QLabel(QStringLiteral("注意：各项费率都设为0时，收益计算将不考虑手续费；\n"
                                           "各券商的佣金标准不尽相同，请按您的实际费率填写。"),
                            this);
    note->setStyleSheet(QStringLiteral("color: red;"));
    grid->addWidget(note, 9, 0, 1, 3);
    grid->setRowStretch(10, 1);
    connect(cbGHFMode, &QComboBox::currentIndexChanged, this, [this] { ShowTransferUnit(); });

    const char* const s = kFeeSection;
    // Rates in per mille and amounts in yuan, as a broker's table has them.
    // The defaults are what a store without the keys has always charged.
    const TFeeParams def;
    const auto text = [](float value) { return QString::number(value, 'g', 6); };
    const TNumberRule rate{0, 100, 3, false};
    const TNumberRule amount{0, 10000, 2, false};
    keys_.Flag(cbDanXiang, s, "DanXiang", def.OneWay);
    keys_.Number(EditYHS, s, "YHS", text(def.StampPerMille), rate, "印花税");
    keys_.Number(EditYJ, s, "YJ", text(def.CommissionPerMille), rate, "劵商佣金");
    keys_.Number(EditZSYJ, s, "YJMini", text(def.CommissionMin), amount, "佣金最低值");
    keys_.Index(cbGHFMode, s, "GHFMode", def.TransferByAmount ? 1 : 0);
    keys_.Number(EditGHF, s, "GHF", text(def.TransferPerThousand), rate, "过户费");
    keys_.Number(EditZSGHF, s, "GHFMini", text(def.TransferMin), amount, "过户费最低值");
    keys_.Number(EditOther, s, "Other", text(def.OtherFee), amount, "其它费用");
}

void TFeesPage::Load(TSQLiteIniFile& option) {
    keys_.Load(option);
    ShowTransferUnit();
}

void TFeesPage::ShowTransferUnit() {
    LabelGHFUnit->setText(cbGHFMode->currentIndex() == 1 ? QStringLiteral("‰")
                                                         : QStringLiteral("元/千股"));
}

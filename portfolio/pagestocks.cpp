#include "portfolio/pagestocks.h"

#include "portfolio/candidatelist.h"
#include "portfolio/stockcatalogue.h"
#include "quote/defines.h"
#include "store/orderkeys.h"
#include "store/sqliteinifile.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const TStockCatalogue& NoCatalogue() {
    static const TStockCatalogue empty;
    return empty;
}

QPushButton* Button(const char* text, const char* hint, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setToolTip(QString::fromUtf8(hint));
    return b;
}

}  // namespace

TStocksPage::TStocksPage(const TOptionsContext& context, QWidget* parent)
    : QWidget(parent), context_(context), logic_(context.SettingsPath, context.InForce.ServiceFee) {
    lvStocks = new QTreeWidget(this);
    lvStocks->setObjectName(QStringLiteral("lvStocks"));
    lvStocks->setHeaderLabels({QStringLiteral("股票代码"), QStringLiteral("股票名称")});
    lvStocks->setColumnWidth(0, 65);
    lvStocks->setColumnWidth(1, 70);
    lvStocks->setRootIsDecorated(false);
    lvStocks->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvStocks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvStocks->setFixedWidth(160);
    connect(lvStocks, &QTreeWidget::itemClicked, this, [this] { lvStocksClick(); });

    auto* up =
        Button("上移", "将选中的股票往上移动一行，\n主界面上的排列顺序也会做相应的调整。", this);
    auto* down =
        Button("下移", "将选中的股票往下移动一行，\n主界面上的排列顺序也会做相应的调整。", this);
    auto* divide = Button("分隔股票", "在当前股票之后插入一个分隔栏。", this);
    connect(up, &QPushButton::clicked, this, &TStocksPage::sbUpClick);
    connect(down, &QPushButton::clicked, this, &TStocksPage::sbDownClick);
    connect(divide, &QPushButton::clicked, this, &TStocksPage::sbDivideClick);

    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    EditCode = edit("EditCode");
    EditName = edit("EditName");
    EditBuy = edit("EditBuy");
    EditCount = edit("EditCount");
    EditCostPrice = edit("EditCostPrice");
    EditEarnPrice = edit("EditEarnPrice");
    EditAlert = edit("EditAlert");
    EditAlert2 = edit("EditAlert2");
    EditAlertUpPct = edit("EditAlertUpPct");
    EditAlertDownPct = edit("EditAlertDownPct");
    EditRemark = edit("EditRemark");
    cbActived = new QCheckBox(QStringLiteral("显示在主界面"), this);
    cbActived->setChecked(true);
    // Prices and counts take digits, the point and backspace only.
    for (QLineEdit* e : {EditBuy, EditCount, EditCostPrice})
        e->installEventFilter(this);

    auto* group = new QGroupBox(QStringLiteral("股票详细资料"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("股票代码："), EditCode);
    form->addRow(QStringLiteral("股票简称："), EditName);
    form->addRow(QStringLiteral("成交价："), EditBuy);
    form->addRow(QStringLiteral("股数："), EditCount);
    form->addRow(QStringLiteral("成本价格："), EditCostPrice);
    form->addRow(QStringLiteral("盈利价格："), EditEarnPrice);
    form->addRow(QStringLiteral("警戒价位1："), EditAlert);
    form->addRow(QStringLiteral("警戒价位2："), EditAlert2);
    form->addRow(QStringLiteral("涨幅警戒(%)："), EditAlertUpPct);
    form->addRow(QStringLiteral("跌幅警戒(%)："), EditAlertDownPct);
    form->addRow(QStringLiteral("备注："), EditRemark);
    form->addRow(cbActived);
    auto* commands = new QGridLayout;
    auto* buy = Button("买入", kBuyHint, this);
    auto* sale = Button("卖出", kSaleHint, this);
    auto* change = Button("修改", kEditHint, this);
    auto* remove = Button("删除", kDeleteHint, this);
    auto* add = Button("新建", kNewHint, this);
    commands->addWidget(buy, 0, 0);
    commands->addWidget(sale, 0, 1);
    commands->addWidget(change, 0, 2);
    commands->addWidget(remove, 1, 0);
    commands->addWidget(add, 1, 1);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(form);
    groupLayout->addLayout(commands);
    connect(buy, &QPushButton::clicked, this, [this] { Run(&THoldingCommands::sbBuyClick); });
    connect(sale, &QPushButton::clicked, this, [this] { Run(&THoldingCommands::sbSaleClick); });
    connect(change, &QPushButton::clicked, this, [this] { Run(&THoldingCommands::sbEditClick); });
    connect(remove, &QPushButton::clicked, this, [this] { Run(&THoldingCommands::sbDeleteClick); });
    connect(add, &QPushButton::clicked, this, [this] { Run(&THoldingCommands::sbNewClick); });

    auto* left = new QVBoxLayout;
    left->addWidget(lvStocks);
    auto* moves = new QHBoxLayout;
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addWidget(divide);
    left->addLayout(moves);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(left);
    layout->addWidget(group, 1);

    Candidates = new TCandidateList(
        EditCode, context.Catalogue ? *context.Catalogue : NoCatalogue(), this, context.Lookup);
    connect(Candidates, &TCandidateList::Taken, this, [this](const QString&, const QString& name) {
        EditName->setText(name);
        EditBuy->setFocus();
    });

    logic_.SetRows(context.Stocks);
    ShowRows();
}

TStocksPage::~TStocksPage() = default;

bool TStocksPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.size() == 1 && text[0].isPrint() && !text[0].isDigit() && text[0] != u'.')
            return true;
    }
    if (event->type() == QEvent::FocusOut) {
        if (watched == EditBuy || watched == EditCount)
            Apply(logic_.EditBuyExit(Boxes()));
        else if (watched == EditCostPrice)
            Apply(logic_.EditCostPriceExit(Boxes()));
    }
    return QWidget::eventFilter(watched, event);
}

TStockBoxes TStocksPage::Boxes() const {
    TStockBoxes b;
    b.Code = EditCode->text();
    b.Name = EditName->text();
    b.Buy = EditBuy->text();
    b.Count = EditCount->text();
    b.CostPrice = EditCostPrice->text();
    b.EarnPrice = EditEarnPrice->text();
    b.Alert = EditAlert->text();
    b.Alert2 = EditAlert2->text();
    b.AlertUpPct = EditAlertUpPct->text();
    b.AlertDownPct = EditAlertDownPct->text();
    b.Remark = EditRemark->text();
    b.Actived = cbActived->isChecked();
    return b;
}

void TStocksPage::Apply(const THoldingResult& r) {
    const TStockBoxes& b = r.Boxes;
    // The placeholder is the box's own grey text, not a value.
    Candidates->SetTextQuietly(b.Code == QString::fromUtf8(kCodePlaceholder) ? QString() : b.Code);
    EditName->setText(b.Name);
    EditBuy->setText(b.Buy);
    EditCount->setText(b.Count);
    EditCostPrice->setText(b.CostPrice);
    EditEarnPrice->setText(b.EarnPrice);
    EditAlert->setText(b.Alert);
    EditAlert2->setText(b.Alert2);
    EditAlertUpPct->setText(b.AlertUpPct);
    EditAlertDownPct->setText(b.AlertDownPct);
    EditRemark->setText(b.Remark);
    cbActived->setChecked(b.Actived);
    if (!r.Message.Text.isEmpty()) {
        const QMessageBox::Icon icon =
            r.Message.Icon == TMessageIcon::Error
                ? QMessageBox::Critical
                : (r.Message.Icon == TMessageIcon::Question ? QMessageBox::Question
                                                            : QMessageBox::Information);
        if (context_.ShowMessage)
            context_.ShowMessage(r.Message.Text, r.Message.Caption, icon);
        else
            ShowMessageBox(r.Message.Text, r.Message.Caption, icon);
    }
    const std::pair<TStockBox, QLineEdit*> focus[] = {
        {TStockBox::Code, EditCode},
        {TStockBox::Buy, EditBuy},
        {TStockBox::Count, EditCount},
        {TStockBox::CostPrice, EditCostPrice},
        {TStockBox::EarnPrice, EditEarnPrice},
        {TStockBox::Alert, EditAlert},
        {TStockBox::Alert2, EditAlert2},
        {TStockBox::AlertUpPct, EditAlertUpPct},
        {TStockBox::AlertDownPct, EditAlertDownPct},
    };
    for (const auto& [box, edit] : focus) {
        if (box == r.Focus) {
            edit->setFocus();
            edit->selectAll();
        }
    }
}

void TStocksPage::Run(THoldingResult (THoldingCommands::*command)(const TStockBoxes&)) {
    try {
        // The focus leaves the boxes for the button first: their exit
        // handlers have run by now.
        Apply((logic_.*command)(Boxes()));
    } catch (const std::runtime_error& e) {
        const QString text = QString::fromUtf8(e.what());
        if (context_.ShowMessage)
            context_.ShowMessage(text, QStringLiteral("信息提示"), QMessageBox::Critical);
        else
            ShowMessageBox(text, QStringLiteral("信息提示"), QMessageBox::Critical);
    }
    ShowRows();
}

void TStocksPage::ShowRows() {
    lvStocks->clear();
    for (const TStockRow& row : logic_.Rows())
        new QTreeWidgetItem(lvStocks, {row.Code, row.Name});
    if (logic_.Selected() >= 0)
        lvStocks->setCurrentItem(lvStocks->topLevelItem(logic_.Selected()));
}

void TStocksPage::MoveSelected(int to) {
    std::vector<TStockRow> rows = logic_.Rows();
    const int from =
        lvStocks->currentItem() ? lvStocks->indexOfTopLevelItem(lvStocks->currentItem()) : -1;
    if (from < 0 || to < 0 || to >= static_cast<int>(rows.size()))
        return;
    const TStockRow row = rows[static_cast<size_t>(from)];
    rows.erase(rows.begin() + from);
    rows.insert(rows.begin() + to, row);
    logic_.SetRows(std::move(rows));
    logic_.Select(to);
    moved_ = true;
    ShowRows();
}

void TStocksPage::sbUpClick() {
    const int at =
        lvStocks->currentItem() ? lvStocks->indexOfTopLevelItem(lvStocks->currentItem()) : -1;
    if (at > 0)
        MoveSelected(at - 1);
}

void TStocksPage::sbDownClick() {
    const int at =
        lvStocks->currentItem() ? lvStocks->indexOfTopLevelItem(lvStocks->currentItem()) : -1;
    if (at >= 0 && at + 1 < lvStocks->topLevelItemCount())
        MoveSelected(at + 1);
}

std::optional<TInputError> TStocksPage::Validate() {
    // A longer list would not come back in its order.
    if (logic_.Rows().size() > static_cast<size_t>(kMaxWatchedRows))
        return TInputError{lvStocks, WatchedListFullMessage()};
    return std::nullopt;
}

void TStocksPage::sbDivideClick() {
    const int at =
        lvStocks->currentItem() ? lvStocks->indexOfTopLevelItem(lvStocks->currentItem()) : -1;
    if (at < 0)
        return;
    if (logic_.Rows().size() >= static_cast<size_t>(kMaxWatchedRows)) {
        ShowInputError(context_, WatchedListFullMessage());
        return;
    }
    std::vector<TStockRow> rows = logic_.Rows();
    const QString separator = QString::fromLatin1(kSeparatorCode);
    rows.insert(rows.begin() + at + 1, TStockRow{separator, separator});
    logic_.SetRows(std::move(rows));
    logic_.Select(at);
    moved_ = true;
    ShowRows();
}

void TStocksPage::SelectCode(const QString& code) {
    for (int i = 0; i < lvStocks->topLevelItemCount(); ++i) {
        if (lvStocks->topLevelItem(i)->text(0) == code) {
            lvStocks->setCurrentItem(lvStocks->topLevelItem(i));
            lvStocksClick();
            return;
        }
    }
}

void TStocksPage::FocusAlert() {
    EditAlert->setFocus(Qt::OtherFocusReason);
    EditAlert->selectAll();
}

void TStocksPage::lvStocksClick() {
    QTreeWidgetItem* item = lvStocks->currentItem();
    const int row = item ? lvStocks->indexOfTopLevelItem(item) : -1;
    logic_.Select(row);
    if (!item || item->text(0) == QString::fromLatin1(kSeparatorCode)) {
        Candidates->SetTextQuietly(QString());
        EditName->clear();
        EditBuy->clear();
        EditCount->clear();
        return;
    }
    const QString code = item->text(0);
    Candidates->SetTextQuietly(code);
    TSQLiteIniFile ini(context_.SettingsPath);
    ini.SetOptionName(QString::fromLatin1(kStocksTable));
    auto read = [&](const char* key, const char* def) {
        return ini.ReadString(code, QString::fromLatin1(key), QString::fromLatin1(def));
    };
    EditName->setText(read("Name", ""));
    EditBuy->setText(read("Buy", "0"));
    EditCount->setText(read("Count", "0"));
    EditCostPrice->setText(read("CostPrice", ""));
    EditEarnPrice->setText(read("BreakevenPrice", ""));
    EditAlert->setText(read("Alert", "0"));
    EditAlert2->setText(read("Alert2", "0"));
    EditAlertUpPct->setText(read("AlertUpPct", "0"));
    EditAlertDownPct->setText(read("AlertDownPct", "0"));
    EditRemark->setText(read("Remark", ""));
    cbActived->setChecked(ini.ReadBool(code, QStringLiteral("Actived"), true));
}

void TStocksPage::SaveOrder(TSQLiteIniFile& stocks) {
    const QString section = QStringLiteral("Stocks");
    stocks.EraseSection(section);
    int position = 0;
    for (const TStockRow& row : logic_.Rows())
        stocks.WriteString(section, OrderKey(row.Code, position++), QString());
}

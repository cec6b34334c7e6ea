#include "mainwin/formalertlist.h"

#include "mainwin/alertdesk.h"
#include "mainwin/alertlogic.h"
#include "portfolio/inputcheck.h"
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "store/settings.h"
#include "store/sqliteinifile.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace {

struct TLevelColumn {
    int Column;
    TAlertLevel Level;
    const char* Key;  // in the security's section of table "Stocks"
    const TNumberRule* Rule;
    const char* Label;
};

// The stocks page's boxes and labels, so a refusal reads the same.
const TLevelColumn kLevelColumns[] = {
    {TFormAlertList::kAlert1, TAlertLevel::Price1, "Alert", &kPriceRule, "警戒价位1"},
    {TFormAlertList::kAlert2, TAlertLevel::Price2, "Alert2", &kPriceRule, "警戒价位2"},
    {TFormAlertList::kUpPct, TAlertLevel::UpPct, "AlertUpPct", &kPercentRule, "涨幅警戒(%)"},
    {TFormAlertList::kDownPct, TAlertLevel::DownPct, "AlertDownPct", &kPercentRule, "跌幅警戒(%)"},
};

const TLevelColumn* LevelColumn(int column) {
    for (const TLevelColumn& c : kLevelColumns)
        if (c.Column == column)
            return &c;
    return nullptr;
}

// The level as the record holds it: thousandths of a yuan, hundredths of
// a percent.
int64_t& LevelOf(TMainInfo& record, TAlertLevel level) {
    switch (level) {
        case TAlertLevel::Price1:
            return record.Alert1Milli;
        case TAlertLevel::Price2:
            return record.Alert2Milli;
        case TAlertLevel::UpPct:
            return record.AlertUpPct;
        case TAlertLevel::DownPct:
            break;
    }
    return record.AlertDownPct;
}

QString LevelText(TMainInfo& record, TAlertLevel level) {
    const int64_t value = LevelOf(record, level);
    if (value == 0)
        return QStringLiteral("0");
    const bool percent = level == TAlertLevel::UpPct || level == TAlertLevel::DownPct;
    return AlertPriceText(percent ? value * 10 : value);
}

QTableWidgetItem* ReadOnly(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

TFormAlertList::TFormAlertList(QString settingsPath, TRecordLists& lists, TAlertDesk& desk,
                               TMessagePresenter showMessage, const QString& selectCode,
                               QWidget* parent)
    : QDialog(parent),
      settingsPath_(std::move(settingsPath)),
      lists_(lists),
      desk_(desk),
      showMessage_(std::move(showMessage)) {
    setWindowTitle(QStringLiteral("警戒列表"));
    levels_ = new QTableWidget(0, kColumns, this);
    levels_->setObjectName(QStringLiteral("Levels"));
    levels_->setHorizontalHeaderLabels({QStringLiteral("代码"), QStringLiteral("名称"),
                                        QStringLiteral("现价"), QStringLiteral("警戒价位1"),
                                        QStringLiteral("警戒价位2"), QStringLiteral("涨幅警戒(%)"),
                                        QStringLiteral("跌幅警戒(%)"), QStringLiteral("今日触发")});
    levels_->verticalHeader()->hide();
    history_ = new QTableWidget(0, 4, this);
    history_->setObjectName(QStringLiteral("History"));
    history_->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("股票"),
                                         QStringLiteral("内容"), QStringLiteral("方式")});
    history_->verticalHeader()->hide();
    history_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_->horizontalHeader()->setStretchLastSection(true);

    auto* clear = new QPushButton(QStringLiteral("清除已触发的警戒"), this);
    clear->setObjectName(QStringLiteral("btnClearFired"));
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    connect(clear, &QPushButton::clicked, this, &TFormAlertList::ClearFired);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(levels_, 2);
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(QStringLiteral("今日警戒记录："), this));
    layout->addWidget(history_, 1);
    resize(720, 480);

    connect(levels_, &QTableWidget::itemChanged, this, &TFormAlertList::CellEdited);
    Fill(selectCode);
    FillHistory();
}

int TFormAlertList::RowOf(const QString& code) const {
    for (size_t i = 0; i < codes_.size(); ++i)
        if (codes_[i] == code)
            return static_cast<int>(i);
    return -1;
}

TMainInfo* TFormAlertList::Record(int row) const {
    if (row < 0 || row >= static_cast<int>(codes_.size()))
        return nullptr;
    const int pos = lists_.FindStockByCode(codes_[static_cast<size_t>(row)].toStdString());
    return pos < 0 ? nullptr : lists_.Stock(pos);
}

void TFormAlertList::Fill(const QString& selectCode) {
    filling_ = true;
    levels_->setRowCount(0);
    codes_.clear();
    for (const auto& owned : lists_.StockRecords()) {
        TMainInfo& record = *owned;
        const QString code = QString::fromStdString(record.Code);
        if (record.Code == kSeparatorCode || RowOf(code) >= 0)
            continue;
        const bool any = record.Alert1Milli != 0 || record.Alert2Milli != 0 ||
                         record.AlertUpPct != 0 || record.AlertDownPct != 0;
        if (!any && code != selectCode)
            continue;
        const int row = levels_->rowCount();
        levels_->insertRow(row);
        codes_.push_back(code);
        const TQuoteData q = record.Quote();
        levels_->setItem(row, kCode, ReadOnly(code));
        levels_->setItem(row, kName, ReadOnly(QString::fromStdString(q.Name)));
        levels_->setItem(row, kPrice,
                         ReadOnly(QString::fromUtf8(q.Price.View().data(), q.Price.View().size())));
        QStringList fired;
        for (const TLevelColumn& c : kLevelColumns) {
            levels_->setItem(row, c.Column, new QTableWidgetItem(LevelText(record, c.Level)));
            const QDateTime when = desk_.LastFired(code, c.Level);
            if (when.isValid())
                fired.append(QString::fromUtf8(c.Label) + u' ' +
                             when.toString(QStringLiteral("HH:mm:ss")));
        }
        levels_->setItem(row, kFiredAt, ReadOnly(fired.join(QStringLiteral("，"))));
    }
    levels_->resizeColumnsToContents();
    filling_ = false;
    const int selected = RowOf(selectCode);
    if (selected >= 0) {
        levels_->setCurrentCell(selected, kAlert1);
        levels_->setFocus();
    }
}

void TFormAlertList::FillHistory() {
    history_->setRowCount(0);
    // Today's only: a program that runs past midnight keeps yesterday's too.
    const QDate today = Clock::Today();
    for (const TAlertEvent& e : desk_.History()) {
        if (e.When.date() != today)
            continue;
        const int row = history_->rowCount();
        history_->insertRow(row);
        const QString texts[] = {e.When.toString(QStringLiteral("HH:mm:ss")), e.Code, e.Text,
                                 e.Delivery};
        for (int column = 0; column < 4; ++column)
            history_->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    history_->resizeColumnsToContents();
}

void TFormAlertList::Store(TMainInfo& record, int column, const QString& text) {
    const TLevelColumn* c = LevelColumn(column);
    TSQLiteIniFile ini(settingsPath_);
    ini.SetOptionName(QString::fromLatin1(kStocksTable));
    ini.WriteString(QString::fromStdString(record.Code), QString::fromLatin1(c->Key), text);
    const int64_t milli = PriceToMilli(text.toStdString());
    const bool percent = c->Level == TAlertLevel::UpPct || c->Level == TAlertLevel::DownPct;
    LevelOf(record, c->Level) = percent ? milli / 10 : milli;
}

void TFormAlertList::Tell(const QString& text, const QString& caption) {
    if (showMessage_)
        showMessage_(text, caption, QMessageBox::Critical);
    else
        ShowMessageBox(text, caption, QMessageBox::Critical);
}

void TFormAlertList::CellEdited(QTableWidgetItem* item) {
    if (filling_)
        return;
    const TLevelColumn* c = LevelColumn(item->column());
    TMainInfo* record = Record(item->row());
    if (c == nullptr || record == nullptr)
        return;
    const QString text = item->text().trimmed();
    const QString reason = CheckNumber(text, *c->Rule, QString::fromUtf8(c->Label));
    if (!reason.isEmpty()) {
        // Refused in place: the level stays what it was, the cell says so.
        filling_ = true;
        item->setText(LevelText(*record, c->Level));
        filling_ = false;
        levels_->setCurrentItem(item);
        Tell(reason, QStringLiteral("信息提示"));
        return;
    }
    try {
        Store(*record, item->column(), text.isEmpty() ? QStringLiteral("0") : text);
    } catch (const std::exception& e) {
        Tell(QString::fromUtf8(e.what()), QStringLiteral("异常信息"));
    }
}

void TFormAlertList::ClearFired() {
    try {
        for (int row = 0; row < static_cast<int>(codes_.size()); ++row) {
            TMainInfo* record = Record(row);
            if (record == nullptr)
                continue;
            const QString code = codes_[static_cast<size_t>(row)];
            for (const TLevelColumn& c : kLevelColumns) {
                if (!desk_.LastFired(code, c.Level).isValid())
                    continue;
                Store(*record, c.Column, QStringLiteral("0"));
                desk_.ForgetFired(code, c.Level);
            }
        }
    } catch (const std::exception& e) {
        Tell(QString::fromUtf8(e.what()), QStringLiteral("异常信息"));
    }
    Fill(QString());
}

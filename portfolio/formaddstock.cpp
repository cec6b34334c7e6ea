#include "portfolio/formaddstock.h"

#include "portfolio/inputcheck.h"
#include "portfolio/livelookup.h"
#include "portfolio/stockcatalogue.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <stdexcept>

TFormAddStock::TFormAddStock(const TStockCatalogue& catalogue, AddStockFn addStock, QWidget* parent,
                             TLookupStarter lookup)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      addStock_(std::move(addStock)),
      lookup_(new TLiveLookup(catalogue, std::move(lookup), this)) {
    setWindowTitle(QStringLiteral("快速添加股票"));
    setFixedSize(294, 149);

    auto* header = new QLabel(QStringLiteral("输入代码后按回车键添加股票。"), this);
    header->setAutoFillBackground(true);
    header->setStyleSheet(QStringLiteral("background: white; padding-left: 44px;"));
    header->setFixedHeight(50);

    editCode_ = new QLineEdit(this);
    editCode_->setObjectName(QStringLiteral("EditCode"));
    editName_ = new QLineEdit(this);
    editName_->setObjectName(QStringLiteral("EditName"));
    editName_->setReadOnly(true);
    editName_->setFocusPolicy(Qt::NoFocus);
    editName_->setStyleSheet(QStringLiteral("background: rgb(255, 251, 240);"));  // cream
    pmStocks_ = new QMenu(this);
    pmStocks_->setObjectName(QStringLiteral("pmStocks"));

    auto* form = new QFormLayout;
    form->setContentsMargins(24, 8, 24, 8);
    form->addRow(QStringLiteral("股票代码："), editCode_);
    form->addRow(QStringLiteral("股票名称："), editName_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addLayout(form);

    chooser_ = [](QMenu& menu, const QPoint& at) {
        const QAction* chosen = menu.exec(at);
        return chosen ? static_cast<int>(menu.actions().indexOf(const_cast<QAction*>(chosen))) : -1;
    };
    editCode_->installEventFilter(this);
    connect(editCode_, &QLineEdit::textChanged, this, [this](const QString& text) {
        enterPending_ = false;
        lookup_->Type(text);
    });
    connect(lookup_, &TLiveLookup::Updated, this, [this] {
        if (enterPending_ && !lookup_->Pending())
            AddTyped();
    });
}

bool TFormAddStock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editCode_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            AddTyped();
            return true;  // the dialog stays open
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormAddStock::TakeCandidate(const QString& display) {
    const TCandidate c = SplitCandidate(display);
    editCode_->setText(c.Code);
    editName_->setText(c.Name);
}

void TFormAddStock::AddTyped() {
    const QString typed = editCode_->text();
    if (lookup_->Text() != typed)
        lookup_->Type(typed);
    enterPending_ = lookup_->Pending();
    if (enterPending_) {
        lookup_->AskNow();
        return;
    }
    pmStocks_->clear();
    editName_->clear();
    const QStringList found = lookup_->Candidates();
    for (const QString& shown : found)
        pmStocks_->addAction(shown);
    if (found.isEmpty() && lookup_->Unreachable() && !IsSecurityCode(typed.trimmed())) {
        pmStocks_->addAction(QString::fromUtf8(TLiveLookup::kUnreachable))->setEnabled(false);
        chooser_(*pmStocks_, editCode_->mapToGlobal(QPoint(0, editCode_->height())));
        return;
    }
    if (found.size() > 1) {
        const int chosen =
            chooser_(*pmStocks_, editCode_->mapToGlobal(QPoint(0, editCode_->height())));
        // Dismissed (Esc, a click elsewhere): the typed text is a search, not a code.
        if (chosen < 0 || chosen >= found.size())
            return;
        TakeCandidate(found[chosen]);
    } else if (found.size() == 1) {
        TakeCandidate(found.front());
    }
    const QString code = editCode_->text().trimmed();
    if (code.isEmpty() || !addStock_)
        return;
    const auto refuse = [this](const QString& text) {
        const QString caption = QStringLiteral("信息提示");
        if (show_)
            show_(text, caption, QMessageBox::Critical);
        else
            ShowMessageBox(text, caption, QMessageBox::Critical);
    };
    if (const QString reason = CheckSecurityCode(code); !reason.isEmpty()) {
        refuse(reason);
        return;
    }
    try {
        addStock_(code, editName_->text());
    } catch (const std::length_error& e) {
        refuse(QString::fromUtf8(e.what()));
    }
}

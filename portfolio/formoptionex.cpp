#include "portfolio/formoptionex.h"

#include "portfolio/formabout.h"
#include "portfolio/pagecolors.h"
#include "portfolio/pagefees.h"
#include "portfolio/pagefetion.h"
#include "portfolio/pageindices.h"
#include "portfolio/pageinterface.h"
#include "portfolio/pagenetwork.h"
#include "portfolio/pageother.h"
#include "portfolio/pagepush.h"
#include "portfolio/pagestocks.h"
#include "store/sqliteinifile.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

TFormOptionEx::TFormOptionEx(TOptionsContext context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      context_(std::move(context)) {
    setWindowTitle(QStringLiteral("系统管理"));
    setFixedSize(604, 457);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);

    stocks_ = new TStocksPage(context_);
    indices_ = new TIndicesPage(context_);
    interface_ = new TInterfacePage(context_);
    network_ = new TNetworkPage(context_);
    fees_ = new TFeesPage;
    colors_ = new TColorsPage(context_);
    fetion_ = new TFetionPage(context_);
    other_ = new TOtherPage(
        context_,
        [this] {
            ShowPage(fetion_);
            fetion_->EditPhoneNum->setFocus();
        },
        [this] { return fetion_->EditPhoneNum->text(); });
    push_ = new TPushPage(context_);
    other_->SetPushHooks(
        [this] {
            ShowPage(push_);
            push_->cbService->setFocus();
        },
        [this] { return push_->Shown().Service > 0; });
    pages_ = {stocks_, indices_, interface_, network_, fees_, colors_, fetion_, other_, push_};

    pcOption_ = new QStackedWidget(this);
    for (TOptionPage* page : pages_)
        pcOption_->addWidget(page->Widget());

    tvOption_ = new QTreeWidget(this);
    tvOption_->setObjectName(QStringLiteral("tvOption"));
    tvOption_->setHeaderHidden(true);
    tvOption_->setFixedWidth(153);
    const struct {
        const char* Group;
        std::vector<std::pair<const char*, TOptionPage*>> Leaves;
    } groups[] = {
        {"股票管理", {{"个股管理", stocks_}, {"大盘指数管理", indices_}}},
        {"系统设置",
         {{"界面设置", interface_},
          {"网络设置", network_},
          {"手续费设置", fees_},
          {"颜色设置", colors_},
          {"飞信功能", fetion_},
          {"推送", push_},
          {"其它设置", other_}}},
    };
    for (const auto& g : groups) {
        auto* group = new QTreeWidgetItem(tvOption_, {QString::fromUtf8(g.Group)});
        for (const auto& [text, page] : g.Leaves) {
            const int index = PageIndex(page);
            auto* leaf = new QTreeWidgetItem(group, {QString::fromUtf8(text)});
            leaf->setData(0, Qt::UserRole, index);
            leaves_[static_cast<size_t>(index)] = leaf;
        }
        group->setExpanded(true);
    }
    connect(tvOption_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { tvOptionChange(item); });

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setStyleSheet(QStringLiteral("background: white;"));
    header->setFixedHeight(49);
    lbCaption_ = new QLabel(header);
    lbCaption_->setObjectName(QStringLiteral("lbCaption"));
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(16);
    lbCaption_->setFont(bold);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->addStretch();
    headerLayout->addWidget(lbCaption_);
    headerLayout->addSpacing(50 - headerLayout->contentsMargins().right());

    auto* about = new QPushButton(QStringLiteral("关于"), this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter belongs to the code and price boxes, not to OK.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    about->setAutoDefault(false);
    connect(about, &QPushButton::clicked, this, [this] {
        TFormAbout box(this);
        box.exec();
    });
    connect(ok, &QPushButton::clicked, this, &TFormOptionEx::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* middle = new QHBoxLayout;
    middle->addWidget(tvOption_);
    middle->addWidget(pcOption_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(about);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(header);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    middle->setContentsMargins(8, 0, 8, 0);
    buttons->setContentsMargins(8, 0, 8, 0);

    ShowPage(stocks_);
}

TFormOptionEx::~TFormOptionEx() = default;

void TFormOptionEx::tvOptionChange(QTreeWidgetItem* item) {
    if (!item)
        return;
    if (!item->parent()) {
        // A group shows its first leaf.
        if (item->childCount() > 0)
            tvOption_->setCurrentItem(item->child(0));
        return;
    }
    pcOption_->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
    lbCaption_->setText(item->text(0));
}

int TFormOptionEx::PageIndex(const TOptionPage* page) const {
    const auto at = std::find(pages_.begin(), pages_.end(), page);
    return at == pages_.end() ? -1 : static_cast<int>(at - pages_.begin());
}

void TFormOptionEx::ShowPage(const TOptionPage* page) {
    const int index = PageIndex(page);
    if (index >= 0)
        tvOption_->setCurrentItem(leaves_[static_cast<size_t>(index)]);
}

int TFormOptionEx::CurrentPage() const {
    return pcOption_->currentIndex();
}

QString TFormOptionEx::Caption() const {
    return lbCaption_->text();
}

void TFormOptionEx::SelectCode(const QString& code, bool alertBox) {
    stocks_->SelectCode(code);
    focusAlert_ = alertBox;
}

void TFormOptionEx::showEvent(QShowEvent* event) {
    LoadSettings();
    QDialog::showEvent(event);
    if (focusAlert_) {
        // Once: the dialog may be shown again after a message box.
        focusAlert_ = false;
        ShowPage(stocks_);
        stocks_->FocusAlert();
    }
}

void TFormOptionEx::LoadSettings() {
    if (loaded_)
        return;
    loaded_ = true;
    TSQLiteIniFile ini(context_.SettingsPath);
    ini.SetOptionName(QString::fromLatin1(kOptionTable));
    for (TOptionPage* page : pages_)
        page->Load(ini);
}

void TFormOptionEx::btnOKClick() {
    LoadSettings();  // an unshown dialog saves what it would have shown
    // Nothing is saved while a box holds what its key cannot: the user is
    // taken to that box with the reason.
    for (TOptionPage* page : pages_) {
        if (const std::optional<TInputError> error = page->Validate()) {
            ShowPage(page);
            error->Box->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(error->Box))
                edit->selectAll();
            ShowInputError(context_, error->Reason);
            return;
        }
    }
    {
        TSQLiteIniFile ini(context_.SettingsPath);
        ini.SetOptionName(QString::fromLatin1(kOptionTable));
        TStoreTransaction transaction(ini);
        for (TOptionPage* page : pages_)
            page->Save(ini);
        ini.SetOptionName(QString::fromLatin1(kStocksTable));
        stocks_->SaveOrder(ini);
        transaction.Commit();
        indices_->SaveLists(ini);
    }
    accept();
}

bool TFormOptionEx::StocksChanged() const {
    return stocks_->StocksChanged() || indices_->StocksChanged();
}

bool TFormOptionEx::LayoutChanged() const {
    return interface_->LayoutChanged();
}

QStringList TFormOptionEx::AddedCodes() const {
    return stocks_->AddedCodes();
}

QStringList TFormOptionEx::AddedIndexCodes() const {
    return indices_->AddedIndexCodes();
}

#include "portfolio/pageindices.h"

#include "quote/defines.h"
#include "store/sqliteinifile.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kFixSection = QStringLiteral("ZSFix");
const QString kScrollSection = QStringLiteral("ZSScroll");

QString LeafText(const QString& code, const QString& name) {
    return code + u'[' + name + u']';
}

// Every key of a section as a leaf "code[name]"; a key that is not a code
// (the catalogue is downloaded) is left out. `market` goes before a
// catalogue code that lacks it ("000300" of section "sh"): the quote
// service knows an index only by its full code.
void AddLeaves(TSQLiteIniFile& ini, const QString& section, QTreeWidgetItem* group,
               const QString& market = QString()) {
    QStringList keys;
    ini.ReadSection(section, keys);
    for (const QString& key : keys) {
        if (!IsValidCode(key.toStdString()) || key == QLatin1String(kSeparatorCode))
            continue;
        const QString code = key.startsWith(market) ? key : market + key;
        new QTreeWidgetItem(group, {LeafText(code, ini.ReadString(section, key, QString()))});
    }
}

QTreeWidget* Tree(const char* name, QWidget* parent) {
    auto* t = new QTreeWidget(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHeaderHidden(true);
    return t;
}

}  // namespace

TIndicesPage::TIndicesPage(const TOptionsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    tvDP = Tree("tvDP", this);
    tvDPSelect = Tree("tvDPSelect", this);
    TSQLiteIniFile ini(context.SettingsPath);
    ini.SetOptionName(QStringLiteral("zs"));
    for (const auto& [section, title] :
         {std::pair{"sh", "沪市指数"}, std::pair{"sz", "深市指数"}, std::pair{"hk", "港股指数"}}) {
        auto* group = new QTreeWidgetItem(tvDP, {QString::fromUtf8(title)});
        AddLeaves(ini, QString::fromLatin1(section), group, QString::fromLatin1(section));
    }
    ini.SetOptionName(QStringLiteral("Stocks"));
    fixed_ = new QTreeWidgetItem(tvDPSelect, {QStringLiteral("固定显示")});
    scroll_ = new QTreeWidgetItem(tvDPSelect, {QStringLiteral("滚动显示")});
    AddLeaves(ini, kFixSection, fixed_);
    AddLeaves(ini, kScrollSection, scroll_);
    tvDPSelect->expandAll();

    auto* add = new QPushButton(QStringLiteral("添加大盘指数"), this);
    auto* remove = new QPushButton(QStringLiteral("删除大盘指数"), this);
    connect(add, &QPushButton::clicked, this, &TIndicesPage::sbAddDPClick);
    connect(remove, &QPushButton::clicked, this, &TIndicesPage::sbDeleteDPClick);
    connect(tvDP, &QTreeWidget::itemDoubleClicked, this, [this] { sbAddDPClick(); });
    connect(tvDPSelect, &QTreeWidget::itemDoubleClicked, this, [this] { sbDeleteDPClick(); });

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvDP);
    layout->addLayout(buttons);
    layout->addWidget(tvDPSelect);
}

void TIndicesPage::sbAddDPClick() {
    const QTreeWidgetItem* leaf = tvDP->currentItem();
    if (!leaf || !leaf->parent()) {
        ShowNotice(context_, QStringLiteral("请选择一支大盘指数！"));
        return;
    }
    QTreeWidgetItem* target = fixed_;
    if (const QTreeWidgetItem* chosen = tvDPSelect->currentItem())
        target = const_cast<QTreeWidgetItem*>(chosen->parent() ? chosen->parent() : chosen);
    const QString text = leaf->text(0);
    for (QTreeWidgetItem* group : {fixed_, scroll_}) {
        for (int i = 0; i < group->childCount(); ++i) {
            if (group->child(i)->text(0) == text) {
                ShowNotice(context_, QStringLiteral("你已经添加了这支指数！"));
                return;
            }
        }
    }
    new QTreeWidgetItem(target, {text});
    target->setExpanded(true);
    added_.append(text.section(u'[', 0, 0));
    stocksChanged_ = true;
}

void TIndicesPage::sbDeleteDPClick() {
    QTreeWidgetItem* leaf = tvDPSelect->currentItem();
    if (!leaf || !leaf->parent())
        return;
    const QString code = leaf->text(0).section(u'[', 0, 0);
    delete leaf;
    added_.removeAll(code);
    if (context_.ShownIndexCodes.contains(code))
        stocksChanged_ = true;
}

void TIndicesPage::SaveLists(TSQLiteIniFile& stocks) {
    for (const auto& [section, group] :
         {std::pair{kFixSection, fixed_}, std::pair{kScrollSection, scroll_}}) {
        stocks.EraseSection(section);
        for (int i = 0; i < group->childCount(); ++i) {
            const QString text = group->child(i)->text(0);
            const qsizetype open = text.indexOf(u'[');
            const QString code = open < 0 ? text : text.left(open);
            const QString name =
                open < 0 ? QString() : text.mid(open + 1).chopped(text.endsWith(u']') ? 1 : 0);
            stocks.WriteString(section, code, name);
        }
    }
}

#include "mainwin/menus.h"

#include "quote/defines.h"

#include <QAction>
#include <QMenu>

TMainMenus::TMainMenus(bool altClickHint, QObject* parent)
    : QObject(parent),
      altClickHint_(altClickHint),
      tray_(std::make_unique<QMenu>()),
      grid_(std::make_unique<QMenu>()) {
    tray_->setObjectName(QStringLiteral("pmTrayIcon"));
    grid_->setObjectName(QStringLiteral("pmGrid"));

    QMenu* t = tray_.get();
    Add(t, "ItemStop", QStringLiteral("停止(&S)"));
    t->addSeparator();
    for (const char* area :
         {"ItemShowRealTimeChart", "ItemShowBuySaleArea", "ItemShowEvenbreakArea"})
        Add(t, area, QString())->setCheckable(true);
    Item("ItemShowRealTimeChart")->setText(QStringLiteral("显示分时图(&R)"));
    Item("ItemShowBuySaleArea")->setText(QStringLiteral("显示买五卖五区(&B)"));
    Item("ItemShowEvenbreakArea")->setText(QStringLiteral("显示收益区(&E)"));
    t->addSeparator();
    Add(t, "ItemOption", QStringLiteral("系统管理(&M)"));
    Add(t, "ItemMarket", QStringLiteral("市场总览(&S)"));
    Add(t, "ItemExchange", QStringLiteral("交易软件(&J)"));
    t->addSeparator();
    Add(t, "ItemFixHQ", QStringLiteral("刷新分时图(&F)"));
    Add(t, "ItemLTGB", QStringLiteral("刷新换手率(&L)"));
    Add(t, "ItemExport", QStringLiteral("导出分时数据(&P)"));
    t->addSeparator();
    // One action in both menus: its check mark is the same everywhere.
    QAction* privacy = Add(t, "ItemPrivacy", QStringLiteral("隐私模式"));
    privacy->setCheckable(true);
    QAction* alertList = Add(t, "ItemAlertList", QStringLiteral("警戒列表"));
    t->addSeparator();
    // The help entries live in a submenu owned by the tray menu.
    QMenu* help = t->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("ItemHelpMenu"));
    help->menuAction()->setObjectName(QStringLiteral("ItemHelp"));
    Add(help, "ItemAuthor", QStringLiteral("联系作者(&E)"));
    Add(help, "ItemHomePage", QStringLiteral("访问网站(&W)"));
    Add(help, "ItemDocument", QStringLiteral("帮助文档(&H)"));
    Add(help, "ItemQuestion", QStringLiteral("常见问题(&Q)"));
    help->addSeparator();
    Add(help, "ItemAbout", QStringLiteral("关于(&A)..."));
    t->addSeparator();
    Add(t, "ItemExit", QStringLiteral("退出(&X)"));

    // The wide gaps are ideographic spaces (U+3000) that line the shortcut
    // hints up.
    QMenu* g = grid_.get();
    Add(g, "H1", QStringLiteral("隐藏(&H)　　　　　　中键"));
    Add(g, "ItemShowDetail", QStringLiteral("显示分时图(&S)　　　Shift+左键"))->setCheckable(true);
    Add(g, "ItemKLine", QStringLiteral("查看K线图(&D)　　　 Ctrl+左键"));
    Add(g, "ItemSetup", SetupCaption(QStringLiteral("该股信息")));
    g->addSeparator();
    Add(g, "ItemQuickAdd", QStringLiteral("快速添加股票(&F)　　　Insert"));
    Add(g, "ItemDelete", QStringLiteral("删除股票(&E)"));
    g->addSeparator();
    Add(g, "ItemQuickAlert", QStringLiteral("设置警戒..."));
    g->addAction(alertList);
    g->addAction(privacy);
    Add(g, "ItemRefreshHQ", QStringLiteral("刷新分时图(&R)"));
    Add(g, "ItemQuickOption", QStringLiteral("系统管理(&O)"));
    g->addSeparator();
    Add(g, "ItemQuit", QStringLiteral("退出(&X)　　　　　　　Alt+F4"));
}

TMainMenus::~TMainMenus() = default;

QString TMainMenus::SetupCaption(const QString& what) const {
    return QStringLiteral("设置") + what + QStringLiteral("(&M)") +
           (altClickHint_ ? QStringLiteral("　　Alt+左键") : QString());
}

QString DeleteQuestion(const QString& code, const QString& name) {
    if (code == QLatin1String(kSeparatorCode))
        return QStringLiteral("确定要删除这个分隔栏吗？");
    const QString shown = name.trimmed().isEmpty() ? code : name;
    return QStringLiteral("确定要删除“") + shown + QStringLiteral("”吗？");
}

QAction* TMainMenus::Add(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QAction* TMainMenus::Item(const char* name) const {
    const QString wanted = QString::fromLatin1(name);
    for (const QMenu* menu : {tray_.get(), grid_.get()}) {
        if (auto* action = menu->findChild<QAction*>(wanted))
            return action;
    }
    return nullptr;
}

void TMainMenus::SetStopped(bool stopped) {
    Item("ItemStop")->setText(stopped ? QStringLiteral("开始(&S)") : QStringLiteral("停止(&S)"));
}

void TMainMenus::SetRow(const QString& name, bool watchedRow) {
    QAction* setup = Item("ItemSetup");
    QAction* remove = Item("ItemDelete");
    setup->setText(SetupCaption(name));
    remove->setText(QStringLiteral("删除") + name + QStringLiteral("(&E)"));
    setup->setEnabled(watchedRow);
    remove->setEnabled(watchedRow);
    Item("ItemQuickAlert")->setEnabled(watchedRow);  // indices have no alerts
}

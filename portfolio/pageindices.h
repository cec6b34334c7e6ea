#pragma once

#include "portfolio/optionpage.h"

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

// Page 1, "大盘指数管理": the index catalogue (table "zs") and the chosen
// fixed and rolling indices (sections "ZSFix" and "ZSScroll").
class TIndicesPage final : public QWidget, public TOptionPage {
    Q_OBJECT

public:
    explicit TIndicesPage(const TOptionsContext& context, QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    void Load(TSQLiteIniFile&) override {}
    void Save(TSQLiteIniFile&) override {}
    // Sections "ZSFix" and "ZSScroll" of table "Stocks" (made current).
    void SaveLists(TSQLiteIniFile& stocks);

    bool StocksChanged() const { return stocksChanged_; }
    const QStringList& AddedIndexCodes() const { return added_; }

    void sbAddDPClick();
    void sbDeleteDPClick();

    QTreeWidget* tvDP = nullptr;
    QTreeWidget* tvDPSelect = nullptr;

private:
    QTreeWidgetItem* fixed_ = nullptr;
    QTreeWidgetItem* scroll_ = nullptr;
    const TOptionsContext& context_;
    QStringList added_;
    bool stocksChanged_ = false;
};

#pragma once

#include "portfolio/optionpage.h"

#include <QDialog>
#include <QStringList>

#include <array>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TColorsPage;
class TFeesPage;
class TFetionPage;
class TIndicesPage;
class TInterfacePage;
class TNetworkPage;
class TOtherPage;
class TPushPage;
class TStocksPage;

// "系统管理": the watched list, the indices and every setting. Loads the
// settings when shown, writes them on OK; Cancel writes no setting (the
// holding commands of the stock page write at once). The caller reads
// what changed after an accepted run.
class TFormOptionEx final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kPageCount = 9;

    explicit TFormOptionEx(TOptionsContext context, QWidget* parent = nullptr);
    ~TFormOptionEx() override;

    bool StocksChanged() const;
    bool LayoutChanged() const;
    QStringList AddedCodes() const;
    QStringList AddedIndexCodes() const;

    // Shows a page with its leaf selected.
    void ShowPage(const TOptionPage* page);
    void ShowPage(int) = delete;  // pages are found by themselves, not by number
    int CurrentPage() const;
    QString Caption() const;
    // Selects the row of a code on the stock page (before showing); with
    // `alertBox` the dialog opens with the cursor in its first alert box,
    // its text selected, as an alert window's set-up asks.
    void SelectCode(const QString& code, bool alertBox = false);

    void btnOKClick();

    TStocksPage* StocksPage() const { return stocks_; }
    TIndicesPage* IndicesPage() const { return indices_; }
    TInterfacePage* InterfacePage() const { return interface_; }
    TNetworkPage* NetworkPage() const { return network_; }
    TFeesPage* FeesPage() const { return fees_; }
    TColorsPage* ColorsPage() const { return colors_; }
    TFetionPage* FetionPage() const { return fetion_; }
    TOtherPage* OtherPage() const { return other_; }
    TPushPage* PushPage() const { return push_; }
    QTreeWidget* Tree() const { return tvOption_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tvOptionChange(QTreeWidgetItem* item);
    void LoadSettings();

    TOptionsContext context_;
    QTreeWidget* tvOption_ = nullptr;
    QStackedWidget* pcOption_ = nullptr;
    QLabel* lbCaption_ = nullptr;
    int PageIndex(const TOptionPage* page) const;

    std::array<QTreeWidgetItem*, kPageCount> leaves_{};
    std::array<TOptionPage*, kPageCount> pages_{};
    bool focusAlert_ = false;
    TStocksPage* stocks_ = nullptr;
    TIndicesPage* indices_ = nullptr;
    TInterfacePage* interface_ = nullptr;
    TNetworkPage* network_ = nullptr;
    TFeesPage* fees_ = nullptr;
    TColorsPage* colors_ = nullptr;
    TFetionPage* fetion_ = nullptr;
    TOtherPage* other_ = nullptr;
    TPushPage* push_ = nullptr;
    bool loaded_ = false;
};

#pragma once

#include "portfolio/optionpage.h"
#include "portfolio/holdingcommands.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TCandidateList;

// Page 0, "个股管理": the watched list with its order, separators and the
// holding of each security.
class TStocksPage final : public QWidget, public TOptionPage {
    Q_OBJECT

public:
    explicit TStocksPage(const TOptionsContext& context, QWidget* parent = nullptr);
    ~TStocksPage() override;

    QWidget* Widget() override { return this; }
    void Load(TSQLiteIniFile&) override {}
    void Save(TSQLiteIniFile&) override {}
    // Refuses a list longer than the order keys can number.
    std::optional<TInputError> Validate() override;
    // Section "Stocks" of table "Stocks" (made current): one key per row.
    void SaveOrder(TSQLiteIniFile& stocks);

    bool StocksChanged() const { return moved_ || logic_.StocksChanged(); }
    const QStringList& AddedCodes() const { return logic_.AddedCodes(); }

    // Selects the row of a code and shows its record (preselection).
    void SelectCode(const QString& code);
    // The cursor in the first alert box, its text selected.
    void FocusAlert();

    void sbUpClick();
    void sbDownClick();
    void sbDivideClick();
    void lvStocksClick();

    QTreeWidget* lvStocks = nullptr;
    QLineEdit* EditCode = nullptr;
    QLineEdit* EditName = nullptr;
    QLineEdit* EditBuy = nullptr;
    QLineEdit* EditCount = nullptr;
    QLineEdit* EditCostPrice = nullptr;
    QLineEdit* EditEarnPrice = nullptr;
    QLineEdit* EditAlert = nullptr;
    QLineEdit* EditAlert2 = nullptr;
    QLineEdit* EditAlertUpPct = nullptr;
    QLineEdit* EditAlertDownPct = nullptr;
    QLineEdit* EditRemark = nullptr;
    QCheckBox* cbActived = nullptr;
    TCandidateList* Candidates = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TStockBoxes Boxes() const;
    void Apply(const THoldingResult& result);
    void Run(THoldingResult (THoldingCommands::*command)(const TStockBoxes&));
    void ShowRows();
    void MoveSelected(int to);

    const TOptionsContext& context_;
    THoldingCommands logic_;
    bool moved_ = false;
};

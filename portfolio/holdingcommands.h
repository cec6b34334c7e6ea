#pragma once

#include "portfolio/feeparams.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TCalcGain;

// Grey text of an empty code box.
inline constexpr const char* kCodePlaceholder = "代码/拼音";

// Button hints of the holding commands ("\n" breaks the line).
inline constexpr const char* kBuyHint =
    "执行买入股票操作。\n如果输入了成交价和股数，在多次买入时会自动计算成本价和盈利价。";
inline constexpr const char* kSaleHint =
    "执行卖出股票操作。\n只有在该股票有成交价和股数时才能执行卖出操作，\n"
    "在多次卖出时会自动计算成本价和盈利价。";
inline constexpr const char* kEditHint = "修改股票的信息。\n只有在已经有该股票时才能执行此操作。";
inline constexpr const char* kDeleteHint = "删除股票。\n将股票从列表中彻底删除。";
inline constexpr const char* kNewHint = "准备新添加一支股票。";

// Texts of the stock page's holding boxes.
struct TStockBoxes {
    QString Code;          // EditCode: empty or the placeholder when none
    QString Name;          // EditName
    QString Buy;           // EditBuy: trade price (the selling price for a sell)
    QString Count;         // EditCount: shares traded
    QString CostPrice;     // EditCostPrice
    QString EarnPrice;     // EditEarnPrice: break-even price
    QString Alert;         // EditAlert
    QString Alert2;        // EditAlert2
    QString AlertUpPct;    // EditAlertUpPct: the day's rise in percent
    QString AlertDownPct;  // EditAlertDownPct: the day's fall in percent
    QString Remark;        // EditRemark
    bool Actived = true;   // cbActived: show the security in the main window
};

enum class TMessageIcon { Information, Error, Question };

// A modal message box to show; nothing to show when Text is empty.
struct TPageMessage {
    QString Text;
    QString Caption;
    TMessageIcon Icon = TMessageIcon::Information;
};

// The boxes a command can send the focus to.
enum class TStockBox {
    None,
    Code,
    Buy,
    Count,
    CostPrice,
    EarnPrice,
    Alert,
    Alert2,
    AlertUpPct,
    AlertDownPct
};

// What a command leaves on the page.
struct THoldingResult {
    TStockBoxes Boxes;  // the boxes' new texts
    TPageMessage Message;
    TStockBox Focus = TStockBox::None;  // the box to move the focus into
};

// One row of lvStocks; separators are "------" in both columns.
struct TStockRow {
    QString Code;
    QString Name;
};

// The holding commands of the options dialog's stock page, without
// widgets: each takes the boxes' texts and returns their new texts and the
// message to show. Writes go to table "Stocks" of the settings file at
// once (Cancel does not undo them). A command that writes refuses first a
// code that is not one and a number box its key cannot hold (an input
// error naming the box, whose focus it asks for). Trade failures propagate
// as std::runtime_error before anything is written.
class THoldingCommands final {
public:
    // The calculator keeps these fees for the life of the page.
    THoldingCommands(const QString& dbPath, const TFeeParams& fees);
    ~THoldingCommands();
    THoldingCommands(const THoldingCommands&) = delete;
    THoldingCommands& operator=(const THoldingCommands&) = delete;

    // lvStocks and its selected row (-1: none).
    void SetRows(std::vector<TStockRow> rows);
    const std::vector<TStockRow>& Rows() const { return rows_; }
    void Select(int row);
    int Selected() const { return selected_; }

    // Codes added to the watch list while the page was open.
    const QStringList& AddedCodes() const { return addedCodes_; }
    bool StocksChanged() const { return stocksChanged_; }

    TCalcGain& Calculator() { return *calc_; }

    THoldingResult sbBuyClick(const TStockBoxes& boxes);
    THoldingResult sbSaleClick(const TStockBoxes& boxes);
    THoldingResult sbEditClick(const TStockBoxes& boxes);
    THoldingResult sbDeleteClick(const TStockBoxes& boxes);
    THoldingResult sbNewClick(const TStockBoxes& boxes);
    // On leaving EditBuy or EditCount: cost and break-even of the trade typed.
    THoldingResult EditBuyExit(const TStockBoxes& boxes);
    // On leaving EditCostPrice: break-even of a holding known by its cost.
    THoldingResult EditCostPriceExit(const TStockBoxes& boxes);

private:
    bool InList(const QString& code) const;

    QString dbPath_;
    std::unique_ptr<TCalcGain> calc_;
    std::vector<TStockRow> rows_;
    int selected_ = -1;
    QStringList addedCodes_;
    bool stocksChanged_ = false;
};

// Box readers: text that is not a number reads as 0.
float BoxPrice(const QString& text);
int32_t BoxCount(const QString& text);

#include "portfolio/holdingcommands.h"

#include "portfolio/calcgain.h"
#include "portfolio/inputcheck.h"
#include "quote/defines.h"
#include "store/orderkeys.h"
#include "store/sqliteinifile.h"

#include <cmath>
#include <limits>

namespace {

const QString kStocksTable = QStringLiteral("Stocks");
const QString kOrderSection = QStringLiteral("Stocks");
const QString kNoticeCaption = QStringLiteral("提示信息");
const QString kInputErrorCaption = QStringLiteral("信息提示");

TPageMessage Notice(const QString& text) {
    return {text, kNoticeCaption, TMessageIcon::Information};
}

TPageMessage InputError(const QString& text) {
    return {text, kInputErrorCaption, TMessageIcon::Error};
}

QString Fixed3(float value) {
    return QString::fromStdString(FormatFixed(value, 3));
}

// The placeholder is shown text, not a code.
bool HasCode(const TStockBoxes& boxes) {
    return !boxes.Code.isEmpty() && boxes.Code != QString::fromUtf8(kCodePlaceholder);
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

struct TNumberBox {
    TStockBox Box;
    QString TStockBoxes::*Text;
    const TNumberRule* Rule;
    const char* Label;
};

constexpr TNumberBox kNumberBoxes[] = {
    {TStockBox::Buy, &TStockBoxes::Buy, &kPriceRule, "成交价"},
    {TStockBox::Count, &TStockBoxes::Count, &kCountRule, "股数"},
    {TStockBox::CostPrice, &TStockBoxes::CostPrice, &kPriceRule, "成本价格"},
    {TStockBox::EarnPrice, &TStockBoxes::EarnPrice, &kPriceRule, "盈利价格"},
    {TStockBox::Alert, &TStockBoxes::Alert, &kPriceRule, "警戒价位1"},
    {TStockBox::Alert2, &TStockBoxes::Alert2, &kPriceRule, "警戒价位2"},
    {TStockBox::AlertUpPct, &TStockBoxes::AlertUpPct, &kPercentRule, "涨幅警戒(%)"},
    {TStockBox::AlertDownPct, &TStockBoxes::AlertDownPct, &kPercentRule, "跌幅警戒(%)"},
};

// Every number a writing command stores must read back as what was typed:
// the first box that cannot is refused with its reason. The boxes that
// pass lose the blanks around them.
bool RefuseNumbers(THoldingResult& r) {
    for (const TNumberBox& n : kNumberBoxes) {
        QString& text = r.Boxes.*n.Text;
        const QString reason = CheckNumber(text, *n.Rule, QString::fromUtf8(n.Label));
        if (!reason.isEmpty()) {
            r.Message = InputError(reason);
            r.Focus = n.Box;
            return true;
        }
    }
    for (const TNumberBox& n : kNumberBoxes)
        r.Boxes.*n.Text = (r.Boxes.*n.Text).trimmed();
    return false;
}

void RemoveOrderKeys(TSQLiteIniFile& store, const QString& code) {
    QStringList keys;
    store.ReadSection(kOrderSection, keys);
    for (const QString& key : keys) {
        if (IsOrderKeyOf(key, code))
            store.DeleteKey(kOrderSection, key);
    }
}

struct THolding {
    float Buy = 0;
    int32_t Count = 0;
};

THolding ReadHolding(const QString& dbPath, const QString& code) {
    TSQLiteIniFile store(dbPath);
    store.SetOptionName(kStocksTable);
    THolding h;
    const double buy = store.ReadFloat(code, QStringLiteral("Buy"), 0);
    h.Buy = std::fabs(buy) <= std::numeric_limits<float>::max() ? static_cast<float>(buy) : 0.0f;
    h.Count = store.ReadInteger(code, QStringLiteral("Count"), 0);
    return h;
}

// The holding keys every writing command stores from the boxes.
void WriteHoldingKeys(TSQLiteIniFile& store, const TStockBoxes& b) {
    store.WriteString(b.Code, QStringLiteral("Name"), b.Name);
    store.WriteString(b.Code, QStringLiteral("Buy"), b.Buy);
    store.WriteString(b.Code, QStringLiteral("Count"), b.Count);
    store.WriteString(b.Code, QStringLiteral("CostPrice"), b.CostPrice);
    store.WriteString(b.Code, QStringLiteral("BreakevenPrice"), b.EarnPrice);
    store.WriteString(b.Code, QStringLiteral("Alert"), b.Alert);
    store.WriteString(b.Code, QStringLiteral("Alert2"), b.Alert2);
    store.WriteString(b.Code, QStringLiteral("AlertUpPct"), b.AlertUpPct);
    store.WriteString(b.Code, QStringLiteral("AlertDownPct"), b.AlertDownPct);
    store.WriteBool(b.Code, QStringLiteral("Actived"), b.Actived);
}

void SetHoldingBoxes(TStockBoxes& b, const TCalcGain& calc) {
    b.Buy = Fixed3(calc.TradePrice());
    b.Count = QString::number(calc.Count());
    b.CostPrice = Fixed3(calc.CostPrice());
    b.EarnPrice = Fixed3(calc.BreakevenPrice());
}

}  // namespace

float BoxPrice(const QString& text) {
    double v = 0;
    if (!ParseDouble(Utf8(text), v) || std::fabs(v) > std::numeric_limits<float>::max())
        return 0;
    return static_cast<float>(v);
}

int32_t BoxCount(const QString& text) {
    int64_t v = 0;
    if (!ParseInt64(Utf8(text), v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(v);
}

THoldingCommands::THoldingCommands(const QString& dbPath, const TFeeParams& fees)
    : dbPath_(dbPath), calc_(MakeCalcGain(fees)) {}

THoldingCommands::~THoldingCommands() = default;

void THoldingCommands::SetRows(std::vector<TStockRow> rows) {
    rows_ = std::move(rows);
    selected_ = -1;
}

void THoldingCommands::Select(int row) {
    selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

bool THoldingCommands::InList(const QString& code) const {
    for (const TStockRow& row : rows_) {
        if (row.Code == code)
            return true;
    }
    return false;
}

THoldingResult THoldingCommands::sbBuyClick(const TStockBoxes& boxes) {
    THoldingResult r{boxes, {}, TStockBox::None};
    TStockBoxes& b = r.Boxes;
    b.Code = b.Code.trimmed();
    if (!HasCode(b)) {
        r.Message = InputError(QStringLiteral("请输入股票代码！"));
        r.Focus = TStockBox::Code;
        return r;
    }
    // The code becomes a section, a file name and a quote request: only the
    // form of a code of a market the quotes come from is taken.
    if (const QString reason = CheckSecurityCode(b.Code); !reason.isEmpty()) {
        r.Message = InputError(reason);
        r.Focus = TStockBox::Code;
        return r;
    }
    if (RefuseNumbers(r))
        return r;
    const std::string code = Utf8(b.Code);
    const bool listed = InList(b.Code);
    if (!listed && rows_.size() >= static_cast<size_t>(kMaxWatchedRows)) {
        r.Message = InputError(WatchedListFullMessage());
        return r;
    }
    if (!b.Buy.isEmpty() && !b.Count.isEmpty()) {
        calc_->Reset();
        calc_->Trade(false, code, BoxPrice(b.Buy), BoxCount(b.Count));
        if (listed) {
            const THolding old = ReadHolding(dbPath_, b.Code);
            if (old.Buy == 0 || old.Count == 0) {
                r.Message = Notice(QStringLiteral("原") + b.Code +
                                   QStringLiteral("信息中不包含成交价和成交股数，不能进行多次买入，"
                                                  "只能在“修改股票信息”中进行修改！"));
                return r;
            }
            // The calculator holds the new trade; this merges the old holding in.
            calc_->Trade(false, code, old.Buy, old.Count);
            SetHoldingBoxes(b, *calc_);
        } else if (b.CostPrice.isEmpty() || b.EarnPrice.isEmpty()) {
            b.CostPrice = Fixed3(calc_->CostPrice());
            b.EarnPrice = Fixed3(calc_->BreakevenPrice());
        }
    } else if (listed) {
        r.Message = Notice(QStringLiteral("已经存在") + b.Code +
                           QStringLiteral("这支股票，如果需要修改该股票信息，请在左侧的股票列表中"
                                          "选择该股票，再点击“修改股票信息”按钮进行修改！"));
        return r;
    }

    const bool isNew = !listed;
    const int position = static_cast<int>(rows_.size());
    {
        TSQLiteIniFile store(dbPath_);
        store.SetOptionName(kStocksTable);
        TStoreTransaction transaction(store);
        WriteHoldingKeys(store, b);
        store.WriteString(b.Code, QStringLiteral("Remark"), b.Remark);
        if (isNew) {
            // A stale key of the same code would load the stock twice.
            RemoveOrderKeys(store, b.Code);
            store.WriteString(kOrderSection, OrderKey(b.Code, position), QString());
        }
        transaction.Commit();
    }
    if (isNew) {
        rows_.push_back({b.Code, b.Name});
        selected_ = position;
        if (!addedCodes_.contains(b.Code))
            addedCodes_.append(b.Code);
    }
    stocksChanged_ = true;
    return r;
}

THoldingResult THoldingCommands::sbSaleClick(const TStockBoxes& boxes) {
    THoldingResult r{boxes, {}, TStockBox::None};
    TStockBoxes& b = r.Boxes;
    if (!HasCode(b)) {
        r.Message = Notice(QStringLiteral("请在左侧的股票列表中选择一支欲卖出的股票！"));
        return r;
    }
    if (b.Buy.isEmpty() || b.Count.isEmpty()) {
        r.Message = Notice(QStringLiteral(
            "成交价和成交股数为空时不能进行卖出操作，请在“修改股票信息”中进行修改操作。"));
        return r;
    }
    if (RefuseNumbers(r))
        return r;
    const THolding old = ReadHolding(dbPath_, b.Code);
    if (old.Count == 0) {
        r.Message =
            Notice(QStringLiteral("您的这支股票的数量为0，不能执行卖出操作，"
                                  "如果想删除该股票，请点击“删除”按钮！"));
        return r;
    }
    const std::string code = Utf8(b.Code);
    calc_->Reset();
    calc_->Trade(false, code, old.Buy, old.Count);
    calc_->Trade(true, code, BoxPrice(b.Buy), BoxCount(b.Count));
    SetHoldingBoxes(b, *calc_);
    {
        TSQLiteIniFile store(dbPath_);
        store.SetOptionName(kStocksTable);
        TStoreTransaction transaction(store);
        WriteHoldingKeys(store, b);
        transaction.Commit();
    }
    stocksChanged_ = true;
    return r;
}

THoldingResult THoldingCommands::sbEditClick(const TStockBoxes& boxes) {
    THoldingResult r{boxes, {}, TStockBox::None};
    const TStockBoxes& b = r.Boxes;
    stocksChanged_ = true;
    if (!HasCode(b)) {
        r.Message = InputError(QStringLiteral("请输入股票代码！"));
        r.Focus = TStockBox::Code;
        return r;
    }
    if (!InList(b.Code)) {
        r.Message = InputError(QStringLiteral("不存在该股票代码，请重新输入！"));
        r.Focus = TStockBox::Code;
        return r;
    }
    if (RefuseNumbers(r))
        return r;
    TSQLiteIniFile store(dbPath_);
    store.SetOptionName(kStocksTable);
    TStoreTransaction transaction(store);
    WriteHoldingKeys(store, b);
    store.WriteString(b.Code, QStringLiteral("Remark"), b.Remark);
    transaction.Commit();
    return r;
}

THoldingResult THoldingCommands::sbDeleteClick(const TStockBoxes& boxes) {
    THoldingResult r{boxes, {}, TStockBox::None};
    if (selected_ < 0) {
        r.Message = InputError(QStringLiteral("请在股票列表中选择一只要删除的股票！"));
        r.Focus = TStockBox::Code;
        return r;
    }
    const QString code = rows_[static_cast<size_t>(selected_)].Code;
    // A separator has no record, and every separator's order key has the
    // same code: which one goes is OK's to write, like a move.
    if (code != QLatin1String(kSeparatorCode)) {
        TSQLiteIniFile store(dbPath_);
        store.SetOptionName(kStocksTable);
        TStoreTransaction transaction(store);
        store.EraseSection(code);
        RemoveOrderKeys(store, code);
        transaction.Commit();
    }
    rows_.erase(rows_.begin() + selected_);
    selected_ = -1;
    TStockBoxes cleared;
    cleared.Code = QString::fromUtf8(kCodePlaceholder);
    cleared.Actived = boxes.Actived;
    r.Boxes = cleared;
    addedCodes_.removeAll(code);
    stocksChanged_ = true;
    return r;
}

THoldingResult THoldingCommands::sbNewClick(const TStockBoxes&) {
    // Every box: alerts and remarks of the last stock are not the next one's.
    return THoldingResult{TStockBoxes{}, {}, TStockBox::Code};
}

THoldingResult THoldingCommands::EditBuyExit(const TStockBoxes& boxes) {
    THoldingResult r{boxes, {}, TStockBox::None};
    TStockBoxes& b = r.Boxes;
    if (b.Buy.isEmpty() || b.Count.isEmpty() || !HasCode(b))
        return r;
    const float price = BoxPrice(b.Buy);
    const int32_t count = BoxCount(b.Count);
    if (count != 0 && price > 0.00001f) {
        // A preview of this trade alone: both boxes call this on exit, and
        // without a reset the second call would count the shares twice.
        calc_->Reset();
        calc_->Trade(false, Utf8(b.Code), price, count);
        b.CostPrice = Fixed3(calc_->CostPrice());
        b.EarnPrice = Fixed3(calc_->BreakevenPrice());
    } else {
        b.CostPrice.clear();
        b.EarnPrice.clear();
    }
    return r;
}

THoldingResult THoldingCommands::EditCostPriceExit(const TStockBoxes& boxes) {
    THoldingResult r{boxes, {}, TStockBox::None};
    TStockBoxes& b = r.Boxes;
    if (!b.Buy.isEmpty() || b.Count.isEmpty() || b.CostPrice.isEmpty() || !b.EarnPrice.isEmpty())
        return r;
    const std::string code = HasCode(b) ? Utf8(b.Code) : std::string();
    b.EarnPrice = Fixed3(calc_->BreakevenFromCost(code, BoxPrice(b.CostPrice), BoxCount(b.Count)));
    return r;
}

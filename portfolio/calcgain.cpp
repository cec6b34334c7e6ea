#include "portfolio/calcgain.h"

#include <limits>
#include <stdexcept>

namespace {

// Each stored figure is a 32-bit float; the expression behind it is not.
inline float F(double value) {
    return static_cast<float>(value);
}

// Keeps a break-even price one cent above the exact recovery price.
constexpr double kOneCent = 0.01;

}  // namespace

bool IsShanghaiCode(const std::string& code) {
    return !code.empty() && code.front() == '6';
}

bool IsShanghaiOrShenzhenCode(const std::string& code) {
    if (code.size() != 6 || code.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return code[0] != '4' && code[0] != '8' && code.compare(0, 2, "92") != 0;
}

TCalcGain::TCalcGain(float stampRate, float commissionRate, float commissionMin, float transferRate,
                     float transferMin, float otherFee)
    : stampRate_(stampRate),
      commissionRate_(commissionRate),
      commissionMin_(commissionMin),
      transferRate_(transferRate),
      transferMin_(transferMin),
      otherFee_(otherFee) {}

void TCalcGain::Reset() {
    code_.clear();
    count_ = 0;
    tradePrice_ = 0;
    costPrice_ = 0;
    breakevenPrice_ = 0;
}

TTradeFees TCalcGain::Fees(const std::string& code, float amount, int32_t count, bool stamp) const {
    TTradeFees fees;
    fees.Amount = amount;
    fees.StampTax = stamp ? F(double(amount) * stampRate_) : 0.0f;
    // Minimums apply per trade, even to a trade whose own charge is smaller.
    fees.Commission = F(double(amount) * commissionRate_);
    if (fees.Commission <= commissionMin_)
        fees.Commission = commissionMin_;
    if (TransferByAmount ? IsShanghaiOrShenzhenCode(code) : IsShanghaiCode(code)) {
        fees.TransferFee =
            F(TransferByAmount ? double(amount) * transferRate_ : double(count) * transferRate_);
        if (fees.TransferFee <= transferMin_)
            fees.TransferFee = transferMin_;
    }
    fees.TotalFee =
        F(double(fees.StampTax) + fees.Commission + double(fees.TransferFee) + otherFee_);
    return fees;
}

float TCalcGain::SellFee(const std::string& code, float amount, int32_t count) const {
    return Fees(code, amount, count, true).TotalFee;
}

void TCalcGain::Trade(bool sell, const std::string& code, float price, int32_t count) {
    TTradeFees fees;
    Trade(sell, code, price, count, fees);
}

void TCalcGain::Trade(bool sell, const std::string& code, float price, int32_t count,
                      TTradeFees& fees) {
    // A negative price or count is no trade either: neither can be typed,
    // and a stored one would otherwise divide by a zero share count.
    if (code.empty() || !(price > 0) || count <= 0)
        return;

    fees = Fees(code, F(double(count) * price), count, sell || !OneWay);
    fees.NetAmount =
        sell ? F(double(fees.Amount) - fees.TotalFee) : F(double(fees.Amount) + fees.TotalFee);

    if (!sell) {
        if (code != code_) {
            Reset();
            code_ = code;
            count_ = count;
            tradePrice_ = price;
            costPrice_ = F(double(fees.NetAmount) / count);
            // The buy's own fee stands in for that of the later sale.
            breakevenPrice_ = F((double(fees.Amount) + 2.0 * fees.TotalFee) / count + kOneCent);
            return;
        }
        const int64_t total = int64_t(count_) + count;
        if (total > std::numeric_limits<int32_t>::max())
            throw std::runtime_error("股票数超出范围，不能进行计算。");
        const auto v = static_cast<int32_t>(total);
        const float costTotal = F(double(count_) * costPrice_ + fees.NetAmount);
        const float tradeAmount = F(double(count_) * tradePrice_ + fees.Amount);
        costPrice_ = F(double(costTotal) / v);
        breakevenPrice_ = F((double(costTotal) + SellFee(code, tradeAmount, v)) / v + kOneCent);
        tradePrice_ = F(double(tradeAmount) / v);
        count_ = v;
        return;
    }

    if (code != code_)
        throw std::runtime_error("企图在 " + code_ + " 股票中卖出 " + code + "。");
    if (count > count_) {
        throw std::runtime_error("欲卖出的股票数" + std::to_string(count) + "大于拥有的股票数" +
                                 std::to_string(count_) + "。");
    }
    if (count == count_) {
        // The code stays: a later buy of it is still a repeated buy.
        count_ = 0;
        tradePrice_ = 0;
        costPrice_ = 0;
        breakevenPrice_ = 0;
        return;
    }
    const int32_t r = count_ - count;
    // The sale's net proceeds reduce the cost of the shares kept.
    const float costTotal = F(double(count_) * costPrice_ - fees.Amount + fees.TotalFee);
    const float remaining = F(double(count_) * tradePrice_ - double(count) * price);
    costPrice_ = F(double(costTotal) / r);
    breakevenPrice_ = F((double(costTotal) + SellFee(code, remaining, r)) / r + kOneCent);
    tradePrice_ = F(double(remaining) / r);
    count_ = r;
}

void TCalcGain::HoldingGain(const std::string& code, float costPrice, float price, int32_t count,
                            float& gain, float& gainPercent) const {
    const float marketValue = F(double(count) * price);
    const float cost = F(double(count) * costPrice);
    gain = F(double(marketValue) - cost - SellFee(code, marketValue, count));
    // Callers skip holdings without a cost; a zero cost still must not
    // yield an infinite percentage that later becomes an integer.
    gainPercent = cost != 0 ? F(double(gain) * 100 / cost) : 0.0f;
}

float TCalcGain::BreakevenFromCost(const std::string& code, float costPrice, int32_t count) const {
    if (count == 0)
        return 0;
    const float cost = F(double(count) * costPrice);
    // The fee is taken on the cost, not on a selling amount.
    return F((double(cost) + SellFee(code, cost, count)) / count + kOneCent);
}

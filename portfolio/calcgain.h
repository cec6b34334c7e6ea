#pragma once

#include <cstdint>
#include <string>

// Fee breakdown of one trade, yuan.
struct TTradeFees {
    float Amount = 0;  // shares x price
    float StampTax = 0;
    float Commission = 0;
    float TransferFee = 0;
    float TotalFee = 0;   // the three charges plus the fixed other fee
    float NetAmount = 0;  // amount + total fee for a buy, amount - total fee for a sell
};

// Fee and gain arithmetic of one holding at a time (the last code worked on).
//
// Every quantity is a 32-bit float and every stored result is rounded to
// one, so figures match those the users have always seen to the last cent;
// intermediate expressions are evaluated in double.
//
// The calculator never touches the store: callers load a holding with
// Trade (after Reset for a fresh one) and read the fields back.
class TCalcGain final {
public:
    // Rates are fractions (per mille settings already multiplied by 0.001);
    // the transfer rate is yuan per share. They stay as built.
    TCalcGain(float stampRate, float commissionRate, float commissionMin, float transferRate,
              float transferMin, float otherFee);

    // Stamp tax on sells only; off: on buys too. Set by the creator.
    bool OneWay = false;
    // Transfer fee as a fraction of the amount on Shanghai and Shenzhen
    // codes; off: the transfer rate in yuan per share, Shanghai codes only.
    bool TransferByAmount = false;

    float StampRate() const { return stampRate_; }
    float CommissionRate() const { return commissionRate_; }
    float CommissionMin() const { return commissionMin_; }
    float TransferRate() const { return transferRate_; }
    float TransferMin() const { return transferMin_; }
    float OtherFee() const { return otherFee_; }

    const std::string& Code() const { return code_; }
    int32_t Count() const { return count_; }
    float TradePrice() const { return tradePrice_; }
    float CostPrice() const { return costPrice_; }
    float BreakevenPrice() const { return breakevenPrice_; }

    void Reset();

    // Applies a buy (sell false) or a sell of `count` shares at `price` to
    // the holding. A buy of the code already held is a repeated buy. Nothing
    // happens for an empty code or a price or count that is not positive.
    // A sell of another code or of more shares than held throws
    // std::runtime_error with the user's message and leaves the holding as
    // it was; `fees` is filled before that check.
    void Trade(bool sell, const std::string& code, float price, int32_t count, TTradeFees& fees);
    void Trade(bool sell, const std::string& code, float price, int32_t count);

    // Floating gain of selling `count` shares bought at `costPrice` at
    // `price`, sale fees (stamp tax included) deducted. The holding is not
    // touched.
    void HoldingGain(const std::string& code, float costPrice, float price, int32_t count,
                     float& gain, float& gainPercent) const;

    // Break-even price of a holding known only by its cost price.
    float BreakevenFromCost(const std::string& code, float costPrice, int32_t count) const;

private:
    // The fees of `count` shares whose trade amount is `amount`.
    TTradeFees Fees(const std::string& code, float amount, int32_t count, bool stamp) const;
    float SellFee(const std::string& code, float amount, int32_t count) const;

    float stampRate_;
    float commissionRate_;
    float commissionMin_;
    float transferRate_;
    float transferMin_;
    float otherFee_;

    std::string code_;
    int32_t count_ = 0;
    float tradePrice_ = 0;
    float costPrice_ = 0;
    float breakevenPrice_ = 0;
};

// Only Shanghai codes (first character "6") pay the transfer fee by shares.
bool IsShanghaiCode(const std::string& code);
// Codes of Shanghai and Shenzhen, which pay it by the amount: six digits,
// not those of Beijing (4, 8, 92).
bool IsShanghaiOrShenzhenCode(const std::string& code);

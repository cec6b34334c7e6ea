#pragma once

#include <QString>

// What the boxes of the options dialog and the quick add accept. Each
// check gives the reason shown to the user, empty when the text is fine.

// A plain decimal number (no sign, no exponent, no thousands separators)
// from Min to Max with at most Decimals places; an empty box is fine only
// when EmptyOk.
struct TNumberRule {
    double Min = 0;
    double Max = 0;
    int Decimals = 0;
    bool EmptyOk = false;
};
QString CheckNumber(const QString& text, const TNumberRule& rule, const QString& label);

// Prices of the stock page (trade, cost, break-even, alerts): up to
// 99999.999 yuan, three decimals; shares: a whole number below a billion.
inline constexpr TNumberRule kPriceRule{0, 99999.999, 3, true};
inline constexpr TNumberRule kCountRule{0, 999999999, 0, true};
// Change alerts: a percent of the previous close, 0 to 100, two decimals.
inline constexpr TNumberRule kPercentRule{0, 100, 2, true};

// A code of a market the quotes come from: six digits (Shanghai, Shenzhen
// or Beijing, not Shanghai's subscription codes 7xxxxx) or five digits
// (Hong Kong); the separator "------" is not a security code.
bool IsSecurityCode(const QString& code);
// Why `code` cannot be added; empty when it can.
QString CheckSecurityCode(const QString& code);

#pragma once

#include <QDate>

#include <string>
#include <string_view>

// The exchange rules that depend on a security's board: its daily price
// limit and the decimals its price is quoted in. The limits changed over
// the years; every rate sits in one table with the day it took effect.

enum class TBoard {
    Main,        // Shanghai 60xxxx, Shenzhen 00xxxx, and every unknown six-digit code
    ChiNext,     // Shenzhen 30xxxx
    Star,        // Shanghai 688xxx, 689xxx
    Beijing,     // 4xxxxx, 8xxxxx, 920xxx
    Fund,        // Shanghai 5xxxxx, Shenzhen 15xxxx, 16xxxx, 18xxxx: priced to 0.001
    BShareSH,    // Shanghai 900xxx, quoted in US dollars to 0.001
    BShareSZ,    // Shenzhen 200xxx
    Warrant,     // Shenzhen 03xxxx, Shanghai 580xxx: no limit
    NewListing,  // a code beginning with N: no limit
    NotListed,   // not a six-digit code (Hong Kong, indices with their prefix): no limit
};

TBoard BoardOf(std::string_view code);

// The daily limit in per cent for a board on a day, 0 for none. `st`: the
// name carries a risk warning ("ST", "*ST").
int LimitPercent(TBoard board, bool st, const QDate& day);

// Decimals of the board's prices: 3 for funds and Shanghai B shares, else 2.
int PriceDecimals(TBoard board);
inline int PriceDecimals(std::string_view code) {
    return PriceDecimals(BoardOf(code));
}

// Daily limit prices from the previous close, as of `day` (today when not
// given); false (and "-" twice) where the security has none or the inputs
// do not allow them. A name beginning with "N" (a listing's first day) has
// no limit either.
bool LimitPrices(std::string_view code, std::string_view name, std::string_view prevClose,
                 std::string& limitDown, std::string& limitUp, const QDate& day);
bool LimitPrices(std::string_view code, std::string_view name, std::string_view prevClose,
                 std::string& limitDown, std::string& limitUp);

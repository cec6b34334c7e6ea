#pragma once

#include <QString>

#include <string>
#include <string_view>

// The watched list's order is section "Stocks" of table "Stocks": one key
// per row, the row's code followed by its 0-based position in exactly three
// digits, value empty. Everything that writes or reads those keys goes
// through here, so they agree on where the code ends.

// Rows the three digits can number.
inline constexpr int kMaxWatchedRows = 1000;

// What the user is told when a list would grow past kMaxWatchedRows.
QString WatchedListFullMessage();

// The key of `code` at `position`; std::out_of_range (with
// WatchedListFullMessage() as its text) for a position outside 0 to 999.
QString OrderKey(const QString& code, int position);
std::string OrderKeyUtf8(std::string_view code, int position);

struct TOrderKey {
    QString Code;      // all but the last three characters
    int Position = 0;  // the last three as a number; 0 when they are not digits
};
// False for a key too short to hold a code and a position.
bool ParseOrderKey(const QString& key, TOrderKey& parsed);

// True when `key` is the order key of exactly `code` (its code followed by
// three digits): "60000" does not own "600000001".
bool IsOrderKeyOf(const QString& key, const QString& code);

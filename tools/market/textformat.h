#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers of the simulated services.

// A value in thousandths as decimal text with 0-3 decimals ("10.05").
std::string MilliText(int64_t milli, int decimals);
// printf "%.Nf" in the C locale.
std::string FixedText(double value, int decimals);
std::vector<std::string_view> SplitText(std::string_view text, char separator);
// A code as the services accept it: ASCII letters, digits and "_", 1-16 characters.
bool IsPlainCode(std::string_view code);
// Decodes %XX escapes (and "+" as a blank when plusIsSpace).
std::string PercentDecode(std::string_view text, bool plusIsSpace);

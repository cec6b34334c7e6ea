#pragma once

#include <string>
#include <string_view>

// Index rows show the code without its market prefix ("sh000001" ->
// "000001"): characters 3 to 8.
std::string IndexCodeText(std::string_view code);

// The leading part of a UTF-8 text that fits in `maxBytes` bytes of the GBK
// code page, whole characters only (a character that would be split is
// left out rather than shown half).
std::string CutToGbkBytes(std::string_view utf8, int maxBytes);

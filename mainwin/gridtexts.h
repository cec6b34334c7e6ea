#pragma once

#include <string>
#include <string_view>

// Index rows show the code without its market prefix ("sh000001" ->
// "000001"): characters 3 to 8.
std::string IndexCodeText(std::string_view code);


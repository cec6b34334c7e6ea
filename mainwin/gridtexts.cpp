#include "mainwin/gridtexts.h"

#include <algorithm>

std::string IndexCodeText(std::string_view code) {
    return std::string(code.substr(std::min<size_t>(2, code.size()), 6));
}


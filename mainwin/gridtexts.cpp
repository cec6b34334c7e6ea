#include "mainwin/gridtexts.h"

#include "quote/gbk.h"

std::string IndexCodeText(std::string_view code) {
    return std::string(code.substr(std::min<size_t>(2, code.size()), 6));
}

std::string CutToGbkBytes(std::string_view utf8, int maxBytes) {
    int used = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t next = i + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        used += GbkByteCount(utf8.substr(i, next - i));
        if (used > maxBytes)
            break;
        i = next;
    }
    return std::string(utf8.substr(0, i));
}

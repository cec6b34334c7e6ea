#include "tools/market/textformat.h"

#include "quote/gbk.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

std::string MilliText(int64_t milli, int decimals) {
    // Called some thirty times per quote statement: plain digit work, no printf.
    const bool negative = milli < 0;
    const uint64_t v = negative ? 0 - static_cast<uint64_t>(milli) : static_cast<uint64_t>(milli);
    char buf[32];
    char* end = std::to_chars(buf, buf + sizeof buf, v / 1000).ptr;
    if (decimals > 0) {
        const unsigned frac = static_cast<unsigned>(v % 1000);
        const char digits[3] = {static_cast<char>('0' + frac / 100),
                                static_cast<char>('0' + frac / 10 % 10),
                                static_cast<char>('0' + frac % 10)};
        *end++ = '.';
        for (int i = 0; i < decimals && i < 3; ++i)
            *end++ = digits[i];
    }
    std::string text;
    text.reserve(static_cast<size_t>(end - buf) + 1);
    if (negative)
        text.push_back('-');
    text.append(buf, end);
    return text;
}

std::string FixedText(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

std::vector<std::string_view> SplitText(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            break;
        start = at + 1;
    }
    return parts;
}

bool IsPlainCode(std::string_view code) {
    if (code.empty() || code.size() > 16)
        return false;
    for (char c : code) {
        const bool ok =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

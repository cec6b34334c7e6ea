// A stored scrambled password read back, and the round trip of any text.
#include "quote/defines.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string plain = UnscrambleText(bytes);
    if (plain.size() > size / 2 || plain.find('\0') != std::string::npos)
        std::abort();
    // Up to its first zero byte a text comes back as it went in.
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    if (UnscrambleText(ScrambleText(text)) != text)
        std::abort();
    return 0;
}

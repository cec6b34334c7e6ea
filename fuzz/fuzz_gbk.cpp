// GBK/GB18030 bytes from the network to UTF-8, and the GBK width helpers
// over what came out.
#include "quote/gbk.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = DecodeGbk(bytes);
    // Whatever came in, what comes out is valid UTF-8: it survives a round
    // trip through QString unchanged.
    if (QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdString() != utf8)
        std::abort();
    const int width = GbkByteCount(utf8);
    if (width < 0)
        std::abort();
    const int cut = size > 0 ? data[0] % 64 : 0;
    const std::string prefix = GbkPrefix(utf8, cut);
    if (utf8.compare(0, prefix.size(), prefix) != 0 || GbkByteCount(prefix) > cut)
        std::abort();
    (void)EncodeGbk(bytes);  // the same bytes taken as (broken) UTF-8
    return 0;
}

// A settings file of an older version (UTF-8 or GBK INI text), as the
// start-up import reads it.
#include "store/inireader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        DecodeUtf8OrGbk(std::string_view(reinterpret_cast<const char*>(data), size));
    const QList<TIniSection> sections = ParseIniText(text);
    // A section named twice is continued, never listed twice.
    for (qsizetype i = 1; i < sections.size(); ++i) {
        if (sections[i].Name == sections[i - 1].Name)
            std::abort();
        for (const TIniEntry& e : sections[i].Entries) {
            if (e.Key.isEmpty())
                std::abort();
        }
    }
    return 0;
}

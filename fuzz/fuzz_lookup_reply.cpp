// The live lookup service's reply as the search worker reads it, and the
// address a typed key is sent to.
#include "portfolio/lookupreply.h"
#include "quote/defines.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void CheckEntry(const TLookupEntry& e) {
    if (e.Market != u"sh" && e.Market != u"sz" && e.Market != u"hk" && e.Market != u"bj")
        std::abort();
    if (e.Code.isEmpty() || !IsValidCode(e.Code.toStdString()))
        std::abort();
    if (e.Kind == TLookupKind::Stock && e.Code.size() != (e.Market == u"hk" ? 5 : 6))
        std::abort();
    if (e.Name.isEmpty() || !e.Name.isValidUtf16())
        std::abort();
    for (const QString& text : {e.Name, e.Initials})
        for (QChar c : text)
            if (c.unicode() < 0x20)
                std::abort();
}

std::string Escaped(const QString& text) {
    std::string out;
    char unit[8];
    for (QChar c : text) {
        std::snprintf(unit, sizeof unit, "\\u%04X", static_cast<unsigned>(c.unicode()));
        out += unit;
    }
    return out;
}

// The entries written back the way the service writes them.
std::string Reply(const std::vector<TLookupEntry>& entries) {
    std::string body;
    for (const TLookupEntry& e : entries) {
        if (!body.empty())
            body += '^';
        body += e.Market.toStdString() + '~' + e.Code.toStdString() + '~' + Escaped(e.Name) + '~' +
                Escaped(e.Initials) + '~' + (e.Kind == TLookupKind::Index ? "ZS" : "GP-A");
    }
    return "v_hint=\"" + (body.empty() ? std::string("N") : body) + "\";";
}

// Whatever was typed ends up as one query value.
void CheckUrl(const QString& key) {
    const QString url = LookupUrl(QStringLiteral("smartbox.gtimg.cn"), key);
    if (url.isEmpty())
        return;
    const QString prefix = QStringLiteral("http://smartbox.gtimg.cn/s3/?v=2&t=all&q=");
    if (!url.startsWith(prefix))
        std::abort();
    for (QChar c : QStringView(url).mid(prefix.size())) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'%' || c == u'-' || c == u'.' ||
                           c == u'_' || c == u'~';
        if (!plain)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto entries = ParseLookupReply(bytes);
    if (entries) {
        for (const TLookupEntry& e : *entries)
            CheckEntry(e);
        // What was read reads back the same.
        const auto again = ParseLookupReply(Reply(*entries));
        if (!again || *again != *entries)
            std::abort();
    }
    CheckUrl(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(size)));
    return 0;
}

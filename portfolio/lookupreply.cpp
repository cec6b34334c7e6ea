#include "portfolio/lookupreply.h"

#include "quote/defines.h"
#include "quote/serviceurl.h"
#include "store/inireader.h"

#include <QUrl>

namespace {

constexpr std::string_view kOpen = "v_hint=\"";
// Longer keys are no lookup anybody types.
constexpr qsizetype kMaxKeyLength = 40;

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The field with its \uXXXX escapes decoded; nullopt for a backslash that
// starts no escape, a short or non-hex escape and a lone surrogate half.
std::optional<QString> Unescape(QStringView field) {
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != u'\\') {
            out.append(field[i]);
            continue;
        }
        if (i + 5 >= field.size() || field[i + 1] != u'u')
            return std::nullopt;
        int value = 0;
        for (qsizetype k = i + 2; k < i + 6; ++k) {
            const int digit = HexValue(field[k]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        out.append(QChar(static_cast<char16_t>(value)));
        i += 5;
    }
    // Surrogates must come in order, high then low.
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (out[i].isSurrogate())
            return std::nullopt;
    }
    return out;
}

bool AllDigits(const QString& text, qsizetype size) {
    if (text.size() != size)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool FitsMarket(const QString& market, const QString& code, TLookupKind kind) {
    if (kind == TLookupKind::Index)
        return IsValidCode(code.toStdString()) && code != QLatin1String(kSeparatorCode);
    return market == u"hk" ? AllDigits(code, 5) : AllDigits(code, 6);
}

bool HasControl(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

std::optional<TLookupEntry> ParseRecord(QStringView record) {
    const QList<QStringView> fields = record.split(u'~');
    if (fields.size() < 5)
        return std::nullopt;
    TLookupEntry e;
    e.Market = fields[0].toString();
    if (e.Market != u"sh" && e.Market != u"sz" && e.Market != u"hk" && e.Market != u"bj")
        return std::nullopt;
    const QStringView type = fields[4];
    if (type.isEmpty())
        return std::nullopt;
    e.Kind = type == u"ZS" ? TLookupKind::Index : TLookupKind::Stock;
    e.Code = fields[1].toString();
    if (!FitsMarket(e.Market, e.Code, e.Kind))
        return std::nullopt;
    const auto name = Unescape(fields[2]);
    const auto initials = Unescape(fields[3]);
    if (!name || !initials)
        return std::nullopt;
    e.Name = name->trimmed();
    e.Initials = *initials;
    // The candidate lists keep one entry per line, tab-free.
    if (e.Name.isEmpty() || HasControl(e.Name) || HasControl(e.Initials))
        return std::nullopt;
    return e;
}

}  // namespace

QString LookupUrl(const QString& host, const QString& key) {
    const QString k = key.trimmed();
    if (k.isEmpty() || k.size() > kMaxKeyLength)
        return {};
    return ServiceUrl(host, QStringLiteral("/s3/?v=2&t=all&q=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(k)));
}

std::optional<std::vector<TLookupEntry>> ParseLookupReply(std::string_view reply) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!reply.empty() && blank(reply.front()))
        reply.remove_prefix(1);
    while (!reply.empty() && blank(reply.back()))
        reply.remove_suffix(1);
    if (reply.substr(0, kOpen.size()) != kOpen)
        return std::nullopt;
    reply.remove_prefix(kOpen.size());
    if (!reply.empty() && reply.back() == ';')
        reply.remove_suffix(1);
    // One closing quote, at the end: a reply cut short has none.
    if (reply.empty() || reply.back() != '"' || reply.find('"') != reply.size() - 1)
        return std::nullopt;
    reply.remove_suffix(1);

    std::vector<TLookupEntry> entries;
    if (reply == "N" || reply.empty())
        return entries;
    // Split after decoding: a GBK character's second byte may be '^' or '~'.
    const QString text = DecodeUtf8OrGbk(reply);
    for (QStringView record : QStringView(text).split(u'^')) {
        if (auto e = ParseRecord(record))
            entries.push_back(std::move(*e));
    }
    return entries;
}

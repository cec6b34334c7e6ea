#pragma once

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

// What a security found by the live lookup service is.
enum class TLookupKind { Stock, Index };

// One security of the lookup service's answer.
struct TLookupEntry {
    QString Market;  // "sh", "sz", "hk" or "bj"
    QString Code;    // as its market writes it: 600519, 00700, HSI
    QString Name;
    QString Initials;  // pinyin initials, as the service gives them
    TLookupKind Kind = TLookupKind::Stock;

    // "code name", the form the candidate lists show.
    QString Display() const { return Code + u' ' + Name; }
    bool operator==(const TLookupEntry&) const = default;
};

// The lookup service's address for `key` on `host` ("Hosts"/"Search");
// empty when the host is empty or not http(s), or the key is blank. The
// key is percent-encoded, so whatever was typed stays one query value.
QString LookupUrl(const QString& host, const QString& key);

// The service's reply, v_hint="REC^REC…"; with each record
// market~code~name~initials~type (further fields ignored) and the name's
// \uXXXX escapes decoded. v_hint="N"; (nothing matches) gives no entries.
// Records of markets the program cannot show, of an unknown shape, with a
// broken escape or with a code that does not fit their market are left
// out; a reply that is not one whole hint statement gives nullopt.
std::optional<std::vector<TLookupEntry>> ParseLookupReply(std::string_view reply);

#include "tools/market/requestlog.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

bool IsSecretHeader(const std::string& name) {
    for (const char* secret : {"Authorization", "Proxy-Authorization", "Cookie"}) {
        if (strcasecmp(name.c_str(), secret) == 0)
            return true;
    }
    return false;
}

// Form fields whose value is a secret.
std::string HideSecretFields(const std::string& body) {
    std::string out;
    size_t at = 0;
    while (at <= body.size()) {
        size_t amp = body.find('&', at);
        if (amp == std::string::npos)
            amp = body.size();
        const std::string pair = body.substr(at, amp - at);
        if (!out.empty() || at > 0)
            out += '&';
        if (pair.rfind("password=", 0) == 0)
            out += "password=<hidden>";
        else
            out += pair;
        at = amp + 1;
    }
    return out;
}

// Query parameters whose value is a key: the push bots'.
std::string HideSecretQuery(const std::string& target) {
    const size_t question = target.find('?');
    if (question == std::string::npos)
        return target;
    std::string out = target.substr(0, question + 1);
    size_t at = question + 1;
    bool first = true;
    while (at <= target.size()) {
        size_t amp = target.find('&', at);
        if (amp == std::string::npos)
            amp = target.size();
        const std::string pair = target.substr(at, amp - at);
        const std::string name = pair.substr(0, pair.find('='));
        if (!first)
            out += '&';
        first = false;
        if (name == "key" || name == "access_token" || name == "sign" || name == "token")
            out += name + "=<hidden>";
        else
            out += pair;
        at = amp + 1;
    }
    return out;
}

// String fields of a JSON body whose value is a key or a signature.
std::string HideSecretJson(std::string body) {
    for (const char* name : {"\"device_key\":\"", "\"token\":\"", "\"sign\":\""}) {
        size_t at = 0;
        while ((at = body.find(name, at)) != std::string::npos) {
            const size_t start = at + std::strlen(name);
            size_t end = start;
            while (end < body.size() && body[end] != '"')
                end += body[end] == '\\' ? 2 : 1;
            end = std::min(end, body.size());
            body.replace(start, end - start, "<hidden>");
            at = start;
        }
    }
    return body;
}

std::string Printable(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);  // GBK and UTF-8 bytes stay as they are
        }
    }
    return out;
}

}  // namespace

TRequestLog::~TRequestLog() {
    if (ownsFile_ && file_)
        std::fclose(file_);
}

bool TRequestLog::Open(const std::string& target, std::string* error) {
    std::lock_guard lock(mutex_);
    if (target.empty())
        return true;
    if (target == "-") {
        file_ = stderr;
        return true;
    }
    file_ = std::fopen(target.c_str(), "ae");
    if (!file_) {
        if (error)
            *error = "cannot open log " + target + ": " + std::strerror(errno);
        return false;
    }
    ownsFile_ = true;
    return true;
}

std::string TRequestLog::Format(long sequence, const THttpRequest& request) {
    std::string text = "#" + std::to_string(sequence) + ' ' + Printable(request.method) + ' ' +
                       Printable(HideSecretQuery(request.target)) + ' ' +
                       Printable(request.version) + '\n';
    for (const auto& [name, value] : request.headers)
        text += "  " + Printable(name) + ": " +
                (IsSecretHeader(name) ? "<hidden>" : Printable(value)) + '\n';
    const bool form =
        request.Header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
    const bool json = request.Header("Content-Type").rfind("application/json", 0) == 0;
    const std::string body = form   ? HideSecretFields(request.body)
                             : json ? HideSecretJson(request.body)
                                    : request.body;
    text += "  body (" + std::to_string(request.body.size()) + " bytes)";
    if (!body.empty())
        text += ": " + Printable(body);
    return text;
}

void TRequestLog::Write(long sequence, const THttpRequest& request) {
    std::lock_guard lock(mutex_);
    if (!file_)
        return;
    const std::string text = Format(sequence, request) + '\n';
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}

void TRequestLog::Note(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!file_)
        return;
    const std::string line = "  " + Printable(text) + '\n';
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

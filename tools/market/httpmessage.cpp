#include "tools/market/httpmessage.h"

#include <strings.h>

std::string THttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    }
    return {};
}

std::string_view THttpRequest::Path() const {
    const std::string_view t = target;
    return t.substr(0, t.find('?'));
}

std::string_view THttpRequest::Query() const {
    const std::string_view t = target;
    const size_t q = t.find('?');
    return q == std::string_view::npos ? std::string_view() : t.substr(q + 1);
}

std::string_view THttpRequest::QueryValue(std::string_view key) const {
    std::string_view rest = Query();
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const size_t eq = pair.find('=');
        if (pair.substr(0, eq) == key)
            return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        if (amp == std::string_view::npos)
            break;
        rest = rest.substr(amp + 1);
    }
    return {};
}

bool THttpRequest::WantsKeepAlive() const {
    const std::string connection = Header("Connection");
    const auto is = [&](const char* word) { return strcasecmp(connection.c_str(), word) == 0; };
    if (version == "HTTP/1.1")
        return !is("close");
    return is("keep-alive");
}

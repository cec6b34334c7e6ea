#pragma once

#include "tools/market/httpmessage.h"

#include <cstdio>
#include <mutex>
#include <string>

// Writes every request to a file or stderr, one block per request:
//
//   #12 POST /fetion.php HTTP/1.1
//     Host: 127.0.0.1:40123
//     body (58 bytes): username=13800000000&password=<hidden>&...
//
// Secrets are not written: the password field of a form body, the push
// bots' key, access_token, token and sign query parameters, the
// device_key, token and sign fields of a JSON body and the Authorization,
// Proxy-Authorization and Cookie headers show as <hidden>.
class TRequestLog final {
public:
    TRequestLog() = default;
    ~TRequestLog();
    TRequestLog(const TRequestLog&) = delete;
    TRequestLog& operator=(const TRequestLog&) = delete;

    // "-" for stderr, empty for no log. False with a reason when the file
    // cannot be opened.
    bool Open(const std::string& target, std::string* error);
    void Write(long sequence, const THttpRequest& request);
    // A free line, for events such as a decoded text message.
    void Note(const std::string& text);

    // The request as it is logged, without the trailing newline.
    static std::string Format(long sequence, const THttpRequest& request);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
};

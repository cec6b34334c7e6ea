#include "quote/gbk.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// iconv descriptors are expensive to open and not thread-safe; each thread
// keeps its own pair.
class Converter final {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(
                "系统的iconv不支持GB18030与UTF-8之间的转换，无法解码行情文字。");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Appends the conversion of [in, in+len) to out. Returns the number of
    // input bytes consumed before an invalid or incomplete sequence.
    size_t Append(const char* in, size_t len, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        size_t left = len;
        while (left > 0) {
            char buf[256];
            char* dst = buf;
            size_t room = sizeof buf;
            size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, dst - buf);
            if (r == static_cast<size_t>(-1) && errno != E2BIG)
                break;
        }
        return len - left;
    }

private:
    iconv_t cd_;
};

Converter& FromGbk() {
    thread_local Converter c("UTF-8", "GB18030");
    return c;
}

Converter& ToGbk() {
    thread_local Converter c("GB18030", "UTF-8");
    return c;
}

inline bool IsAscii(unsigned char c) {
    return c < 0x80;
}

std::string DecodeRunUncached(std::string_view run) {
    std::string out;
    const char* at = run.data();
    const char* const end = at + run.size();
    while (at < end) {
        at += FromGbk().Append(at, end - at, out);
        if (at < end) {
            out.append("\xEF\xBF\xBD");  // U+FFFD for the byte iconv refused
            ++at;
        }
    }
    return out;
}

// The multi-byte runs are security names, the same ones every few seconds;
// a small cache spares the codec call, which costs far more than the
// lookup. It is shared by every thread, since each refresh runs on a new
// one. It holds short runs only and is bounded by the bytes it keeps, so
// replies full of long or ever-new runs cannot grow it.
struct TRunCache {
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::mutex Mutex;
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> Runs;
    size_t Bytes = 0;
};

// Key, value and the map's own node and bucket.
constexpr size_t kRunOverhead = 96;

TRunCache& RunCache() {
    // Never destroyed: a worker may still decode while the program ends.
    static TRunCache* const cache = new TRunCache;
    return *cache;
}

void DecodeRun(std::string_view run, std::string& out) {
    if (run.size() > kGbkRunCacheLongest) {
        out += DecodeRunUncached(run);
        return;
    }
    TRunCache& cache = RunCache();
    {
        std::lock_guard<std::mutex> lock(cache.Mutex);
        if (auto it = cache.Runs.find(run); it != cache.Runs.end()) {
            out += it->second;
            return;
        }
    }
    // The codec runs outside the lock; two threads decoding the same new
    // run both insert it, and the second insert changes nothing.
    std::string decoded = DecodeRunUncached(run);
    out += decoded;
    const size_t cost = run.size() + decoded.size() + kRunOverhead;
    std::lock_guard<std::mutex> lock(cache.Mutex);
    if (cache.Runs.contains(run))
        return;
    if (cache.Bytes + cost > kGbkRunCacheBytes) {
        cache.Runs = {};  // also gives the buckets back
        cache.Bytes = 0;
    }
    cache.Runs.emplace(std::string(run), std::move(decoded));
    cache.Bytes += cost;
}

}  // namespace

std::string DecodeGbk(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        // Replies are almost all ASCII: copy those runs as they are and hand
        // only the multi-byte runs to the codec.
        const char* run = p;
#if defined(__SSE2__)
        // Sixteen bytes at a time, stopping on the first with its high bit.
        while (end - p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk))) {
                p += std::countr_zero(high);
                break;
            }
            p += 16;
        }
#endif
        // Eight bytes at a time while none has its high bit set.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        while (p < end && IsAscii(static_cast<unsigned char>(*p)))
            ++p;
        out.append(run, p - run);
        if (p == end)
            break;
        // A multi-byte run: lead bytes are >= 0x81, trail bytes may be ASCII,
        // so walk whole characters to find where the run ends.
        run = p;
        while (p < end && !IsAscii(static_cast<unsigned char>(*p))) {
            const auto lead = static_cast<unsigned char>(*p);
            if (lead == 0x80 || lead == 0xFF || p + 1 >= end) {
                ++p;
                continue;
            }
            const auto second = static_cast<unsigned char>(p[1]);
            if (second >= 0x30 && second <= 0x39)
                p += (p + 4 <= end) ? 4 : end - p;  // four-byte GB18030 form
            else
                p += 2;
        }
        DecodeRun(std::string_view(run, p - run), out);
    }
    return out;
}

size_t GbkRunCacheBytes() {
    TRunCache& cache = RunCache();
    std::lock_guard<std::mutex> lock(cache.Mutex);
    return cache.Bytes;
}

std::string EncodeGbk(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const char* at = utf8.data();
    const char* const end = at + utf8.size();
    while (at < end) {
        // ASCII stays as it is; every byte of a multi-byte UTF-8 character
        // is >= 0x80, so only whole characters reach the codec.
        const char* run = at;
        while (at < end && IsAscii(static_cast<unsigned char>(*at)))
            ++at;
        out.append(run, at - run);
        run = at;
        while (at < end && !IsAscii(static_cast<unsigned char>(*at)))
            ++at;
        const char* const runEnd = at;
        at = run;
        while (at < runEnd) {
            at += ToGbk().Append(at, runEnd - at, out);
            if (at < runEnd) {
                out.push_back('?');
                // Skip the rest of the broken UTF-8 sequence.
                ++at;
                while (at < runEnd && (static_cast<unsigned char>(*at) & 0xC0) == 0x80)
                    ++at;
            }
        }
    }
    return out;
}

int GbkByteCount(std::string_view utf8) {
    for (unsigned char c : utf8) {
        if (!IsAscii(c))
            return static_cast<int>(EncodeGbk(utf8).size());
    }
    return static_cast<int>(utf8.size());
}

std::string GbkPrefix(std::string_view utf8, int maxBytes) {
    size_t at = 0;
    int used = 0;
    while (at < utf8.size()) {
        size_t next = at + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        const std::string_view ch = utf8.substr(at, next - at);
        const int width = ch.size() == 1 ? 1 : static_cast<int>(EncodeGbk(ch).size());
        if (used + width > maxBytes)
            break;
        used += width;
        at = next;
    }
    return std::string(utf8.substr(0, at));
}

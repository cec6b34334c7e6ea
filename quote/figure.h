#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

// A short display figure ("10.060", "1,234,567", "0.60%", "10:30:00") held
// inline. The refresh rewrites some forty of them per security every few
// seconds; an inline buffer makes that a copy instead of a string
// operation, and a record snapshot a plain memory copy.
class TFigure {
public:
    static constexpr size_t kCapacity = 23;

    TFigure() = default;
    TFigure(std::string_view text) { Assign(text); }  // NOLINT: implicit by design
    TFigure(const char* text) { Assign(text); }       // NOLINT
    TFigure& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    TFigure& operator=(const char* text) {
        Assign(text);
        return *this;
    }
    TFigure& operator=(const std::string& text) {
        Assign(text);
        return *this;
    }

    std::string_view View() const { return std::string_view(data_, size_); }
    operator std::string_view() const { return View(); }  // NOLINT
    std::string Str() const { return std::string(data_, size_); }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }

    bool operator==(std::string_view other) const { return View() == other; }
    bool operator==(const TFigure& other) const { return View() == other.View(); }
    bool operator==(const char* other) const { return View() == other; }

private:
    void Assign(std::string_view text) {
        size_t n = text.size();
        if (n > kCapacity) {
            // Longer than any figure: cut at a character boundary.
            n = kCapacity;
            while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
                --n;
        }
        CopyShort(data_, text.data(), n);
        size_ = static_cast<unsigned char>(n);
    }

    // n <= kCapacity bytes as a few overlapping fixed-size moves: a library
    // call for every figure would cost more than the copy. Everything is
    // read before anything is written, so src may be this figure's own text.
    static void CopyShort(char* dst, const char* src, size_t n) {
        if (n >= 8) {
            uint64_t head, mid, tail;
            std::memcpy(&head, src, 8);
            std::memcpy(&mid, src + (n > 16 ? 8 : 0), 8);
            std::memcpy(&tail, src + n - 8, 8);
            std::memcpy(dst, &head, 8);
            std::memcpy(dst + (n > 16 ? 8 : 0), &mid, 8);
            std::memcpy(dst + n - 8, &tail, 8);
        } else if (n >= 4) {
            uint32_t head, tail;
            std::memcpy(&head, src, 4);
            std::memcpy(&tail, src + n - 4, 4);
            std::memcpy(dst, &head, 4);
            std::memcpy(dst + n - 4, &tail, 4);
        } else if (n > 0) {
            const char first = src[0], middle = src[n / 2], last = src[n - 1];
            dst[0] = first;
            dst[n / 2] = middle;
            dst[n - 1] = last;
        }
    }

    char data_[kCapacity];
    unsigned char size_ = 0;
};

inline std::ostream& operator<<(std::ostream& os, const TFigure& f) {
    return os << f.View();
}

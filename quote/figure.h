#pragma once

#include <algorithm>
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
        size_t n = std::min(text.size(), kCapacity);
        // Longer than any figure: cut at a character boundary.
        while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(data_, text.data(), n);
        size_ = static_cast<unsigned char>(n);
    }

    char data_[kCapacity];
    unsigned char size_ = 0;
};

inline std::ostream& operator<<(std::ostream& os, const TFigure& f) {
    return os << f.View();
}

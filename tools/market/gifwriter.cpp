#include "tools/market/gifwriter.h"

#include "tools/market/indexedimage.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

void PutWord(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Packs codes least significant bit first into 255-byte data sub-blocks.
class TCodeWriter final {
public:
    explicit TCodeWriter(std::string& out) : out_(out) {}

    void Put(int code, int width) {
        bits_ |= static_cast<uint32_t>(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            Byte(static_cast<uint8_t>(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void Finish() {
        if (count_ > 0)
            Byte(static_cast<uint8_t>(bits_ & 0xFF));
        bits_ = 0;
        count_ = 0;
        FlushBlock();
        out_.push_back(0);  // block terminator
    }

private:
    void Byte(uint8_t b) {
        block_.push_back(static_cast<char>(b));
        if (block_.size() == 255)
            FlushBlock();
    }
    void FlushBlock() {
        if (block_.empty())
            return;
        out_.push_back(static_cast<char>(block_.size()));
        out_ += block_;
        block_.clear();
    }

    std::string& out_;
    std::string block_;
    uint32_t bits_ = 0;
    int count_ = 0;
};

}  // namespace

std::string EncodeGif(const TIndexedImage& image) {
    const auto& palette = image.Palette();
    if (palette.empty() || palette.size() > 256)
        throw std::invalid_argument("a GIF palette holds 1 to 256 colours");
    int tableBits = 1;
    while ((1u << tableBits) < palette.size())
        ++tableBits;
    const int minCodeSize = tableBits < 2 ? 2 : tableBits;

    std::string out = "GIF89a";
    PutWord(out, image.Width());
    PutWord(out, image.Height());
    out.push_back(static_cast<char>(0x80 | ((tableBits - 1) << 4) | (tableBits - 1)));
    out.push_back(0);  // background colour index
    out.push_back(0);  // square pixels
    for (size_t i = 0; i < (1u << tableBits); ++i) {
        const TIndexedImage::TColor c =
            i < palette.size() ? palette[i] : TIndexedImage::TColor{0, 0, 0};
        out.push_back(static_cast<char>(c.r));
        out.push_back(static_cast<char>(c.g));
        out.push_back(static_cast<char>(c.b));
    }
    out.push_back(0x2C);  // image descriptor, whole screen, no local table
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, image.Width());
    PutWord(out, image.Height());
    out.push_back(0);
    out.push_back(static_cast<char>(minCodeSize));

    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    // The dictionary: (prefix code, pixel) -> code, open addressing over a
    // prime-sized table; small enough to clear cheaply at every reset.
    constexpr size_t kTableSize = 5003;
    std::vector<int32_t> keys(kTableSize, -1);
    std::vector<uint16_t> codes(kTableSize, 0);
    const auto slotOf = [&](int32_t key) {
        size_t h = static_cast<size_t>(key) % kTableSize;
        while (keys[h] != -1 && keys[h] != key)
            h = h + 1 == kTableSize ? 0 : h + 1;
        return h;
    };
    int width = minCodeSize + 1;
    int next = clear + 2;
    TCodeWriter writer(out);
    writer.Put(clear, width);

    const auto& pixels = image.Pixels();
    if (!pixels.empty()) {
        int current = pixels[0];
        for (size_t i = 1; i < pixels.size(); ++i) {
            const uint8_t pixel = pixels[i];
            const int32_t key = (current << 8) | pixel;
            const size_t slot = slotOf(key);
            if (keys[slot] == key) {
                current = codes[slot];
                continue;
            }
            writer.Put(current, width);
            if (next < 4096) {
                keys[slot] = key;
                codes[slot] = static_cast<uint16_t>(next);
                // The decoder widens its codes once the code it will assign
                // next no longer fits.
                if (next == (1 << width) && width < 12)
                    ++width;
                ++next;
            }
            if (next == 4096) {
                writer.Put(clear, width);
                std::fill(keys.begin(), keys.end(), -1);
                width = minCodeSize + 1;
                next = clear + 2;
            }
            current = pixel;
        }
        writer.Put(current, width);
    }
    writer.Put(end, width);
    writer.Finish();
    out.push_back(0x3B);
    return out;
}

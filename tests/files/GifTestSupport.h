// Helpers of the GIF tests: pictures to write, hand-made files to read, code streams.
#pragma once

#include "files/GIFImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kapturix::files::test {

/// An 8-bit picture with its own storage, handed to the writer through `source()`.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 8;
    std::vector<uint8_t> rows; // packed rows, top first
    std::vector<TGIFColor> palette;
    int usedColors = 0;

    TGIFSourceBitmap source() const {
        TGIFSourceBitmap b;
        b.Width = width;
        b.Height = height;
        b.BitsPerPixel = bitsPerPixel;
        b.Bits = rows.data();
        b.Stride = height > 0 ? ptrdiff_t(rows.size() / size_t(height)) : 0;
        b.ColorTable = palette;
        b.UsedColors = usedColors;
        return b;
    }
};

/// A palette of `count` distinct colours.
inline std::vector<TGIFColor> distinctPalette(int count) {
    std::vector<TGIFColor> p;
    for (int i = 0; i < count; ++i)
        p.push_back(TGIFColor{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    return p;
}

/// A deterministic pseudo-random byte sequence.
inline std::vector<uint8_t> noise(size_t count, uint32_t seed, int modulo = 256) {
    std::vector<uint8_t> out(count);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t((seed >> 24) % uint32_t(modulo));
    }
    return out;
}

/// An 8-bit picture of `pixels` (width × height) with a palette of `colors` entries.
inline IndexedPicture picture8(int width, int height, std::vector<uint8_t> pixels,
                               int colors = 256) {
    IndexedPicture p;
    p.width = width;
    p.height = height;
    p.rows = std::move(pixels);
    p.palette = distinctPalette(colors);
    p.usedColors = colors;
    return p;
}

inline std::vector<uint8_t> encode(TGIFImage& gif) {
    VectorByteSink sink;
    gif.SaveToStream(sink);
    return sink.bytes();
}

inline std::vector<uint8_t> encode(const IndexedPicture& picture) {
    TGIFImage gif;
    gif.Assign(picture.source());
    return encode(gif);
}

/// Packs codes least significant bit first, as GIF image data holds them.
class CodePacker {
public:
    void put(int code, int width) {
        acc_ |= uint64_t(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            bytes_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    std::vector<uint8_t> finish() {
        if (bits_ > 0)
            bytes_.push_back(uint8_t(acc_));
        bits_ = 0;
        acc_ = 0;
        return bytes_;
    }

private:
    std::vector<uint8_t> bytes_;
    uint64_t acc_ = 0;
    int bits_ = 0;
};

/// `data` as sub-blocks of at most `blockSize` bytes, then the 0 terminator if `terminate`.
inline std::vector<uint8_t> subBlocks(const std::vector<uint8_t>& data, size_t blockSize = 255,
                                      bool terminate = true) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at < data.size(); at += blockSize) {
        size_t n = std::min(blockSize, data.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + ptrdiff_t(at), data.begin() + ptrdiff_t(at + n));
    }
    if (terminate)
        out.push_back(0);
    return out;
}

/// LZW data (code size byte, sub-blocks, terminator) holding every pixel as its own code of
/// code size 8, with clear codes often enough that every code stays 9 bits wide.
inline std::vector<uint8_t> literalData(const std::vector<uint8_t>& pixels,
                                        bool startWithClear = true, bool withEnd = true) {
    CodePacker packer;
    int sinceClear = 0;
    if (startWithClear)
        packer.put(256, 9);
    for (uint8_t p : pixels) {
        if (sinceClear == 200) {
            packer.put(256, 9);
            sinceClear = 0;
        }
        packer.put(p, 9);
        ++sinceClear;
    }
    if (withEnd)
        packer.put(257, 9);
    std::vector<uint8_t> out{8};
    auto blocks = subBlocks(packer.finish());
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

/// Builds GIF files byte by byte.
class GifBytes {
public:
    GifBytes& raw(std::initializer_list<int> bytes) {
        for (int b : bytes)
            bytes_.push_back(uint8_t(b));
        return *this;
    }
    GifBytes& raw(const std::vector<uint8_t>& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    GifBytes& word(int value) { return raw({value & 0xFF, (value >> 8) & 0xFF}); }
    GifBytes& colors(const std::vector<TGIFColor>& table) {
        for (const auto& c : table)
            raw({c.Red, c.Green, c.Blue});
        return *this;
    }
    /// "GIF89a", the logical screen and, when given, a global table (2^n entries).
    GifBytes& header(int width, int height, const std::vector<TGIFColor>& global = {},
                     const char* signature = "GIF89a") {
        for (int i = 0; i < 6; ++i)
            bytes_.push_back(uint8_t(signature[i]));
        word(width).word(height);
        int packed = global.empty() ? 0 : 0x80 | (GIFBitsPerPixel(int(global.size())) - 1);
        raw({packed, 0, 0});
        return colors(global);
    }
    /// An image descriptor, its local table (2^n entries) when given, and `data`.
    GifBytes& image(int left, int top, int width, int height, const std::vector<uint8_t>& data,
                    const std::vector<TGIFColor>& local = {}, bool interlaced = false) {
        int packed = (interlaced ? 0x40 : 0) |
                     (local.empty() ? 0 : 0x80 | (GIFBitsPerPixel(int(local.size())) - 1));
        raw({0x2C}).word(left).word(top).word(width).word(height).raw({packed});
        colors(local);
        return raw(data);
    }
    GifBytes& trailer() { return raw({0x3B}); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

/// Loads `bytes`; collects the warnings' texts.
inline void load(TGIFImage& gif, const std::vector<uint8_t>& bytes,
                 std::vector<std::string>* warnings = nullptr) {
    if (warnings)
        gif.OnWarning = [warnings](const void*, TGIFSeverity, const std::string& text) {
            warnings->push_back(text);
        };
    ByteSource source(bytes);
    gif.LoadFromStream(source);
}

/// Two colours, black and white, as a table.
inline std::vector<TGIFColor> blackWhite() {
    return {TGIFColor{0, 0, 0}, TGIFColor{255, 255, 255}};
}

} // namespace kapturix::files::test

// Helpers of the PNG tests: pictures of every pixel format, the chunks of a PNG file.
#pragma once

#include "files/PNGFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kapturix::files::test {

using Bytes = std::vector<uint8_t>;

/// A picture of `format` whose pixels run through many raw values (every palette index,
/// every 5- and 6-bit channel value, bytes of all kinds), so that a codec that drops a bit,
/// swaps channels or shifts a row shows.
inline Picture everyValuePicture(int width, int height, PixelFormat format) {
    Picture p(width, height, format);
    const uint32_t mask = p.bitsPerPixel() >= 32 ? 0xFFFFFFFFu : (1u << p.bitsPerPixel()) - 1;
    uint32_t value = 0x9E3779B9u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            value = value * 1664525u + 1013904223u;
            const uint32_t step = uint32_t(y * width + x);
            // Palette pictures walk their indices in order; the others take scrambled values.
            p.setRawPixel(x, y, (p.hasPalette() ? step : value >> 3) & mask);
        }
    return p;
}

/// A picture made of the same colours as `p`, laid out as the screen's pixels are: 32 bits
/// per pixel with an unused byte that is not zero, which must not reach the file.
inline Picture withDirtyPadding(const Picture& p) {
    Picture out = p.converted(PixelFormat::Bits32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.row(y)[4 * x + 3] = uint8_t(0xA5 ^ x);
    return out;
}

struct Chunk {
    std::string type;
    Bytes data;
};

/// The chunks of a PNG file after its signature, in file order (as far as they are whole).
inline std::vector<Chunk> chunksOf(const Bytes& file) {
    std::vector<Chunk> chunks;
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 |
                              size_t(file[at + 2]) << 8 | file[at + 3];
        if (at + 12 + length > file.size())
            break;
        Chunk c;
        c.type.assign(file.begin() + long(at) + 4, file.begin() + long(at) + 8);
        c.data.assign(file.begin() + long(at) + 8, file.begin() + long(at + 8 + length));
        chunks.push_back(std::move(c));
        at += 12 + length;
    }
    return chunks;
}

/// The data of the first chunk of `type`; empty when there is none.
inline Bytes chunkData(const Bytes& file, const std::string& type) {
    for (const Chunk& c : chunksOf(file))
        if (c.type == type)
            return c.data;
    return {};
}

/// Bit depth and colour type of the file's IHDR; {0, 0} without one.
inline std::pair<int, int> depthAndColourType(const Bytes& file) {
    const Bytes ihdr = chunkData(file, "IHDR");
    return ihdr.size() == 13 ? std::pair<int, int>(ihdr[8], ihdr[9]) : std::pair<int, int>(0, 0);
}

inline Bytes savedAsPng(const Picture& picture) {
    VectorByteSink sink;
    writePngFile(picture, sink);
    return sink.bytes();
}

inline Picture loadedPng(const Bytes& file) {
    return readPngFile(ByteSource(file));
}

} // namespace kapturix::files::test

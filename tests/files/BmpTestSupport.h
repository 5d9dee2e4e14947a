// Helpers of the bitmap and icon tests: hand-made BITMAPINFOs, bitmap files and pictures.
#pragma once

#include "files/ByteSource.h"
#include "picture/Picture.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace kapturix::files::test {

using Bytes = std::vector<uint8_t>;

inline void putU16(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void putU32(Bytes& out, uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

inline uint32_t getU32(const Bytes& in, size_t at) {
    return uint32_t(in[at]) | (uint32_t(in[at + 1]) << 8) | (uint32_t(in[at + 2]) << 16) |
           (uint32_t(in[at + 3]) << 24);
}

inline uint16_t getU16(const Bytes& in, size_t at) {
    return uint16_t(in[at] | (in[at + 1] << 8));
}

/// The fields of a device-independent bitmap, written byte by byte as given (nothing is
/// checked, so broken bitmaps are as easy to make as good ones).
struct DibSpec {
    uint32_t headerSize = 40;
    int32_t width = 0;
    int32_t height = 0;
    int planes = 1;
    int bits = 8;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    uint32_t colorsUsed = 0;
    /// Red, green, blue (and alpha): after a 40-byte header, inside the longer headers.
    std::vector<uint32_t> masks;
    std::vector<Color> table; ///< RGBQUADs, or RGBTRIPLEs after a 12-byte header
    Bytes pixels;

    /// The BITMAPINFO: header, masks, colour table.
    Bytes info() const {
        Bytes out;
        putU32(out, headerSize);
        if (headerSize == 12) {
            putU16(out, uint32_t(width));
            putU16(out, uint32_t(height));
            putU16(out, uint32_t(planes));
            putU16(out, uint32_t(bits));
        } else {
            putU32(out, uint32_t(width));
            putU32(out, uint32_t(height));
            putU16(out, uint32_t(planes));
            putU16(out, uint32_t(bits));
            putU32(out, compression);
            putU32(out, imageSize);
            putU32(out, 3780);
            putU32(out, 3780);
            putU32(out, colorsUsed);
            putU32(out, 0);
            // 52-byte headers hold the colour masks, the longer ones the alpha mask too.
            const bool masksInside = headerSize >= 52;
            if (masksInside) {
                for (size_t i = 0; i < (headerSize == 52 ? 3u : 4u); ++i)
                    putU32(out, i < masks.size() ? masks[i] : 0);
            }
            // Odd sizes get at most a V5 header's bytes.
            while (out.size() < std::min<uint32_t>(headerSize, 124))
                out.push_back(0);
            if (!masksInside)
                for (uint32_t m : masks)
                    putU32(out, m);
        }
        for (Color c : table) {
            out.insert(out.end(), {colorBlue(c), colorGreen(c), colorRed(c)});
            if (headerSize != 12)
                out.push_back(0);
        }
        return out;
    }

    /// BITMAPINFO immediately followed by the pixels.
    Bytes packed() const {
        Bytes out = info();
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }

    /// A bitmap file: "BM", sizes and the pixel offset (the end of the BITMAPINFO unless
    /// given), the BITMAPINFO, the pixels.
    Bytes file(std::optional<uint32_t> pixelOffset = {}) const {
        const Bytes body = packed();
        Bytes out{'B', 'M'};
        putU32(out, uint32_t(14 + body.size()));
        putU32(out, 0);
        putU32(out, pixelOffset ? *pixelOffset : uint32_t(14 + info().size()));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

/// A deterministic pseudo-random byte sequence.
inline Bytes noiseBytes(size_t count, uint32_t seed) {
    Bytes out(count);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return out;
}

/// The colours of every pixel, row by row from the top, as red, green, blue bytes.
inline Bytes rgbOf(const Picture& picture) {
    Bytes out;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const Color c = picture.pixel(x, y);
            out.insert(out.end(), {colorRed(c), colorGreen(c), colorBlue(c)});
        }
    return out;
}

/// The colours of every pixel as rows of colours, for readable comparisons.
inline std::vector<std::vector<Color>> colorRows(const Picture& picture) {
    std::vector<std::vector<Color>> rows(size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            rows[size_t(y)].push_back(picture.pixel(x, y));
    return rows;
}

} // namespace kapturix::files::test

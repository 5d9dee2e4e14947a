// Rows of a picture's stored pixels decoded into blue, green, red bytes and encoded back, for
// the conversions and the drawing of the picture model.
#pragma once

#include "picture/PaletteMatcher.h"
#include "picture/Picture.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kapturix::pixel_rows {
// One channel of a direct-colour pixel: where it sits and how wide it is.
struct Channel {
    int shift = 0;
    int width = 8;

    explicit Channel(std::uint32_t mask) {
        // An empty mask has no set bit, so the search below would never end; width 0 makes
        // narrow() and widen() give 0.
        if (mask == 0) {
            width = 0;
            return;
        }
        while ((mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        width = 0;
        // Counts the lowest run of set bits: the 5-6-5 green mask 0x07E0 ends with shift 5 and
        // width 6.
        while (mask & 1) {
            mask >>= 1;
            ++width;
        }
        fillWidened();
    }

    // 8-bit value to the stored bits: the top `width` bits.
    std::uint32_t narrow(std::uint8_t v) const {
        // A channel wider than 8 bits takes the value in its top bits with zeros below: 255 in 10
        // bits becomes 1020.
        if (width >= 8) {
            return std::uint32_t(v) << (width - 8) << shift;
        }
        return (std::uint32_t(v) >> (8 - width)) << shift;
    }

    // Stored bits to 8 bits, repeating the top bits into the low ones.
    std::uint8_t widen(std::uint32_t pixel) const {
        // The mask drops the bits of neighbouring channels. Shifting by `width` needs a width
        // below 32, which a valid layout's limit of 16 bits ensures.
        const std::uint32_t c = (pixel >> shift) & ((std::uint32_t(1) << width) - 1);
        return width >= 8 ? std::uint8_t(c >> (width - 8)) : widened[c];
    }

    // Indexed by the stored channel value and filled for widths 1 to 7; widen() shifts wider
    // channels instead, so for them the table stays zero.
    std::array<std::uint8_t, 256> widened{};

    void fillWidened() {
        if (width == 0 || width >= 8) {
            return;
        }
        // The value is laid down again `width` bits lower until 8 bits are covered, so the largest
        // value gives exactly 255. With 5 bits, 25 gives 200 | 6 = 206.
        for (std::uint32_t c = 0; c < (std::uint32_t(1) << width); ++c) {
            std::uint32_t out = 0;
            for (int filled = 0; filled < 8; filled += width) {
                out |= (c << (8 - width)) >> filled;
            }
            widened[c] = std::uint8_t(out);
        }
    }
};

// The layouts that have loops of their own in decode() and encode(); None goes through the channel
// masks pixel by pixel.
enum class Fast { None, Bgr24, Bgrx32, Rgb555, Rgb565 };

// Compares the whole layout, storage size included, so pixels of 3 and 4 bytes with equal masks
// are told apart.
inline Fast fastKind(const ChannelLayout& layout) {
    if (layout == layoutOf24Bit()) {
        return Fast::Bgr24;
    }
    if (layout == layoutOf15Bit()) {
        return Fast::Rgb555;
    }
    if (layout == layoutOf16Bit()) {
        return Fast::Rgb565;
    }
    if (layout == layoutOf32Bit()) {
        return Fast::Bgrx32;
    }
    return Fast::None;
}

// Assembles the pixel byte by byte, so `p` needs no alignment and the host's byte order does not
// matter. `bytes` must be 2, 3 or 4.
inline std::uint32_t loadPixel(const std::uint8_t* p, int bytes) {
    std::uint32_t v = p[0] | (std::uint32_t(p[1]) << 8);
    if (bytes > 2) {
        v |= std::uint32_t(p[2]) << 16;
    }
    if (bytes > 3) {
        v |= std::uint32_t(p[3]) << 24;
    }
    return v;
}

// Touches exactly `bytes` bytes (2 to 4), so a 3-byte pixel leaves the first byte of the next one
// alone.
inline void storePixel(std::uint8_t* p, int bytes, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    if (bytes > 2) {
        p[2] = std::uint8_t(v >> 16);
    }
    if (bytes > 3) {
        p[3] = std::uint8_t(v >> 24);
    }
}

template <int Bits> std::uint32_t readIndexOf(const std::uint8_t* row, int x) {
    if (Bits == 1) {
        // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5.
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    if (Bits == 4) {
        // An even x is the high half of its byte, an odd x the low half: x = 5 reads the low half
        // of byte 2.
        return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    }
    return row[x];
}

template <int Bits> void writeIndexOf(std::uint8_t* row, int x, std::uint32_t index) {
    if (Bits == 1) {
        const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
        // The other seven pixels of the byte are kept, so a run may start or end in the middle of
        // a byte.
        row[x >> 3] = std::uint8_t((index & 1) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
    } else if (Bits == 4) {
        const int shift = (x & 1) ? 0 : 4;
        // Clears this pixel's half and keeps the other; an index above 15 loses its upper bits.
        row[x >> 1] = std::uint8_t((row[x >> 1] & ~(0x0F << shift)) | ((index & 0x0F) << shift));
    } else {
        row[x] = std::uint8_t(index);
    }
}

// Picks the template at run time for callers that access single pixels; any depth other than 1 or
// 4 is read as whole bytes.
inline std::uint32_t readIndex(const std::uint8_t* row, int x, int bits) {
    switch (bits) {
    case 1:
        return readIndexOf<1>(row, x);
    case 4:
        return readIndexOf<4>(row, x);
    default:
        return readIndexOf<8>(row, x);
    }
}

inline void writeIndex(std::uint8_t* row, int x, int bits, std::uint32_t index) {
    switch (bits) {
    case 1:
        return writeIndexOf<1>(row, x, index);
    case 4:
        return writeIndexOf<4>(row, x, index);
    default:
        return writeIndexOf<8>(row, x, index);
    }
}

// Turns stored pixels of one picture into blue, green, red bytes.
class RowDecoder {
public:
    explicit RowDecoder(const Picture& picture)
        : bits_(picture.bitsPerPixel()), layout_(picture.layout()), red_(layout_.redMask),
          green_(layout_.greenMask), blue_(layout_.blueMask) {
        if (picture.hasPalette()) {
            // Entries past the end of a short palette stay zero, so an index without a colour
            // decodes to black.
            table_.fill(0);
            const Palette& palette = picture.palette();
            for (std::size_t i = 0; i < palette.size(); ++i) {
                table_[3 * i] = colorBlue(palette[i]);
                table_[3 * i + 1] = colorGreen(palette[i]);
                table_[3 * i + 2] = colorRed(palette[i]);
            }
        } else {
            fast_ = fastKind(layout_);
        }
    }

    // `x0` counts pixels from the start of `row`, while `bgr` is filled from its own start and
    // needs room for 3 * count bytes.
    void decode(const std::uint8_t* row, int x0, int count, std::uint8_t* bgr) const {
        switch (bits_) {
        case 1:
            return decodeIndices<1>(row, x0, count, bgr);
        case 4:
            return decodeIndices<4>(row, x0, count, bgr);
        case 8:
            return decodeIndices<8>(row, x0, count, bgr);
        default:
            break;
        }
        const int bytes = bits_ / 8;
        const std::uint8_t* p = row + std::size_t(x0) * bytes;
        if (fast_ == Fast::Bgr24) {
            std::memcpy(bgr, p, std::size_t(count) * 3);
            return;
        }
        if (fast_ == Fast::Bgrx32) {
            for (int i = 0; i < count; ++i, p += 4, bgr += 3) {
                bgr[0] = p[0];
                bgr[1] = p[1];
                bgr[2] = p[2];
            }
            return;
        }
        if (fast_ == Fast::Rgb555 || fast_ == Fast::Rgb565) {
            // Green's width also places red: it starts at bit 11 in 5-6-5 and at bit 10 in 5-5-5,
            // where the mask of 31 drops the unused top bit.
            const int greenBits = fast_ == Fast::Rgb565 ? 6 : 5;
            const std::uint32_t greenMask = (1u << greenBits) - 1;
            for (int i = 0; i < count; ++i, p += 2, bgr += 3) {
                const std::uint32_t v = p[0] | (std::uint32_t(p[1]) << 8);
                bgr[0] = blue_.widened[v & 31];
                bgr[1] = green_.widened[(v >> 5) & greenMask];
                bgr[2] = red_.widened[(v >> (5 + greenBits)) & 31];
            }
            return;
        }
        for (int i = 0; i < count; ++i, p += bytes, bgr += 3) {
            const std::uint32_t v = loadPixel(p, bytes);
            bgr[0] = blue_.widen(v);
            bgr[1] = green_.widen(v);
            bgr[2] = red_.widen(v);
        }
    }

private:
    template <int Bits>
    void decodeIndices(const std::uint8_t* row, int x0, int count, std::uint8_t* bgr) const {
        // `Bits` is a template argument, so the depth is settled outside the loop and each pixel
        // costs one index read and one table lookup.
        for (int i = 0; i < count; ++i, bgr += 3) {
            const std::uint8_t* c = &table_[3 * readIndexOf<Bits>(row, x0 + i)];
            bgr[0] = c[0];
            bgr[1] = c[1];
            bgr[2] = c[2];
        }
    }

    int bits_;
    // Must stay declared before the channels: members are initialised in declaration order, and
    // the channels read their masks from here.
    ChannelLayout layout_;
    Channel red_, green_, blue_;
    Fast fast_ = Fast::None;
    std::array<std::uint8_t, 256 * 3> table_{};
};

// Turns blue, green, red bytes into stored pixels of one picture.
class RowEncoder {
public:
    explicit RowEncoder(const Picture& picture)
        : bits_(picture.bitsPerPixel()), layout_(picture.layout()), red_(layout_.redMask),
          green_(layout_.greenMask), blue_(layout_.blueMask) {
        if (picture.hasPalette()) {
            // The encoder holds a shared handle, so the matcher lives at least as long as the
            // encoder does.
            matcher_ = matcherFor(picture.palette());
        } else {
            fast_ = fastKind(layout_);
        }
    }

    // Gives a palette index for a palette picture, else a pixel word for storePixel(). The
    // arguments come in stored byte order, blue first, whereas nearest() takes red first.
    std::uint32_t value(std::uint8_t b, std::uint8_t g, std::uint8_t r) const {
        if (matcher_) {
            return matcher_->nearest(r, g, b);
        }
        return red_.narrow(r) | green_.narrow(g) | blue_.narrow(b);
    }

    void encode(const std::uint8_t* bgr, int x0, int count, std::uint8_t* row) const {
        switch (bits_) {
        case 1:
            return encodeIndices<1>(bgr, x0, count, row);
        case 4:
            return encodeIndices<4>(bgr, x0, count, row);
        case 8:
            return encodeIndices<8>(bgr, x0, count, row);
        default:
            break;
        }
        const int bytes = bits_ / 8;
        std::uint8_t* p = row + std::size_t(x0) * bytes;
        if (fast_ == Fast::Bgr24) {
            std::memcpy(p, bgr, std::size_t(count) * 3);
            return;
        }
        if (fast_ == Fast::Bgrx32) {
            for (int i = 0; i < count; ++i, p += 4, bgr += 3) {
                p[0] = bgr[0];
                p[1] = bgr[1];
                p[2] = bgr[2];
                // The unused byte gets a fixed value, so equal colours give equal stored bytes.
                p[3] = 0;
            }
            return;
        }
        if (fast_ == Fast::Rgb555 || fast_ == Fast::Rgb565) {
            const int greenBits = fast_ == Fast::Rgb565 ? 6 : 5;
            for (int i = 0; i < count; ++i, p += 2, bgr += 3) {
                // Cuts off the low bits just as narrow() does. In 5-6-5, blue 16, green 130, red
                // 255 become 2, 32 and 31, together 0xFC02, stored as 02 FC.
                const std::uint32_t v = (std::uint32_t(bgr[2] >> 3) << (5 + greenBits)) |
                                        (std::uint32_t(bgr[1] >> (8 - greenBits)) << 5) |
                                        std::uint32_t(bgr[0] >> 3);
                p[0] = std::uint8_t(v);
                p[1] = std::uint8_t(v >> 8);
            }
            return;
        }
        for (int i = 0; i < count; ++i, p += bytes, bgr += 3) {
            storePixel(p, bytes, value(bgr[0], bgr[1], bgr[2]));
        }
    }

private:
    template <int Bits>
    void encodeIndices(const std::uint8_t* bgr, int x0, int count, std::uint8_t* row) const {
        for (int i = 0; i < count; ++i, bgr += 3) {
            // Uses `matcher_` without a check, so a picture of 1, 4 or 8 bits per pixel must have
            // a palette.
            writeIndexOf<Bits>(row, x0 + i, matcher_->nearest(bgr[2], bgr[1], bgr[0]));
        }
    }

    int bits_;
    ChannelLayout layout_;
    Channel red_, green_, blue_;
    Fast fast_ = Fast::None;
    std::shared_ptr<PaletteMatcher> matcher_;
};

} // namespace kapturix::pixel_rows

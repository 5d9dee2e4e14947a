// Pixel storage, colour conversion between the formats, stretch copies and simple drawing.
#include "picture/Picture.h"

#include "picture/PaletteMatcher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace kapturix {
namespace {

int paletteBits(PixelFormat format) {
    const int bits = fixedColorBits(format);
    return bits <= 8 ? bits : 0;
}

// One channel of a direct-colour pixel: where it sits and how wide it is.
struct Channel {
    int shift = 0;
    int width = 8;

    explicit Channel(std::uint32_t mask) {
        if (mask == 0) {
            width = 0;
            return;
        }
        while ((mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        width = 0;
        while (mask & 1) {
            mask >>= 1;
            ++width;
        }
        fillWidened();
    }

    // 8-bit value to the stored bits: the top `width` bits.
    std::uint32_t narrow(std::uint8_t v) const {
        if (width >= 8) {
            return std::uint32_t(v) << (width - 8) << shift;
        }
        return (std::uint32_t(v) >> (8 - width)) << shift;
    }

    // Stored bits to 8 bits, repeating the top bits into the low ones.
    std::uint8_t widen(std::uint32_t pixel) const {
        const std::uint32_t c = (pixel >> shift) & ((std::uint32_t(1) << width) - 1);
        return width >= 8 ? std::uint8_t(c >> (width - 8)) : widened[c];
    }

    std::array<std::uint8_t, 256> widened{};

    void fillWidened() {
        if (width == 0 || width >= 8) {
            return;
        }
        for (std::uint32_t c = 0; c < (std::uint32_t(1) << width); ++c) {
            std::uint32_t out = 0;
            for (int filled = 0; filled < 8; filled += width) {
                out |= (c << (8 - width)) >> filled;
            }
            widened[c] = std::uint8_t(out);
        }
    }
};

enum class Fast { None, Bgr24, Bgrx32, Rgb555, Rgb565 };

Fast fastKind(const ChannelLayout& layout) {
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

std::uint32_t loadPixel(const std::uint8_t* p, int bytes) {
    std::uint32_t v = p[0] | (std::uint32_t(p[1]) << 8);
    if (bytes > 2) {
        v |= std::uint32_t(p[2]) << 16;
    }
    if (bytes > 3) {
        v |= std::uint32_t(p[3]) << 24;
    }
    return v;
}

void storePixel(std::uint8_t* p, int bytes, std::uint32_t v) {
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
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    if (Bits == 4) {
        return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    }
    return row[x];
}

template <int Bits> void writeIndexOf(std::uint8_t* row, int x, std::uint32_t index) {
    if (Bits == 1) {
        const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
        row[x >> 3] = std::uint8_t((index & 1) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
    } else if (Bits == 4) {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = std::uint8_t((row[x >> 1] & ~(0x0F << shift)) | ((index & 0x0F) << shift));
    } else {
        row[x] = std::uint8_t(index);
    }
}

std::uint32_t readIndex(const std::uint8_t* row, int x, int bits) {
    switch (bits) {
    case 1:
        return readIndexOf<1>(row, x);
    case 4:
        return readIndexOf<4>(row, x);
    default:
        return readIndexOf<8>(row, x);
    }
}

void writeIndex(std::uint8_t* row, int x, int bits, std::uint32_t index) {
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
        for (int i = 0; i < count; ++i, bgr += 3) {
            const std::uint8_t* c = &table_[3 * readIndexOf<Bits>(row, x0 + i)];
            bgr[0] = c[0];
            bgr[1] = c[1];
            bgr[2] = c[2];
        }
    }

    int bits_;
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
            matcher_ = &matcherFor(picture.palette());
        } else {
            fast_ = fastKind(layout_);
        }
    }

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
                p[3] = 0;
            }
            return;
        }
        if (fast_ == Fast::Rgb555 || fast_ == Fast::Rgb565) {
            const int greenBits = fast_ == Fast::Rgb565 ? 6 : 5;
            for (int i = 0; i < count; ++i, p += 2, bgr += 3) {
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
            writeIndexOf<Bits>(row, x0 + i, matcher_->nearest(bgr[2], bgr[1], bgr[0]));
        }
    }

    int bits_;
    ChannelLayout layout_;
    Channel red_, green_, blue_;
    Fast fast_ = Fast::None;
    PaletteMatcher* matcher_ = nullptr;
};

std::string sizeText(long long width, long long height, int bits) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels at " +
           std::to_string(bits) + " bits per pixel";
}

// The clipped span [begin, end) of a target range on an axis of `limit` pixels.
std::pair<int, int> clipSpan(int start, int length, int limit) {
    const long long begin = std::max<long long>(start, 0);
    const long long end = std::min<long long>(static_cast<long long>(start) + length, limit);
    return {int(begin), int(std::max(begin, end))};
}

// Nearest-neighbour source coordinate of target offset `i` out of `targetLength`, sampling
// at pixel centres.
int sourceCoordinate(long long i, long long targetLength, long long sourceLength) {
    return int(((2 * i + 1) * sourceLength) / (2 * targetLength));
}

} // namespace

Picture::Picture() : Picture(0, 0, PixelFormat::Display) {}

Picture::Picture(int width, int height, PixelFormat format) : format_(format) {
    switch (format) {
    case PixelFormat::Display:
        layout_ = displayFormat().layout;
        displayDepth_ = displayFormat().depth;
        allocate(width, height, layout_.bitsPerPixel);
        break;
    case PixelFormat::Bits1:
    case PixelFormat::Bits4:
    case PixelFormat::Bits8:
        palette_ = Palette::defaultFor(format);
        allocate(width, height, paletteBits(format));
        break;
    case PixelFormat::Bits15:
        layout_ = layoutOf15Bit();
        allocate(width, height, 16);
        break;
    case PixelFormat::Bits16:
        layout_ = layoutOf16Bit();
        allocate(width, height, 16);
        break;
    case PixelFormat::Bits24:
        layout_ = layoutOf24Bit();
        allocate(width, height, 24);
        break;
    case PixelFormat::Bits32:
        layout_ = layoutOf32Bit();
        allocate(width, height, 32);
        break;
    default:
        throw PictureError("Unknown pixel format " + std::to_string(formatCode(format)));
    }
}

Picture::Picture(int width, int height, PixelFormat format, Palette palette) : format_(format) {
    const int bits = paletteBits(format);
    if (bits == 0) {
        throw PictureError("Only 1, 4 and 8 bit pictures have a palette");
    }
    if (palette.size() > (std::size_t(1) << bits)) {
        throw PictureError("Palette too large for " + std::to_string(bits) + " bits per pixel");
    }
    palette_ = std::move(palette);
    allocate(width, height, bits);
}

Picture::Picture(int width, int height, const ChannelLayout& layout) : layout_(layout) {
    if (!layout.isValid()) {
        throw PictureError("Invalid channel layout");
    }
    if (layout == layoutOf15Bit()) {
        format_ = PixelFormat::Bits15;
    } else if (layout == layoutOf16Bit()) {
        format_ = PixelFormat::Bits16;
    } else if (layout == layoutOf24Bit()) {
        format_ = PixelFormat::Bits24;
    } else if (layout == layoutOf32Bit()) {
        format_ = PixelFormat::Bits32;
    } else {
        format_ = PixelFormat::Custom;
    }
    allocate(width, height, layout.bitsPerPixel);
}

Picture::Picture(Picture&& o) noexcept
    : width_(o.width_), height_(o.height_), format_(o.format_), bitsPerPixel_(o.bitsPerPixel_),
      displayDepth_(o.displayDepth_), stride_(o.stride_), layout_(o.layout_),
      palette_(std::move(o.palette_)), pixels_(std::move(o.pixels_)) {
    o.width_ = o.height_ = 0;
    o.stride_ = 0;
}

Picture& Picture::operator=(Picture&& o) noexcept {
    if (this != &o) {
        width_ = o.width_;
        height_ = o.height_;
        format_ = o.format_;
        bitsPerPixel_ = o.bitsPerPixel_;
        displayDepth_ = o.displayDepth_;
        stride_ = o.stride_;
        layout_ = o.layout_;
        palette_ = std::move(o.palette_);
        pixels_ = std::move(o.pixels_);
        o.width_ = o.height_ = 0;
        o.stride_ = 0;
    }
    return *this;
}

std::size_t Picture::storageBytes(int width, int height, int bitsPerPixel) {
    if (width < 0 || height < 0) {
        throw PictureError("Invalid picture size " + sizeText(width, height, bitsPerPixel));
    }
    const std::uint64_t stride = (std::uint64_t(width) * std::uint64_t(bitsPerPixel) + 7) / 8;
    const std::uint64_t bytes = stride * std::uint64_t(height);
    if (bytes > kMaxPictureBytes) {
        throw PictureError("Picture too large: " + sizeText(width, height, bitsPerPixel));
    }
    return std::size_t(bytes);
}

void Picture::allocate(int width, int height, int bitsPerPixel, bool zeroed) {
    const std::size_t bytes = storageBytes(width, height, bitsPerPixel);
    try {
        // Rows of 1- and 4-bit pixels may end in padding bits that no pixel write touches
        // and comparisons see, so those pictures always start cleared (they are small).
        pixels_ = PixelStorage(bytes, zeroed || bitsPerPixel < 8);
    } catch (const std::bad_alloc&) {
        throw PictureError("Out of memory for a picture of " +
                           sizeText(width, height, bitsPerPixel));
    }
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    stride_ = (std::size_t(width) * std::size_t(bitsPerPixel) + 7) / 8;
}

void Picture::recreate(int width, int height, PixelFormat format) {
    Picture fresh(0, 0, format);
    const std::size_t bytes = storageBytes(width, height, fresh.bitsPerPixel_);
    // Shared bytes are not kept: they would be copied at the first write, only to be
    // overwritten.
    if (bytes == pixels_.size() && !pixels_.isShared()) {
        fresh.pixels_ = std::move(pixels_);
        if (fresh.bitsPerPixel_ < 8 && bytes) {
            std::memset(fresh.pixels_.data(), 0, bytes); // the padding bits, as in allocate()
        }
        fresh.width_ = width;
        fresh.height_ = height;
        fresh.stride_ = (std::size_t(width) * std::size_t(fresh.bitsPerPixel_) + 7) / 8;
    } else {
        fresh.allocate(width, height, fresh.bitsPerPixel_, false);
    }
    *this = std::move(fresh);
}

Picture Picture::uninitialised(int width, int height, PixelFormat format) {
    Picture fresh(0, 0, format);
    fresh.allocate(width, height, fresh.bitsPerPixel_, false);
    return fresh;
}

namespace {

// The bits of a direct-colour pixel of `bitsPerPixel` that none of its channels uses; 0 for
// palette pixels, whose every bit is part of the index.
std::uint32_t unusedPixelBits(const ChannelLayout& layout, int bitsPerPixel) {
    if (bitsPerPixel <= 8) {
        return 0;
    }
    const std::uint32_t all =
        bitsPerPixel >= 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << bitsPerPixel) - 1;
    return all & ~(layout.redMask | layout.greenMask | layout.blueMask);
}

// The padding bits of the last byte of a 1- or 4-bit row; 0 when its pixels fill it.
std::uint8_t paddingOfLastByte(int width, int bitsPerPixel) {
    const int usedInLast = int((std::uint64_t(width) * std::uint64_t(bitsPerPixel)) % 8);
    return usedInLast ? std::uint8_t(0xFF >> usedInLast) : 0;
}

// The word of 2- or 4-byte pixels that are all `pixel`.
std::uint64_t repeatedPixel(std::uint32_t pixel, int bytes) {
    std::uint64_t word = 0;
    for (int at = 0; at < 8; at += bytes) {
        word |= std::uint64_t(pixel) << (8 * at);
    }
    return word;
}

// The OR of a row of 2- or 4-byte pixels, read eight bytes at a time: a word starts at a
// multiple of eight bytes, so its pixels line up with repeatedPixel().
std::uint64_t orOfWords(const std::uint8_t* row, std::size_t bytes) {
    std::uint64_t seen = 0;
    std::size_t at = 0;
    for (; at + 8 <= bytes; at += 8) {
        std::uint64_t v;
        std::memcpy(&v, row + at, 8);
        seen |= v;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, row + at, bytes - at);
    return seen | tail;
}

// The same row ANDed with `keep`.
void keepWordBits(std::uint8_t* row, std::size_t bytes, std::uint64_t keep) {
    std::size_t at = 0;
    for (; at + 8 <= bytes; at += 8) {
        std::uint64_t v;
        std::memcpy(&v, row + at, 8);
        v &= keep;
        std::memcpy(row + at, &v, 8);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, row + at, bytes - at);
    tail &= keep;
    std::memcpy(row + at, &tail, bytes - at);
}

// The OR of a row of 3-byte pixels.
std::uint32_t orOfTriples(const std::uint8_t* row, std::size_t count) {
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        seen |= std::uint32_t(row[i * 3]) | (std::uint32_t(row[i * 3 + 1]) << 8) |
                (std::uint32_t(row[i * 3 + 2]) << 16);
    }
    return seen;
}

// The same row's bytes ANDed with the bytes of `keep`.
void keepTripleBits(std::uint8_t* row, std::size_t count, std::uint32_t keep) {
    for (std::size_t i = 0; i < count * 3; ++i) {
        row[i] &= std::uint8_t(keep >> (8 * (i % 3)));
    }
}

} // namespace

bool Picture::unusedBitsClearInRow(int y) const {
    if (bitsPerPixel_ < 8) {
        return stride_ == 0 ||
               (row(y)[stride_ - 1] & paddingOfLastByte(width_, bitsPerPixel_)) == 0;
    }
    const std::uint32_t unused = unusedPixelBits(layout_, bitsPerPixel_);
    if (unused == 0) {
        return true;
    }
    const int bytes = bitsPerPixel_ / 8;
    if (bytes == 3) {
        return (orOfTriples(row(y), std::size_t(width_)) & unused) == 0;
    }
    return (orOfWords(row(y), stride_) & repeatedPixel(unused, bytes)) == 0;
}

void Picture::clearUnusedBitsInRow(int y) {
    if (bitsPerPixel_ < 8) {
        if (stride_ != 0) {
            row(y)[stride_ - 1] &= std::uint8_t(~paddingOfLastByte(width_, bitsPerPixel_));
        }
        return;
    }
    const std::uint32_t unused = unusedPixelBits(layout_, bitsPerPixel_);
    if (unused == 0) {
        return;
    }
    const int bytes = bitsPerPixel_ / 8;
    if (bytes == 3) {
        keepTripleBits(row(y), std::size_t(width_), ~unused);
    } else {
        keepWordBits(row(y), stride_, ~repeatedPixel(unused, bytes));
    }
}

bool Picture::unusedBitsClear() const {
    for (int y = 0; y < height_; ++y) {
        if (!unusedBitsClearInRow(y)) {
            return false;
        }
    }
    return true;
}

void Picture::clearUnusedBits() {
    // Bytes of its own are cleared in one pass; of shared bytes only rows that need it are
    // written, so a clean shared copy stays shared.
    const bool shared = pixels_.isShared();
    for (int y = 0; y < height_; ++y) {
        if (!shared || !unusedBitsClearInRow(y)) {
            clearUnusedBitsInRow(y);
        }
    }
}

Picture Picture::sharedCopy() const {
    Picture copy;
    copy.format_ = format_;
    copy.width_ = width_;
    copy.height_ = height_;
    copy.bitsPerPixel_ = bitsPerPixel_;
    copy.displayDepth_ = displayDepth_;
    copy.stride_ = stride_;
    copy.layout_ = layout_;
    copy.palette_ = palette_;
    copy.pixels_ = PixelStorage::sharing(pixels_);
    return copy;
}

Picture Picture::overLentStorage(int width, int height, PixelFormat format,
                                 std::shared_ptr<std::uint8_t> block) {
    Picture lent(0, 0, format);
    if (lent.hasPalette()) {
        throw PictureError("Only direct-colour pictures can use lent storage");
    }
    const std::size_t bytes = storageBytes(width, height, lent.bitsPerPixel_);
    lent.pixels_ = PixelStorage(std::move(block), bytes);
    lent.width_ = width;
    lent.height_ = height;
    lent.stride_ = (std::size_t(width) * std::size_t(lent.bitsPerPixel_) + 7) / 8;
    return lent;
}

int Picture::colorBits() const {
    if (format_ == PixelFormat::Display)
        return displayDepth_;
    const int fixed = fixedColorBits(format_);
    return fixed ? fixed : bitsPerPixel_;
}

std::uint64_t Picture::colorCount() const {
    const int bits = hasPalette() ? bitsPerPixel_ : layout_.colorBits();
    return std::uint64_t(1) << std::min(bits, 48);
}

void Picture::setPalette(Palette palette) {
    if (!hasPalette()) {
        throw PictureError("A direct-colour picture has no palette");
    }
    if (palette.size() > (std::size_t(1) << bitsPerPixel_)) {
        throw PictureError("Palette too large for " + std::to_string(bitsPerPixel_) +
                           " bits per pixel");
    }
    palette_ = std::move(palette);
}

void Picture::checkInside(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        throw PictureError("Pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                           ") outside a picture of " + std::to_string(width_) + " x " +
                           std::to_string(height_));
    }
}

std::uint32_t Picture::rawPixel(int x, int y) const {
    checkInside(x, y);
    if (hasPalette()) {
        return readIndex(row(y), x, bitsPerPixel_);
    }
    const int bytes = bitsPerPixel_ / 8;
    return loadPixel(row(y) + std::size_t(x) * bytes, bytes);
}

void Picture::setRawPixel(int x, int y, std::uint32_t value) {
    checkInside(x, y);
    if (hasPalette()) {
        writeIndex(row(y), x, bitsPerPixel_, value);
        return;
    }
    const int bytes = bitsPerPixel_ / 8;
    storePixel(row(y) + std::size_t(x) * bytes, bytes, value);
}

Color Picture::pixel(int x, int y) const {
    checkInside(x, y);
    std::uint8_t bgr[3];
    RowDecoder(*this).decode(row(y), x, 1, bgr);
    return rgbColor(bgr[2], bgr[1], bgr[0]);
}

void Picture::setPixel(int x, int y, Color c) {
    checkInside(x, y);
    const std::uint8_t bgr[3] = {colorBlue(c), colorGreen(c), colorRed(c)};
    RowEncoder(*this).encode(bgr, x, 1, row(y));
}

void Picture::readRow24(int y, std::uint8_t* bgr) const {
    if (y < 0 || y >= height_) {
        throw PictureError("Row " + std::to_string(y) + " outside the picture");
    }
    RowDecoder(*this).decode(row(y), 0, width_, bgr);
}

void Picture::writeRow24(int y, const std::uint8_t* bgr) {
    if (y < 0 || y >= height_) {
        throw PictureError("Row " + std::to_string(y) + " outside the picture");
    }
    RowEncoder(*this).encode(bgr, 0, width_, row(y));
}

bool Picture::sameEncoding(const Picture& o) const {
    if (bitsPerPixel_ != o.bitsPerPixel_ || hasPalette() != o.hasPalette()) {
        return false;
    }
    return hasPalette() ? palette_ == o.palette_ : layout_ == o.layout_;
}

bool Picture::operator==(const Picture& o) const {
    return width_ == o.width_ && height_ == o.height_ && format_ == o.format_ && sameEncoding(o) &&
           pixels_ == o.pixels_;
}

void Picture::setPixelFormat(PixelFormat format) {
    if (format == format_) {
        return;
    }
    Picture target = uninitialised(width_, height_, format);
    if (sameEncoding(target)) {
        target.pixels_ = std::move(pixels_);
    } else {
        const RowDecoder decoder(*this);
        const RowEncoder encoder(target);
        std::vector<std::uint8_t> line(std::size_t(width_) * 3);
        for (int y = 0; y < height_; ++y) {
            decoder.decode(row(y), 0, width_, line.data());
            encoder.encode(line.data(), 0, width_, target.row(y));
        }
    }
    *this = std::move(target);
}

Picture Picture::converted(PixelFormat format) const {
    Picture copy(*this);
    copy.setPixelFormat(format);
    return copy;
}

void Picture::fill(Color c) {
    if (isEmpty()) {
        return;
    }
    const std::uint8_t bgr[3] = {colorBlue(c), colorGreen(c), colorRed(c)};
    const RowEncoder encoder(*this);
    if (bitsPerPixel_ >= 8) {
        // One pixel gives the bytes; repeat them over the first row.
        encoder.encode(bgr, 0, 1, row(0));
        const std::size_t bytes = std::size_t(bitsPerPixel_ / 8);
        for (std::size_t i = bytes; i < stride_; ++i) {
            row(0)[i] = row(0)[i - bytes];
        }
    } else {
        for (int x = 0; x < width_; ++x) {
            encoder.encode(bgr, x, 1, row(0));
        }
    }
    for (int y = 1; y < height_; ++y) {
        std::memcpy(row(y), row(0), stride_);
    }
}

void Picture::drawOutline(const PictureRect& rect, Color c) {
    if (rect.width <= 0 || rect.height <= 0 || isEmpty()) {
        return;
    }
    const std::uint32_t value = RowEncoder(*this).value(colorBlue(c), colorGreen(c), colorRed(c));
    const long long left = rect.left;
    const long long top = rect.top;
    const long long right = left + rect.width - 1;
    const long long bottom = top + rect.height - 1;
    auto put = [&](long long x, long long y) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            setRawPixel(int(x), int(y), value);
        }
    };
    const long long xFrom = std::max<long long>(left, 0);
    const long long xTo = std::min<long long>(right, width_ - 1);
    for (long long x = xFrom; x <= xTo; ++x) {
        put(x, top);
        put(x, bottom);
    }
    const long long yFrom = std::max<long long>(top, 0);
    const long long yTo = std::min<long long>(bottom, height_ - 1);
    for (long long y = yFrom; y <= yTo; ++y) {
        put(left, y);
        put(right, y);
    }
}

void Picture::stretchDraw(const PictureRect& target, const Picture& source) {
    if (source.isEmpty() || target.width <= 0 || target.height <= 0) {
        return;
    }
    const auto [x0, x1] = clipSpan(target.left, target.width, width_);
    const auto [y0, y1] = clipSpan(target.top, target.height, height_);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const int count = x1 - x0;
    std::vector<int> columns(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        columns[std::size_t(i)] = sourceCoordinate(x0 - static_cast<long long>(target.left) + i,
                                                   target.width, source.width_);
    }
    const bool raw = sameEncoding(source);
    const RowDecoder decoder(source);
    const RowEncoder encoder(*this);
    std::vector<std::uint8_t> sourceLine(raw ? 0 : std::size_t(source.width_) * 3);
    std::vector<std::uint8_t> line(raw ? 0 : std::size_t(count) * 3);
    int decodedRow = -1;
    for (int y = y0; y < y1; ++y) {
        const int sy =
            sourceCoordinate(y - static_cast<long long>(target.top), target.height, source.height_);
        if (raw) {
            const std::uint8_t* from = source.row(sy);
            std::uint8_t* to = row(y);
            if (bitsPerPixel_ >= 8) {
                const std::size_t bytes = std::size_t(bitsPerPixel_ / 8);
                for (int i = 0; i < count; ++i) {
                    std::memcpy(to + std::size_t(x0 + i) * bytes,
                                from + std::size_t(columns[std::size_t(i)]) * bytes, bytes);
                }
            } else {
                for (int i = 0; i < count; ++i) {
                    writeIndex(to, x0 + i, bitsPerPixel_,
                               readIndex(from, columns[std::size_t(i)], bitsPerPixel_));
                }
            }
            continue;
        }
        if (sy != decodedRow) {
            decoder.decode(source.row(sy), 0, source.width_, sourceLine.data());
            decodedRow = sy;
        }
        for (int i = 0; i < count; ++i) {
            std::memcpy(&line[std::size_t(i) * 3],
                        &sourceLine[std::size_t(columns[std::size_t(i)]) * 3], 3);
        }
        encoder.encode(line.data(), x0, count, row(y));
    }
}

void Picture::mirrorHorizontally() {
    if (bitsPerPixel_ >= 8) {
        const std::size_t bytes = std::size_t(bitsPerPixel_ / 8);
        std::uint8_t tmp[4];
        for (int y = 0; y < height_; ++y) {
            std::uint8_t* r = row(y);
            for (std::size_t a = 0, b = std::size_t(width_) - 1; width_ > 0 && a < b; ++a, --b) {
                std::memcpy(tmp, r + a * bytes, bytes);
                std::memcpy(r + a * bytes, r + b * bytes, bytes);
                std::memcpy(r + b * bytes, tmp, bytes);
            }
        }
        return;
    }
    std::vector<std::uint8_t> copy(stride_);
    for (int y = 0; y < height_; ++y) {
        std::memcpy(copy.data(), row(y), stride_);
        for (int x = 0; x < width_; ++x) {
            writeIndex(row(y), x, bitsPerPixel_,
                       readIndex(copy.data(), width_ - 1 - x, bitsPerPixel_));
        }
    }
}

} // namespace kapturix

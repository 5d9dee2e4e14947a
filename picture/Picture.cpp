// Pixel storage, the pixels one by one and row by row, and the conversion between the formats.
#include "picture/Picture.h"

#include "picture/PixelRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace kapturix {

using namespace pixel_rows;

namespace {

int paletteBits(PixelFormat format) {
    const int bits = fixedColorBits(format);
    return bits <= 8 ? bits : 0;
}

std::string sizeText(long long width, long long height, int bits) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels at " +
           std::to_string(bits) + " bits per pixel";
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

} // namespace kapturix

// A picture in memory in one of the pixel formats, with conversions, stretch copies and outlines.
#pragma once

#include "picture/Palette.h"
#include "picture/PixelFormat.h"
#include "picture/PixelStorage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace kapturix {

/// The one error of the picture model: impossible sizes, bad formats or palettes, coordinates
/// outside a picture. The message is plain English.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A rectangle of pixels: top-left corner and size. Empty when width or height is not positive.
struct PictureRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

/// The largest pixel storage a picture may have (bytes).
constexpr std::size_t kMaxPictureBytes = std::size_t(1) << 30;

/// A width × height picture. Rows are stored top row first, packed without padding: a row is
/// (width × bitsPerPixel + 7) / 8 bytes, 1- and 4-bit pixels fill a byte from its high bits,
/// 16/24/32-bit pixels are little-endian values in the picture's ChannelLayout (so 24-bit
/// rows are blue, green, red). New pixels are 0 (black in the direct formats, index 0 in the
/// palette formats). 0 × 0 and other empty pictures are valid.
///
/// Colours are matched to a palette by nearest red-green-blue distance without dithering; a
/// 5- or 6-bit channel is made by dropping the low bits and widened back to 8 bits by
/// repeating its top bits (31 → 255, 16 → 132). A palette index past the table's end shows
/// black.
class Picture {
public:
    /// An empty 0 × 0 picture of the display's format.
    Picture();
    /// A picture of format 0 to 7 with the format's default palette (palette formats) or
    /// layout (format 0 takes the current display format). Throws PictureError for negative
    /// sizes, storage above kMaxPictureBytes, or PixelFormat::Custom.
    Picture(int width, int height, PixelFormat format);
    /// A 1-, 4- or 8-bit picture with its own colour table of at most 2^bits colours.
    Picture(int width, int height, PixelFormat format, Palette palette);
    /// A direct-colour picture with any valid layout: the format is Bits15, Bits16, Bits24 or
    /// Bits32 when the layout is that format's, else Custom.
    Picture(int width, int height, const ChannelLayout& layout);
    /// As Picture(width, height, format), but the pixel bytes are left as the allocator gives
    /// them, not cleared: for callers that write every pixel next.
    static Picture uninitialised(int width, int height, PixelFormat format);
    /// A direct-colour picture of format 0 or 4 to 7 whose pixels are the bytes at `block`,
    /// stored as the picture's own would be (packed rows, stride × height bytes, which the
    /// caller guarantees `block` to hold). The picture holds `block` until it is freed,
    /// replaced or moved from; its copies have storage of their own. Throws PictureError for
    /// a palette format or an impossible size.
    static Picture overLentStorage(int width, int height, PixelFormat format,
                                   std::shared_ptr<std::uint8_t> block);

    Picture(const Picture&) = default;
    Picture& operator=(const Picture&) = default;
    /// A copy that reads this picture's pixel bytes until either picture is written to:
    /// the first write gives the writer bytes of its own. Lent storage stays lent while the
    /// copy reads it.
    Picture sharedCopy() const;
    /// True while the pixel bytes are memory lent by a platform service (overLentStorage),
    /// read by this picture or by a shared copy of it.
    bool readsLentStorage() const { return pixels_.isLent(); }
    /// Moving leaves the moved-from picture 0 × 0 (of its format).
    Picture(Picture&& o) noexcept;
    Picture& operator=(Picture&& o) noexcept;

    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return width_ == 0 || height_ == 0; }
    PixelFormat format() const { return format_; }
    bool hasPalette() const { return bitsPerPixel_ <= 8; }

    /// Storage bits per pixel: 1, 4, 8, 16, 24 or 32.
    int bitsPerPixel() const { return bitsPerPixel_; }
    /// Colour bits by format for the status line: 1, 4, 8, 15, 16, 24, 32 for formats 1 to 7;
    /// the display depth the picture was made with for format 0; the storage bits for Custom.
    int colorBits() const;
    /// Number of colours the format can hold: 2^bits for the palette formats (whatever the
    /// table's length), 2^(channel bits) for the others (2^24 for formats 6 and 7).
    std::uint64_t colorCount() const;
    /// Bytes of pixel storage (stride × height).
    std::size_t byteSize() const { return pixels_.size(); }
    std::size_t stride() const { return stride_; }

    /// The colour table; empty for direct-colour pictures.
    const Palette& palette() const { return palette_; }
    /// Replaces the colour table of a palette picture, keeping the pixel indices. Throws
    /// PictureError for a direct-colour picture or more than 2^bits colours.
    void setPalette(Palette palette);
    /// The channel layout of a direct-colour picture (meaningless for palette pictures).
    const ChannelLayout& layout() const { return layout_; }

    /// Raw bytes of row y (0 ≤ y < height; unchecked).
    std::uint8_t* row(int y) { return pixels_.data() + std::size_t(y) * stride_; }
    const std::uint8_t* row(int y) const { return pixels_.data() + std::size_t(y) * stride_; }

    /// The colour at (x, y). Throws PictureError outside the picture.
    Color pixel(int x, int y) const;
    /// Sets (x, y) to `c`, matched to the palette or the channel layout. Throws outside.
    void setPixel(int x, int y, Color c);
    /// The stored value at (x, y): the palette index or the packed pixel. Throws outside.
    std::uint32_t rawPixel(int x, int y) const;
    /// Stores a raw value (masked to the pixel's bits) at (x, y). Throws outside.
    void setRawPixel(int x, int y, std::uint32_t value);

    /// Row y as width × 3 bytes blue, green, red. Throws PictureError when y is outside.
    void readRow24(int y, std::uint8_t* bgr) const;
    /// Sets row y from width × 3 bytes blue, green, red, converting to the picture's format.
    void writeRow24(int y, const std::uint8_t* bgr);

    /// Converts the picture to `format` (0 to 7). Nothing happens when it already has that
    /// format: an 8-bit picture stays as it is, palette and pixels, and so does a 24-bit one.
    /// Otherwise the picture gets the format's default palette or layout and every colour is
    /// mapped to its nearest one; so anything not 8-bit becomes 8-bit with the 256 halftone
    /// colours, and conversion to 24 bits goes through the own palette or layout.
    void setPixelFormat(PixelFormat format);
    /// A converted copy; see setPixelFormat().
    Picture converted(PixelFormat format) const;

    /// Sets every pixel to `c` (matched as by setPixel()).
    void fill(Color c);
    /// Draws the one-pixel outline of `rect` in `c`, clipped to the picture.
    void drawOutline(const PictureRect& rect, Color c);
    /// Copies the whole of `source` into `target` (clipped to this picture) with
    /// nearest-neighbour sampling: rows and columns are dropped or repeated, never averaged.
    /// Colours are converted to this picture's format; pixels of the same format, layout and
    /// palette are copied as they are. An empty source or target changes nothing.
    void stretchDraw(const PictureRect& target, const Picture& source);
    /// True when no bit outside the pixels' channels is set in row y (the padding byte of
    /// 32-bit pixels, the top bit of 15-bit ones, the padding bits ending a 1- or 4-bit row).
    /// Such bits show in no colour, but they make equal pictures compare unequal.
    bool unusedBitsClearInRow(int y) const;
    /// Sets those bits of row y to 0.
    void clearUnusedBitsInRow(int y);
    /// The same for every row. A shared copy (sharedCopy()) is written only in the rows that
    /// need it, so a clear one stays shared.
    bool unusedBitsClear() const;
    void clearUnusedBits();
    /// Mirrors the picture horizontally: column x takes the former column width − 1 − x.
    void mirrorHorizontally();

    /// Makes this a new width × height picture of format 0 to 7, as assigning
    /// Picture(width, height, format) would, but keeps the storage when its byte size stays
    /// the same and no shared copy reads it; the old bytes are then left in place, not
    /// cleared, and new storage is not cleared either. For callers that write every pixel
    /// next. On an error the picture is unchanged.
    void recreate(int width, int height, PixelFormat format);

    /// True when both store pixels the same way: format, layout and palette.
    bool sameEncoding(const Picture& o) const;
    /// Same size, encoding and pixels.
    bool operator==(const Picture& o) const;
    bool operator!=(const Picture& o) const { return !(*this == o); }

private:
    void allocate(int width, int height, int bitsPerPixel, bool zeroed = true);
    static std::size_t storageBytes(int width, int height, int bitsPerPixel);
    void checkInside(int x, int y) const;

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::Display;
    int bitsPerPixel_ = 32;
    int displayDepth_ = 24;
    std::size_t stride_ = 0;
    ChannelLayout layout_;
    Palette palette_;
    PixelStorage pixels_;
};

} // namespace kapturix

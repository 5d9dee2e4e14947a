// Pixel formats of pictures, colour values and the process-wide description of the display's
// pixels.
#pragma once

#include <cstdint>

namespace kapturix {

/// A colour as 0x00BBGGRR: red in the low byte, blue in the third. The high byte is ignored
/// wherever a colour is used.
using Color = std::uint32_t;

constexpr Color rgbColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return Color(red) | (Color(green) << 8) | (Color(blue) << 16);
}
constexpr std::uint8_t colorRed(Color c) {
    return std::uint8_t(c);
}
constexpr std::uint8_t colorGreen(Color c) {
    return std::uint8_t(c >> 8);
}
constexpr std::uint8_t colorBlue(Color c) {
    return std::uint8_t(c >> 16);
}

constexpr Color kBlack = 0x000000;
constexpr Color kWhite = 0xFFFFFF;

/// Pixel formats; the values 0 to 7 are the colour depth codes of the capture dialog.
enum class PixelFormat : std::uint8_t {
    Display = 0, ///< the display's own layout (see displayFormat())
    Bits1 = 1,   ///< 1 bit per pixel, palette (black and white unless loaded otherwise)
    Bits4 = 2,   ///< 4 bits per pixel, palette (the standard 16 colours unless loaded otherwise)
    Bits8 = 3,   ///< 8 bits per pixel, palette (the halftone palette unless loaded otherwise)
    Bits15 = 4,  ///< 16 bits per pixel, 5 bits each for red, green, blue (blue lowest)
    Bits16 = 5,  ///< 16 bits per pixel, 5 red, 6 green, 5 blue (blue lowest)
    Bits24 = 6,  ///< 3 bytes per pixel: blue, green, red
    Bits32 = 7,  ///< 4 bytes per pixel: blue, green, red, unused
    Custom = 8,  ///< direct colour with channel masks none of the above has (loaded files)
};

/// The colour depth code of a format (0 to 8).
constexpr int formatCode(PixelFormat f) {
    return int(f);
}

/// The colour bits of the fixed formats 1 to 7: 1, 4, 8, 15, 16, 24, 32; 0 for the display's
/// and custom formats, whose bits depend on the picture.
constexpr int fixedColorBits(PixelFormat f) {
    switch (f) {
    case PixelFormat::Bits1:
        return 1;
    case PixelFormat::Bits4:
        return 4;
    case PixelFormat::Bits8:
        return 8;
    case PixelFormat::Bits15:
        return 15;
    case PixelFormat::Bits16:
        return 16;
    case PixelFormat::Bits24:
        return 24;
    case PixelFormat::Bits32:
        return 32;
    default:
        return 0;
    }
}

/// Where the channels of a direct-colour pixel sit. A pixel is stored little-endian in
/// 2, 3 or 4 bytes; each mask is one contiguous run of bits.
struct ChannelLayout {
    int bitsPerPixel = 32; ///< storage per pixel: 16, 24 or 32
    std::uint32_t redMask = 0xFF0000;
    std::uint32_t greenMask = 0x00FF00;
    std::uint32_t blueMask = 0x0000FF;

    /// Bits of colour carried (the sum of the mask widths), e.g. 15 for 5-5-5.
    int colorBits() const;
    /// True when every channel has 8 bits, so 24-bit colours pass unchanged.
    bool isLossless() const;
    /// True when the storage size is allowed and every mask is one run of 1 to 16 bits,
    /// inside the storage size and not overlapping another.
    bool isValid() const;

    bool operator==(const ChannelLayout& o) const {
        return bitsPerPixel == o.bitsPerPixel && redMask == o.redMask && greenMask == o.greenMask &&
               blueMask == o.blueMask;
    }
    bool operator!=(const ChannelLayout& o) const { return !(*this == o); }
};

/// The fixed layouts of the direct-colour formats 4 to 7.
ChannelLayout layoutOf15Bit();
ChannelLayout layoutOf16Bit();
ChannelLayout layoutOf24Bit();
ChannelLayout layoutOf32Bit();

/// The display's pixels: the depth it reports (15, 16, 24 or 32) and how a pixel is stored.
struct DisplayFormat {
    int depth = 24;
    ChannelLayout layout; ///< default: 32 bits per pixel, blue, green, red, unused

    bool operator==(const DisplayFormat& o) const { return depth == o.depth && layout == o.layout; }
};

/// The display format that format-0 pictures are created with. Starts as 24-bit colour in
/// 32-bit pixels (blue, green, red, unused), as on a usual X server.
const DisplayFormat& displayFormat();

/// Sets the display format, once at start by the X11 side (and by tests). Pictures made
/// before keep the layout they were made with. Throws PictureError for a depth other than
/// 15, 16, 24 or 32 or an invalid layout.
void setDisplayFormat(const DisplayFormat& format);

} // namespace kapturix

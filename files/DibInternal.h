// The parsed BITMAPINFO of a device-independent bitmap, shared by the bitmap and icon readers.
#pragma once

#include "files/ByteSource.h"
#include "picture/Picture.h"

#include <cstdint>
#include <vector>

namespace kapturix::files::dib {

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitfields = 6,
};

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
/// The 40-byte header with the red, green and blue masks in it (V2), and the alpha mask (V3).
constexpr std::uint32_t kV2HeaderSize = 52;
constexpr std::uint32_t kV3HeaderSize = 56;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;

/// What a BITMAPINFO says, checked: sizes and depth are valid and the colour table or the
/// masks are present in the data.
struct DibHeader {
    std::uint32_t headerSize = 0;
    int width = 0;
    int height = 0; ///< rows, always ≥ 0
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t compressedSize = 0; ///< the header's image size (0 = not given)
    std::vector<Color> colorTable;    ///< 1, 4 and 8 bits: the table as given (maybe short)
    ChannelLayout layout;             ///< 16 and 32 bits: where the channels are
    std::uint32_t alphaMask = 0;      ///< from BITFIELDS headers that carry one, else 0
    std::size_t infoBytes = 0;        ///< header, masks and table: where packed rows start
};

/// Bytes of one stored row: width × bits rounded up to 32 bits.
std::uint64_t rowStride(std::uint64_t width, int bitCount);

/// Reads and checks the header at the start of `info` (the colour table and the masks that
/// follow it must lie inside `info`). Throws PictureFileError.
DibHeader readHeader(ByteSource info);

/// Decodes the rows of a parsed header from `bits` (RGB, bit fields or RLE). The header's
/// height may be changed by the caller first (icons store twice the image's height). Throws
/// PictureFileError for truncated or inconsistent data and refuses a picture above
/// kMaxPictureBytes before allocating it.
Picture decodePixels(const DibHeader& header, ByteSource bits);

} // namespace kapturix::files::dib

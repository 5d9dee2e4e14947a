// PNG files of 8-bit colour rows read from memory in one piece: the desktop portal's screenshots.
#pragma once

#include "files/PNGFile.h"
#include "picture/Picture.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kapturix::files {

/// Size and kind of a PNG file that readColourPngArea() reads.
struct ColourPngHeader {
    int width = 0;
    int height = 0;
    bool alpha = false; ///< four samples a pixel (RGBA) instead of three (RGB)
};

/// The header of the PNG file in `data` when it holds 8-bit RGB or RGBA pixels without
/// interlacing and without a transparent colour (what screenshot tools write); nullopt for a
/// PNG file of another kind, which readPngFile() reads. Throws EPNG when `data` is no PNG file
/// or its header is damaged.
std::optional<ColourPngHeader> colourPngHeader(const std::uint8_t* data, std::size_t size);

/// The pixels of `area` (which lies inside the picture) of such a file, in a new picture of
/// the display's format. An alpha channel is dropped: every pixel keeps the colour stored for
/// it. Every chunk's checksum and the rows' zlib checksum are checked; the compressed rows are
/// inflated as a whole, which is several times faster than zlib's stream, and no row below
/// the area is unfiltered. Throws EPNG for a damaged file or one colourPngHeader() does not
/// take, PictureError for pixels beyond kMaxPictureBytes (before they are allocated).
Picture readColourPngArea(const std::uint8_t* data, std::size_t size, const PictureRect& area);

} // namespace kapturix::files

// Icon files (.ico) loaded as a picture of the standard icon size, as loading a picture does.
#pragma once

#include "files/ByteSource.h"
#include "files/Dib.h"
#include "picture/Picture.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kapturix::files {

/// The width and height of the picture a loaded icon gives.
constexpr int kStandardIconSize = 32;

/// Pixels of a decoded PNG image: width × height × 4 bytes, rows from the top, each pixel
/// red, green, blue, alpha (not premultiplied).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

/// Decodes a complete PNG file. Returns an empty image, or throws, when it cannot.
using PngDecoder = std::function<RgbaImage(ByteSource png)>;

/// Reads an icon file as loading one does: the result is a white iconSize × iconSize picture
/// of the display's format (PixelFormat::Display) on which the file's best image for that size
/// is drawn at (0, 0), stretched to iconSize × iconSize with nearest-neighbour sampling.
///
/// The best image is the one nearest in size, by |width − iconSize| + |height − iconSize|;
/// among equally near ones the deepest colour wins (PNG images count as 32 bits), then the
/// first in the file. Bitmap images are drawn through their AND mask (a set mask bit shows
/// the white background, inverted by the colour image as icon drawing does); 32-bit images
/// whose alpha channel is used are blended over white instead. PNG images are decoded by
/// `decodePng` and blended over white; without a decoder they fail.
///
/// Throws PictureFileError for anything but an icon file (a cursor file too), for a
/// directory without images or with an entry outside the file, and for a broken image.
Picture readIconFile(ByteSource source, const PngDecoder& decodePng,
                     int iconSize = kStandardIconSize);

} // namespace kapturix::files

// Device-independent bitmaps: the header, colour table and pixel layout that BMP files, icon
// images, metafile bitmap records and the clipboard's bitmaps share.
#pragma once

#include "files/ByteSource.h"
#include "picture/Picture.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kapturix::files {

/// The error of the picture file codecs (BMP, ICO, metafiles) for data they cannot read or a
/// picture they cannot write. The message is plain English; the dialog shows its own text.
class PictureFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A device-independent bitmap as separate parts: the BITMAPINFO (header, then the colour
/// table or the channel masks) and the pixel rows (padded to 4 bytes, bottom-up).
struct EncodedDib {
    std::vector<uint8_t> info;
    std::vector<uint8_t> bits;
};

/// Encodes `picture` in its own depth: 1, 4 and 8 bits with its colour table, 15 bits as
/// 5-5-5 RGB, 16 bits as 5-6-5 bit fields, 24 bits, 32 bits; a picture of the display's or a
/// custom layout as 32 bits (blue, green, red, unused). A 40-byte header, rows bottom-up.
EncodedDib encodeDib(const Picture& picture);

/// Decodes a bitmap whose BITMAPINFO starts at `info` (header of 12, 40, 108 or 124 bytes
/// and what follows it) and whose pixel rows are `bits`. Every size, count and offset is
/// checked against the data and against overflow; a picture above kMaxPictureBytes is
/// refused before anything is allocated. The picture has the bitmap's own depth: 1, 4 and
/// 8 bits with its colour table (which may be shorter than 2^bits) as palette, 16 bits as
/// Bits15 or Bits16 (or Custom for other masks), 24 bits, 32 bits as Bits32 (or Custom).
/// A bitmap without width or height gives a 0 x 0 picture. Throws PictureFileError.
Picture decodeDib(ByteSource info, ByteSource bits);

/// A packed bitmap: BITMAPINFO immediately followed by the rows (clipboard bitmaps, icon
/// images without their mask). Throws PictureFileError.
Picture decodePackedDib(ByteSource data);

} // namespace kapturix::files

// PNG files through libpng: pictures written without loss, PNG files of every kind read.
#pragma once

#include "files/ByteSource.h"
#include "picture/Picture.h"

#include <stdexcept>
#include <string>

namespace kapturix::files {

/// What libpng reports about a file that cannot be read or written: "PNG error: " and the
/// library's own message.
class EPNG : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// True when the source's first bytes are the PNG signature (the position is not moved).
bool hasPngSignature(const ByteSource& source);

/// Writes `picture` as a PNG file holding exactly its pixels: 1-, 4- and 8-bit pictures as
/// palette images of that bit depth with their colour table (lengthened with black up to the
/// highest index used), the direct-colour formats as 8-bit RGB; 15- and 16-bit pictures mark
/// their 5 or 6 significant bits per channel (sBIT). Throws EPNG for an empty picture or a
/// library error, and what the sink throws.
void writePngFile(const Picture& picture, ByteSink& sink);

/// Reads a PNG file. Palette images without transparency keep their colour table (2-bit
/// ones become 4-bit pictures), grey images without transparency become palette pictures of
/// their grey levels, colour images 24-bit pictures; 16-bit samples are scaled to 8 bits.
/// Transparent pixels are drawn over white. Throws EPNG for a damaged file or one that is no
/// PNG, PictureError for a picture beyond kMaxPictureBytes (before it is allocated).
Picture readPngFile(ByteSource source);

} // namespace kapturix::files

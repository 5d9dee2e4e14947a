// Windows bitmap files (.bmp): the 14-byte file header around a device-independent bitmap.
#pragma once

#include "files/ByteSource.h"
#include "files/Dib.h"
#include "picture/Picture.h"

namespace kapturix::files {

/// Reads a bitmap file: "BM", the pixel offset (checked against the file), then the bitmap as
/// decodeDib() reads it, with the bytes between the file header and the pixel offset as its
/// BITMAPINFO. The picture has the file's own depth. A bitmap without width or height is
/// refused. Throws PictureFileError.
Picture readBitmapFile(ByteSource source);

/// Writes `picture` as a bitmap file in its own depth (see encodeDib()). Throws
/// PictureFileError for a picture too large for the format; errors of `sink` pass through.
void writeBitmapFile(const Picture& picture, ByteSink& sink);

} // namespace kapturix::files

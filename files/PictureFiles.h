// The picture file formats by extension, and writing the shown picture in one of them.
#pragma once

#include "files/ByteSource.h"
#include "picture/Picture.h"

#include <string>

namespace kapturix::files {

/// The formats of picture files; a file's format is chosen by its extension alone.
enum class PictureFileFormat {
    Unknown,
    Bitmap,
    Gif,
    Jpeg,
    EnhancedMetafile,
    WindowsMetafile,
    Icon,
    Png
};

/// The format a save writes for `name`: ".bmp", ".gif", ".jpg"/".jpeg", ".emf", ".wmf",
/// ".png", compared in lower case; Unknown for any other extension.
PictureFileFormat saveFormatOf(const std::string& name);
/// The format a load reads for `name`: those of saving and ".ico"; Unknown for the others.
PictureFileFormat loadFormatOf(const std::string& name);

/// Writes `picture` as a file of `format`: a bitmap in the picture's own depth, a JPEG at
/// quality 100, a metafile holding the picture as one bitmap record at its size, a PNG
/// holding exactly its pixels. GIF files
/// are written by the caller through the GIF module, since their save converts the shown
/// picture first. Throws on any failure (of the codec or the sink).
void writePictureFile(PictureFileFormat format, const Picture& picture, ByteSink& sink);

} // namespace kapturix::files

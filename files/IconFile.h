// Icon files read with Qt's PNG decoder for the images stored as PNG.
#pragma once

#include "files/ICOFile.h"

namespace kapturix::files {

/// Decodes a PNG file with QImage; an empty image when Qt cannot read it. Needs no display.
files::RgbaImage decodePngWithQt(files::ByteSource png);

/// readIconFile() with decodePngWithQt() for PNG images: what loading an .ico file uses.
/// Throws files::PictureFileError.
Picture readIconFileWithPng(files::ByteSource source, int iconSize = files::kStandardIconSize);

} // namespace kapturix::files

// The body of the metafile fuzz targets: detection, measuring and playing onto a null canvas.
#pragma once

#include "files/Metafile.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace kapturix::files::test {

/// Reads and plays `data` when it is an enhanced metafile (`enhanced`) or a Windows one.
inline void fuzzMetafile(const uint8_t* data, size_t size, bool enhanced) {
    ByteSource source(data, size);
    MetafileKind kind;
    try {
        kind = detectMetafile(source);
    } catch (const PictureFileError&) {
        return;
    }
    if ((kind == MetafileKind::Enhanced) != enhanced)
        return;
    MetafilePlayOptions options;
    // Large decoded bitmaps are slow under the sanitizers; small ones reach the same code,
    // and the bound of the whole file's bitmaps shrinks with them.
    options.maxBitmapPixels = 1 << 16;
    options.maxFileBitmapPixels = 1 << 22;
    try {
        readMetafileInfo(source, options);
    } catch (const PictureFileError&) {
        return;
    }
    NullMetafileCanvas canvas;
    for (auto [w, h] : {std::pair{100, 100}, std::pair{1, 3000}}) {
        try {
            playMetafile(source, canvas, w, h, options);
        } catch (const PictureFileError&) {
        }
    }
}

} // namespace kapturix::files::test

// Icon files read with Qt's PNG decoder for the images stored as PNG.
#include "files/IconFile.h"

#include <QImage>

#include <climits>
#include <cstring>

namespace kapturix::files {

// Decodes PNG data through QImage into tightly packed RGBA rows and hands that decoder to
// readIconFile().
files::RgbaImage decodePngWithQt(files::ByteSource png) {
    // QImage::fromData() takes an int length, so a larger size would be narrowed by the cast
    // below.
    if (png.remaining() > std::size_t(INT_MAX)) {
        return {};
    }
    const QImage decoded = QImage::fromData(png.current(), int(png.remaining()), "PNG");
    if (decoded.isNull()) {
        return {};
    }
    // RGBA8888 fixes the byte order in memory on every platform and keeps alpha unpremultiplied,
    // as RgbaImage requires.
    const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
    files::RgbaImage image;
    image.width = rgba.width();
    image.height = rgba.height();
    // A 32 x 32 image gives 128 bytes per row, 4096 in all.
    const std::size_t rowBytes = std::size_t(image.width) * 4;
    image.pixels.resize(rowBytes * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(image.pixels.data() + std::size_t(y) * rowBytes, rgba.constScanLine(y),
                    rowBytes);
    }
    return image;
}

Picture readIconFileWithPng(files::ByteSource source, int iconSize) {
    return files::readIconFile(source, decodePngWithQt, iconSize);
}

} // namespace kapturix::files

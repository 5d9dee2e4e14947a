// Pictures of the picture model as QImage and back, for the preview, printing, the clipboard
// and drawn pictures.
#include "picture/PictureImage.h"

#include "picture/Picture.h"

#include <QPainter>
#include <QVector>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kapturix {

QImage toQImage(const Picture& picture) {
    return toQImage(picture, QRect(0, 0, picture.width(), picture.height()));
}

QImage toQImage(const Picture& picture, const QRect& area) {
    const QRect part = area.intersected(QRect(0, 0, picture.width(), picture.height()));
    if (part.isEmpty())
        return {};
    if (picture.bitsPerPixel() == 32 && picture.layout() == layoutOf32Bit()) {
        // Blue, green, red, unused is Qt's RGB32 in memory: the rows are copied in one pass
        // that sets the unused byte as Qt expects it (0xFF), as the picture leaves it undefined.
        // The width is read once: QImage's accessors are calls into the toolkit, which in the
        // inner loop would cost more than the pixel. An image Qt could not make has no rows.
        QImage image(part.size(), QImage::Format_RGB32);
        const int width = image.width();
        for (int y = 0; y < image.height(); ++y) {
            const std::uint8_t* from = picture.row(part.top() + y) + 4 * std::size_t(part.left());
            auto* to = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, from + 4 * x, 4);
                to[x] = pixel | 0xFF000000u;
            }
        }
        return image;
    }
    // Format_BGR888 keeps the bytes in the order the picture's 24-bit rows give them.
    QImage image(part.size(), QImage::Format_BGR888);
    if (part.width() == picture.width()) {
        for (int y = 0; y < image.height(); ++y)
            picture.readRow24(part.top() + y, image.scanLine(y));
        return image;
    }
    std::vector<std::uint8_t> row(3 * std::size_t(picture.width()));
    for (int y = 0; y < image.height(); ++y) {
        picture.readRow24(part.top() + y, row.data());
        std::memcpy(image.scanLine(y), row.data() + 3 * std::size_t(part.left()),
                    3 * std::size_t(part.width()));
    }
    return image;
}

Picture fromQImage(const QImage& image) {
    if (image.isNull())
        return Picture();
    if (!image.hasAlphaChannel()) {
        const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
        Picture picture(bgr.width(), bgr.height(), PixelFormat::Display);
        for (int y = 0; y < bgr.height(); ++y)
            picture.writeRow24(y, bgr.constScanLine(y));
        return picture;
    }
    QImage opaque(image.size(), QImage::Format_BGR888);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    Picture picture(opaque.width(), opaque.height(), PixelFormat::Display);
    for (int y = 0; y < opaque.height(); ++y)
        picture.writeRow24(y, opaque.constScanLine(y));
    return picture;
}

namespace {

// The palette index of pixel x in a row of 1-, 4- or 8-bit pixels, high bits first.
int indexInRow(const std::uint8_t* row, int x, int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 0x1;
    case 4:
        return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF;
    default:
        return row[x];
    }
}

} // namespace

QImage toIndexedQImage(const Picture& picture) {
    if (!picture.hasPalette() || picture.isEmpty())
        return toQImage(picture);
    QVector<QRgb> table(256, qRgb(0, 0, 0));
    const Palette& palette = picture.palette();
    for (std::size_t i = 0; i < palette.size() && i < 256; ++i)
        table[int(i)] = qRgb(colorRed(palette[i]), colorGreen(palette[i]), colorBlue(palette[i]));
    QImage image(picture.width(), picture.height(), QImage::Format_Indexed8);
    if (image.isNull()) // Qt's images have rows of at most 2 GiB, and need the memory
        throw std::runtime_error(pictureTooLargeText(picture.width(), picture.height()));
    image.setColorTable(table);
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* source = picture.row(y);
        uchar* target = image.scanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            target[x] = uchar(indexInRow(source, x, picture.bitsPerPixel()));
    }
    return image;
}

std::string pictureTooLargeText(int width, int height) {
    return "Das Bild ist mit " + std::to_string(width) + " x " + std::to_string(height) +
           " Pixeln zu gross für die Ausgabe";
}

} // namespace kapturix

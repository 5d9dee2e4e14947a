// Pictures of the picture model as QImage, for the preview, printing and the clipboard.
#include "platform/qt/PictureImage.h"

#include "platform/Picture.h"

#include <QPainter>

namespace kapturix::platform {

QImage toQImage(const Picture& picture) {
    if (picture.isEmpty())
        return {};
    // Format_BGR888 keeps the bytes in the order the picture's 24-bit rows give them.
    QImage image(picture.width(), picture.height(), QImage::Format_BGR888);
    for (int y = 0; y < picture.height(); ++y)
        picture.readRow24(y, image.scanLine(y));
    return image;
}

Picture fromQImage(const QImage& image) {
    if (image.isNull())
        return Picture();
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

} // namespace kapturix::platform

// Pictures of the picture model as QImage and back, for the preview, printing, the clipboard
// and drawn pictures.
#include "platform/qt/PictureImage.h"

#include "platform/Picture.h"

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
        return Picture(0, 0, PixelFormat::Display);
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    Picture picture(bgr.width(), bgr.height(), PixelFormat::Display);
    for (int y = 0; y < bgr.height(); ++y)
        picture.writeRow24(y, bgr.constScanLine(y));
    return picture;
}

} // namespace kapturix::platform

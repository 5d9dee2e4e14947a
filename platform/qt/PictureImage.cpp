// Pictures of the picture model as QImage, for the preview, printing and the clipboard.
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

} // namespace kapturix::platform

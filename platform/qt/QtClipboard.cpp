// The clipboard service through Qt: pictures as images other programs read.
#include "platform/qt/QtClipboard.h"

#include "platform/qt/PictureImage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kapturix::platform {

void QtClipboard::setPicture(const Picture& picture) {
    QGuiApplication::clipboard()->setImage(toQImage(picture));
}

std::optional<Picture> QtClipboard::picture() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    return fromQImage(image);
}

} // namespace kapturix::platform

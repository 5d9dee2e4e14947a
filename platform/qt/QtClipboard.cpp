// The clipboard service through Qt: pictures as images other programs read.
#include "platform/qt/QtClipboard.h"

#include "platform/qt/PictureImage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kapturix::platform {

void QtClipboard::setPicture(const Picture& picture) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setImage(toQImage(picture));
    own_ = picture.converted(PixelFormat::Display);
    ownData_ = clipboard->mimeData();
}

std::optional<Picture> QtClipboard::picture() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    if (own_ && data == ownData_ && clipboard->ownsClipboard())
        return own_;
    own_.reset();
    ownData_ = nullptr;
    if (!data || !data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    return fromQImage(image);
}

} // namespace kapturix::platform

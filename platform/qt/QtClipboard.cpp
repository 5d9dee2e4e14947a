// The clipboard service through Qt: pictures as images other programs read.
#include "platform/qt/QtClipboard.h"

#include "picture/PictureImage.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

#include <cstring>

namespace kapturix::platform {
namespace {

/// The image format Qt's clipboard offers as image/png, image/bmp and the rest.
const QString kImageFormat = QStringLiteral("application/x-qt-image");

/// A picture on the clipboard, made into an image only when a program asks for it: putting
/// a capture on the clipboard then costs no conversion, and a capture nobody pastes never
/// costs one.
class PictureMimeData : public QMimeData {
public:
    explicit PictureMimeData(std::shared_ptr<const Picture> picture)
        : picture_(std::move(picture)) {}

    QStringList formats() const override { return {kImageFormat}; }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override {
        if (format != kImageFormat)
            return QMimeData::retrieveData(format, type);
        if (image_.isNull())
            image_ = toQImage(*picture_);
        return image_;
    }

private:
    std::shared_ptr<const Picture> picture_;
    mutable QImage image_;
};

using Error = ClipboardPictureError;

// The bytes of the first image file format another program offers (image/png, image/bmp …),
// or none when it offers only Qt's own image type.
std::optional<QByteArray> offeredImageFile(const QMimeData& data) {
    for (const QString& format : data.formats()) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        QByteArray bytes = data.data(format);
        if (!bytes.isEmpty())
            return bytes;
    }
    return std::nullopt;
}

// Reads an image file from the clipboard: its header's size is checked first, so a picture
// too large to hold is told apart from one whose data is damaged.
QImage readImageFile(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Four bytes per pixel: the display's format the picture is kept in.
    if (size.isValid() &&
        std::uint64_t(size.width()) * std::uint64_t(size.height()) * 4 > kMaxPictureBytes)
        throw Error(Error::Kind::TooLarge, "Clipboard picture of " + std::to_string(size.width()) +
                                               " x " + std::to_string(size.height()) + " pixels");
    reader.setAllocationLimit(int(kMaxPictureBytes >> 20) + 1);
    QImage image = reader.read();
    if (image.isNull())
        throw Error(Error::Kind::Damaged,
                    "Clipboard picture unreadable: " + reader.errorString().toStdString());
    return image;
}

} // namespace

void QtClipboard::setPicture(const Picture& picture) {
    // A picture of the display's format and of the former one's byte size is copied into the
    // former one's storage, as long as no one but its data object reads it: that memory is in
    // use already, where fresh memory costs a page fault for each of its pages.
    if (own_ && own_.use_count() <= 2 && picture.format() == PixelFormat::Display &&
        picture.byteSize() == own_->byteSize() && picture.byteSize() > 0) {
        own_->recreate(picture.width(), picture.height(), PixelFormat::Display);
        std::memcpy(own_->row(0), picture.row(0), picture.byteSize());
    } else {
        own_ = std::make_shared<Picture>(picture.converted(PixelFormat::Display));
    }
    auto* data = new PictureMimeData(own_);
    QGuiApplication::clipboard()->setMimeData(data); // the clipboard takes it over
    ownData_ = data;
}

std::optional<Picture> QtClipboard::picture() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    if (own_ && data == ownData_ && clipboard->ownsClipboard())
        return *own_;
    own_.reset();
    ownData_ = nullptr;
    if (!data || !data->hasImage())
        return std::nullopt;
    const std::optional<QByteArray> file = offeredImageFile(*data);
    const QImage image = file ? readImageFile(*file) : qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        throw Error(Error::Kind::Damaged, "Clipboard picture unreadable");
    try {
        return fromQImage(image);
    } catch (const PictureError& e) {
        throw Error(Error::Kind::TooLarge, e.what());
    }
}

} // namespace kapturix::platform

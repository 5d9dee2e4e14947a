// The clipboard service through Qt: pictures as images other programs read.
#include "platform/qt/QtClipboard.h"

#include "files/PNGFile.h"
#include "picture/PictureImage.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QThreadPool>
#include <QTimer>

#include <cstring>
#include <utility>

namespace kapturix::platform {
namespace {

/// How long after the end of a cycle the clipboard's picture is compressed.
constexpr int kCompactAfterMs = 3000;

/// The image format Qt's clipboard offers as image/png, image/bmp and the rest.
const QString kImageFormat = QStringLiteral("application/x-qt-image");
const QString kPngFormat = QStringLiteral("image/png");

/// A picture on the clipboard, made into an image only when a program asks for it: putting
/// a capture on the clipboard then costs no conversion, and a capture nobody pastes never
/// costs one. Once compacted it holds the picture as PNG bytes alone: image/png is those
/// bytes, every other format is made from them on each request and dropped again.
class PictureMimeData : public QMimeData {
public:
    explicit PictureMimeData(std::shared_ptr<const Picture> picture)
        : picture_(std::move(picture)) {}

    QStringList formats() const override { return {kImageFormat}; }

    /// The picture as it was put on the clipboard.
    Picture picture() const {
        if (picture_)
            return *picture_;
        return fromQImage(decodedImage());
    }

    bool isCompact() const { return !picture_; }

    /// Compresses the picture on a pool thread; the result replaces the pixels on this
    /// object's thread, unless the object is gone or was compacted meanwhile.
    void compactInBackground() {
        if (!picture_ || compacting_)
            return;
        compacting_ = true;
        QPointer<PictureMimeData> self(this);
        std::shared_ptr<const Picture> picture = picture_;
        QThreadPool::globalInstance()->start([self, picture]() mutable {
            QByteArray png = clipboardPngOf(*picture);
            // The pixels are freed on the user-interface thread, with the last handle there.
            QMetaObject::invokeMethod(
                qApp,
                [self, picture = std::move(picture), png = std::move(png)]() mutable {
                    if (self && self->picture_ == picture && !png.isEmpty())
                        self->becomeCompact(std::move(png));
                    picture.reset();
                },
                Qt::QueuedConnection);
        });
    }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override {
        if (format == kPngFormat && !picture_ && type.id() == QMetaType::QByteArray)
            return png_;
        if (format != kImageFormat)
            return QMimeData::retrieveData(format, type);
        if (!picture_)
            return decodedImage();
        if (image_.isNull())
            image_ = toQImage(*picture_);
        return image_;
    }

private:
    QImage decodedImage() const {
        QImage image;
        image.loadFromData(png_, "PNG");
        return image;
    }

    void becomeCompact(QByteArray png) {
        png_ = std::move(png);
        png_.squeeze();
        picture_.reset();
        image_ = QImage();
    }

    std::shared_ptr<const Picture> picture_;
    QByteArray png_;
    mutable QImage image_;
    bool compacting_ = false;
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

QByteArray clipboardPngOf(const Picture& picture) {
    try {
        files::VectorByteSink sink;
        files::writePngFile(picture, sink);
        return QByteArray(reinterpret_cast<const char*>(sink.bytes().data()),
                          qsizetype(sink.bytes().size()));
    } catch (const std::exception&) {
        return {};
    }
}

void QtClipboard::setPicture(const Picture& picture) {
    // The picture former copies of the screen's size went into: the copy out of this one's
    // lent memory goes there, where fresh memory costs a page fault for each of its pages.
    // Only while no one but its data object reads it (a compression on its way does).
    std::shared_ptr<Picture> former = own_.lock();
    if (former && former.use_count() <= 2 && !former->readsLentStorage() &&
        former->byteSize() > 0)
        spare_ = former;
    former.reset();
    // A capture is in the display's format already: the clipboard reads its bytes, which
    // stay as they are when the caller writes to its picture, until the cycle ends.
    auto own = std::make_shared<Picture>(picture.format() == PixelFormat::Display
                                             ? picture.sharedCopy()
                                             : picture.converted(PixelFormat::Display));
    auto* data = new PictureMimeData(own);
    QGuiApplication::clipboard()->setMimeData(data); // the clipboard takes it over
    ownData_ = data;
    own_ = own;
}

void QtClipboard::takeOwnCopy() {
    std::shared_ptr<Picture> own = own_.lock();
    std::shared_ptr<Picture> spare = std::move(spare_);
    if (!own || !own->readsLentStorage())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->mimeData() != ownData_ || !clipboard->ownsClipboard()) {
        // Another program's picture is on the clipboard: this one is never asked for again.
        *own = Picture();
        return;
    }
    if (spare && spare->byteSize() == own->byteSize()) {
        spare->recreate(own->width(), own->height(), PixelFormat::Display);
        std::memcpy(spare->row(0), std::as_const(*own).row(0), own->byteSize());
        *own = std::move(*spare);
    } else {
        *own = Picture(*own);
    }
}

void QtClipboard::compact() {
    takeOwnCopy();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!ownData_ || clipboard->mimeData() != ownData_ || !clipboard->ownsClipboard())
        return;
    // Not at once: a capture that follows soon copies into the uncompressed picture's memory,
    // where fresh memory costs it a page fault for each page (25 ms for 3840 x 2160). A data
    // object replaced meanwhile takes its timer with it.
    auto* data = static_cast<PictureMimeData*>(ownData_.data());
    QTimer::singleShot(kCompactAfterMs, data, [data] { data->compactInBackground(); });
}

bool QtClipboard::holdsCompactPicture() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return ownData_ && clipboard->mimeData() == ownData_ &&
           static_cast<const PictureMimeData*>(ownData_.data())->isCompact();
}

std::optional<Picture> QtClipboard::picture() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    if (ownData_ && data == ownData_ && clipboard->ownsClipboard())
        return static_cast<const PictureMimeData*>(data)->picture();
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

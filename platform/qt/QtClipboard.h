// The clipboard service through Qt: pictures as images other programs read.
#pragma once

#include "platform/Clipboard.h"

#include <QMimeData>
#include <QPointer>

#include <memory>

namespace kapturix::platform {

/// The picture as the clipboard offers it as image/png, from the program's own writer: as
/// fast as the toolkit's at its fast levels and a fraction of its size. Empty when the
/// picture cannot be written.
QByteArray clipboardPngOf(const Picture& picture);

/// Puts pictures on the clipboard as images (other programs see image/png, image/bmp and
/// the rest Qt offers) and reads any image another program offers.
class QtClipboard : public Clipboard {
public:
    void setPicture(const Picture& picture) override;
    std::optional<Picture> picture() override;
    /// Makes what this process put on the clipboard PNG-compressed a few seconds from now,
    /// unless another picture replaces it first, apart from the user-interface thread; the
    /// uncompressed pixels go once that is done.
    void compact() override;
    void takeOwnCopy() override;
    /// True while the clipboard holds this process's picture in its compressed form.
    bool holdsCompactPicture() const;

private:
    /// The data object this process put on the clipboard last; while the clipboard still
    /// holds it, reading back gives its picture without asking the desktop.
    QPointer<QMimeData> ownData_;
    /// Its uncompressed pixels, in the display's format, while it still holds them.
    std::weak_ptr<Picture> own_;
    /// The pixels of the one before, kept from setPicture() until takeOwnCopy(): a picture of
    /// the same size read from lent memory is copied into them.
    std::shared_ptr<Picture> spare_;
};

} // namespace kapturix::platform

// The clipboard service through Qt: pictures as images other programs read.
#pragma once

#include "platform/Clipboard.h"

#include <memory>

namespace kapturix::platform {

/// Puts pictures on the clipboard as images (other programs see image/png, image/bmp and
/// the rest Qt offers) and reads any image another program offers.
class QtClipboard : public Clipboard {
public:
    void setPicture(const Picture& picture) override;
    std::optional<Picture> picture() override;

private:
    /// What this process put on the clipboard, in the display's format, and the data object
    /// that offers it: while the clipboard still holds that object, reading it back gives
    /// these pixels without converting them at all.
    std::shared_ptr<Picture> own_;
    const void* ownData_ = nullptr;
};

} // namespace kapturix::platform

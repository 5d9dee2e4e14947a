// The clipboard service through Qt: pictures as images other programs read.
#pragma once

#include "platform/Clipboard.h"

namespace kapturix::platform {

/// Puts pictures on the clipboard as images (other programs see image/png, image/bmp and
/// the rest Qt offers) and reads any image another program offers.
class QtClipboard : public Clipboard {
public:
    void setPicture(const Picture& picture) override;
    std::optional<Picture> picture() override;
};

} // namespace kapturix::platform

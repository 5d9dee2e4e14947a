// The clipboard service: pictures to and from the desktop's clipboard.
#pragma once

#include "platform/Picture.h"
#include "platform/Services.h"

#include <optional>

namespace kapturix::platform {

/// The desktop's clipboard as the program uses it: one picture in, one picture out. Runs on
/// the user-interface thread.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    /// Empties the clipboard and puts `picture` on it in the formats other programs read.
    virtual void setPicture(const Picture& picture) = 0;
    /// The picture the clipboard holds, in the display's format; nothing when it holds none
    /// (text only, or empty).
    virtual std::optional<Picture> picture() = 0;
};

/// The installed clipboard service.
inline Clipboard& clipboard() {
    return service<Clipboard>();
}

} // namespace kapturix::platform

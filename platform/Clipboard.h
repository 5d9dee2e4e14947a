// The clipboard service: pictures to and from the desktop's clipboard.
#pragma once

#include "picture/Picture.h"
#include "platform/Services.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace kapturix::platform {

/// A picture the clipboard offers but that cannot be pasted.
class ClipboardPictureError : public std::runtime_error {
public:
    enum class Kind {
        Damaged,  ///< its data cannot be read as a picture
        TooLarge, ///< it is larger than a picture may be (kMaxPictureBytes)
    };
    ClipboardPictureError(Kind kind, const std::string& what)
        : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

/// The desktop's clipboard as the program uses it: one picture in, one picture out. Runs on
/// the user-interface thread.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    /// Empties the clipboard and puts `picture` on it in the formats other programs read.
    virtual void setPicture(const Picture& picture) = 0;
    /// The picture the clipboard holds, in the display's format; nothing when it holds none
    /// (text only, or empty). Throws ClipboardPictureError for one that it offers but that
    /// cannot be read or is too large to hold.
    virtual std::optional<Picture> picture() = 0;
    /// Called when the picture put on the clipboard is no longer being worked on (a capture
    /// cycle has ended): the clipboard may keep it in a smaller form from then on, as long as
    /// it offers the same picture. It gives back the screen service's memory first, as
    /// takeOwnCopy() does.
    virtual void compact() {}
    /// Called before the screen is grabbed again while a cycle runs. setPicture() may keep
    /// reading the memory of the grab it was given (a copy then costs nothing while the user
    /// waits); from here on the clipboard holds bytes of its own, so that the screen service
    /// can grab into that memory again.
    virtual void takeOwnCopy() {}
};

/// The installed clipboard service.
inline Clipboard& clipboard() {
    return service<Clipboard>();
}

} // namespace kapturix::platform

// The screen service: screen size, screen copies, the foreground window, the pointer and its arrow.
#pragma once

#include "picture/PixelFormat.h"
#include "platform/Services.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kapturix {
class Picture;
}

namespace kapturix::platform {

/// A resolution in pixels per inch.
struct Resolution {
    int x = 0;
    int y = 0;
};

/// The widths of a window's frame in device pixels: left, top with the title bar, right, bottom.
struct FrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

/// A rectangle in screen coordinates: left and top inclusive, right and bottom exclusive.
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const ScreenRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const ScreenRect& o) const { return !(*this == o); }
};

/// A point in screen coordinates.
struct ScreenPoint {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const ScreenPoint& o) const { return x == o.x && y == o.y; }
};

/// Width and height of the whole screen in pixels.
struct ScreenSize {
    int32_t width = 0;
    int32_t height = 0;
};

/// A window of the desktop as the screen service names it; 0 is no window.
using WindowId = uint64_t;

/// A pointer image: width × height pixels, row by row, each 0xAARRGGBB with the colour
/// premultiplied by its alpha (0 alpha is fully transparent, 255 fully opaque). The hotspot
/// is the pixel that sits under the pointer's position.
struct PointerImage {
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    std::vector<uint32_t> pixels;

    bool isEmpty() const { return width <= 0 || height <= 0; }
};

/// What the capture asks of the display. Runs on the user-interface thread only.
class Screen {
public:
    virtual ~Screen() = default;

    /// The size of the whole screen (every monitor) as it is now, after any change of
    /// resolution or monitors; its top-left corner is (0, 0).
    virtual ScreenSize size() = 0;
    /// Makes `into` a picture of the area's size and the display's format
    /// (PixelFormat::Display) holding the screen pixels of `area`, which lies inside the
    /// screen and is not empty. What `into` held is let go before the copy. Its new storage
    /// may be memory the service lends (its shared memory), which returns to the service when
    /// the picture is freed or replaced; so a picture replaced by the next grab makes that
    /// grab cheaper. Everything the copy holds of the display is released again, also when it
    /// fails; `into` is then empty. Throws std::runtime_error when the display cannot
    /// deliver the pixels.
    virtual void copyArea(const ScreenRect& area, Picture& into) = 0;
    /// The window that has the keyboard focus; 0 when the desktop names none.
    virtual WindowId foregroundWindow() = 0;
    /// Whether the desktop tells which window has the focus. Where it does not (a Wayland
    /// compositor without an interface for it), foregroundWindow() is 0 and a window capture
    /// takes the whole screen.
    virtual bool namesForegroundWindow() { return true; }
    /// The window's outer rectangle in screen coordinates, frame and title included.
    /// The whole screen for window 0.
    virtual ScreenRect outerRect(WindowId window) = 0;
    /// The window's client area (its own content, without the frame) in screen coordinates.
    /// The whole screen for window 0.
    virtual ScreenRect clientRect(WindowId window) = 0;
    /// Where the pointer is, in screen coordinates.
    virtual ScreenPoint pointerPosition() = 0;
    /// The desktop's standard arrow pointer image, whatever shape the pointer has now.
    virtual PointerImage arrowImage() = 0;
    /// The display's pixel format, the layout of format-0 pictures. The service tells the
    /// picture model (setDisplayFormat) when it starts.
    virtual DisplayFormat pixelFormat() = 0;
    /// The display's resolution in device pixels per inch, for page layouts.
    virtual Resolution resolution() = 0;
    /// The frame the window manager estimates for the program's own top-level `window`
    /// before it is first shown. Waits at most `timeoutMs` for the answer. Nothing when the
    /// window manager gives no estimate.
    virtual std::optional<FrameExtents> expectedFrame(WindowId window, int timeoutMs) = 0;
};

/// The installed screen service.
inline Screen& screen() {
    return service<Screen>();
}

} // namespace kapturix::platform

// Grabs of the screen, a window or its client area into the source picture; the pointer drawn in.
#include "capture/ScreenGrab.h"

#include "picture/Picture.h"
#include "platform/Clipboard.h"

#include <algorithm>
#include <vector>

namespace kapturix {

using platform::PointerImage;
using platform::ScreenRect;
using platform::WindowId;

ScreenRect ReadScreenArea() {
    const platform::ScreenSize size = platform::screen().size();
    return {0, 0, size.width, size.height};
}

ScreenRect ClampToScreenArea(ScreenRect rect, ScreenRect screenArea) {
    const int32_t sw = screenArea.right;
    const int32_t sh = screenArea.bottom;
    if (rect.left > sw)
        rect.left = 0;
    if (rect.right > sw)
        rect.right = sw;
    if (rect.top > sh)
        rect.top = 0;
    if (rect.bottom > sh)
        rect.bottom = sh;
    if (rect.left < 0)
        rect.left = 0;
    if (rect.top < 0)
        rect.top = 0;
    if (rect.left >= rect.right) {
        rect.left = 0;
        rect.right = sw;
    }
    if (rect.top >= rect.bottom) {
        rect.top = 0;
        rect.bottom = sh;
    }
    return rect;
}

ScreenRect GrabScreenArea(ScreenRect rect, ScreenRect screenArea, Picture& source) {
    const ScreenRect area = ClampToScreenArea(rect, screenArea);
    // An empty screen leaves nothing to copy; the clamped area is then empty as well.
    const int width = std::max(area.width(), 0);
    const int height = std::max(area.height(), 0);
    if (width == 0 || height == 0) {
        source = Picture(width, height, PixelFormat::Display);
        return area;
    }
    // The screen service makes the picture itself, so no blank one is cleared only to be
    // overwritten; the old one is let go first, giving back memory the service lent it. A
    // capture the clipboard still reads there gets its own copy first.
    platform::clipboard().takeOwnCopy();
    try {
        platform::screen().copyArea(area, source);
    } catch (...) {
        source = Picture(width, height, PixelFormat::Display);
        throw;
    }
    // The bits outside the channels are left as the server gives them. Cleared now, while
    // the grab is the picture's alone, they are not written later, when the clipboard may
    // read the same bytes and a write would give the picture a copy of its own.
    source.clearUnusedBits();
    return area;
}

ScreenRect GrabDesktop(ScreenRect screenArea, Picture& source) {
    return GrabScreenArea(screenArea, screenArea, source);
}

ScreenRect GrabWindow(WindowId window, ScreenRect screenArea, Picture& source) {
    return GrabScreenArea(platform::screen().outerRect(window), screenArea, source);
}

ScreenRect GrabClientArea(WindowId window, ScreenRect screenArea, Picture& source) {
    return GrabScreenArea(platform::screen().clientRect(window), screenArea, source);
}

namespace {

// Premultiplied "over": the pointer's colour plus the picture's colour weighted by what the
// pointer leaves through.
uint8_t blendOver(uint32_t premultiplied, uint8_t below, uint32_t alpha) {
    const uint32_t value = premultiplied + (uint32_t(below) * (255 - alpha) + 127) / 255;
    return uint8_t(std::min<uint32_t>(value, 255));
}

} // namespace

void DrawPointer(Picture& picture, const PointerImage& pointer, int left, int top) {
    if (pointer.isEmpty() || picture.isEmpty() ||
        pointer.pixels.size() < size_t(pointer.width) * size_t(pointer.height))
        return;
    // 64-bit bounds: a pointer far outside the picture must not overflow the sums.
    const int64_t firstX = std::max<int64_t>(0, left);
    const int64_t lastX = std::min<int64_t>(picture.width(), int64_t(left) + pointer.width);
    const int64_t firstY = std::max<int64_t>(0, top);
    const int64_t lastY = std::min<int64_t>(picture.height(), int64_t(top) + pointer.height);
    if (firstX >= lastX || firstY >= lastY)
        return;
    std::vector<uint8_t> row(size_t(picture.width()) * 3);
    for (int64_t y = firstY; y < lastY; ++y) {
        picture.readRow24(int(y), row.data());
        const uint32_t* source = pointer.pixels.data() + size_t(y - top) * size_t(pointer.width);
        bool changed = false;
        for (int64_t x = firstX; x < lastX; ++x) {
            const uint32_t argb = source[x - left];
            const uint32_t alpha = argb >> 24;
            if (alpha == 0)
                continue;
            uint8_t* bgr = row.data() + size_t(x) * 3;
            bgr[0] = blendOver(argb & 0xFF, bgr[0], alpha);
            bgr[1] = blendOver((argb >> 8) & 0xFF, bgr[1], alpha);
            bgr[2] = blendOver((argb >> 16) & 0xFF, bgr[2], alpha);
            changed = true;
        }
        if (changed)
            picture.writeRow24(int(y), row.data());
    }
}

} // namespace kapturix

// A screen service for tests: a scripted screen picture, windows, pointer and arrow.
#pragma once

#include "picture/Picture.h"
#include "platform/Screen.h"

#include <map>
#include <vector>

namespace kapturix::platform {

/// Serves copies out of a picture that stands for the screen, and windows, a pointer and an
/// arrow set by the test. Records every copied area. Needs no display.
class FakeScreen : public Screen {
public:
    struct Window {
        ScreenRect outer;
        ScreenRect client;
    };

    /// A screen of `width` × `height` pixels, every pixel black, no windows, the pointer at
    /// (0, 0) and an empty arrow.
    FakeScreen(int width, int height);

    /// The screen's pixels; a test paints on it. Any size and format: copies convert to the
    /// display's format.
    Picture& pixels() { return screen_; }
    /// Adds or replaces a window.
    void setWindow(WindowId id, const Window& window) { windows_[id] = window; }
    void setForegroundWindow(WindowId id) { foreground_ = id; }
    void setPointer(ScreenPoint position) { pointer_ = position; }
    void setArrow(PointerImage arrow) { arrow_ = std::move(arrow); }
    /// Makes every further copy throw std::runtime_error.
    void failCopies(bool fail) { failCopies_ = fail; }

    /// The areas copied so far, in order.
    const std::vector<ScreenRect>& copiedAreas() const { return copied_; }
    /// How often the pointer position and the arrow were asked for.
    int pointerReads() const { return pointerReads_; }
    int arrowReads() const { return arrowReads_; }

    ScreenSize size() override;
    void copyArea(const ScreenRect& area, Picture& into) override;
    WindowId foregroundWindow() override { return foreground_; }
    ScreenRect outerRect(WindowId window) override;
    ScreenRect clientRect(WindowId window) override;
    ScreenPoint pointerPosition() override;
    PointerImage arrowImage() override;
    /// The picture model's display format (a test sets it there).
    DisplayFormat pixelFormat() override { return displayFormat(); }
    /// A screen of 96 pixels per inch.
    Resolution resolution() override { return {96, 96}; }
    /// A window manager that gives no estimate.
    std::optional<FrameExtents> expectedFrame(WindowId, int) override { return std::nullopt; }

private:
    const Window* find(WindowId id) const;

    Picture screen_;
    std::map<WindowId, Window> windows_;
    WindowId foreground_ = 0;
    ScreenPoint pointer_;
    PointerImage arrow_;
    bool failCopies_ = false;
    std::vector<ScreenRect> copied_;
    int pointerReads_ = 0;
    int arrowReads_ = 0;
};

} // namespace kapturix::platform

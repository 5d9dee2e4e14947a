// Grabs of the screen, a window or its client area into the source picture; the pointer drawn in.
#pragma once

#include "platform/Screen.h"

namespace kapturix {

class Picture;

/// The screen area: (0, 0) to the width and height of the whole screen, read from the
/// installed screen service. The capture dialog reads it once, when it is created.
platform::ScreenRect ReadScreenArea();

/// `rect` clamped to `screenArea` (whose left and top are taken as 0), in the order the grab
/// applies the rules: a left or top beyond the screen's width or height becomes 0, a right or
/// bottom beyond it becomes that width or height, negative left and top become 0, and a
/// left ≥ right (top ≥ bottom) spans the whole width (height).
platform::ScreenRect ClampToScreenArea(platform::ScreenRect rect, platform::ScreenRect screenArea);

/// Clamps `rect` to `screenArea`, replaces `source` with a new picture of the display's format
/// and the clamped size, and copies the screen's pixels of the clamped rectangle into it.
/// Returns the captured (clamped) area. A failure of the screen service propagates; `source`
/// then holds the new, blank picture.
platform::ScreenRect GrabScreenArea(platform::ScreenRect rect, platform::ScreenRect screenArea,
                                    Picture& source);

/// GrabScreenArea over the whole screen area.
platform::ScreenRect GrabDesktop(platform::ScreenRect screenArea, Picture& source);

/// GrabScreenArea over the window's outer rectangle, frame and title included.
platform::ScreenRect GrabWindow(platform::WindowId window, platform::ScreenRect screenArea,
                                Picture& source);

/// GrabScreenArea over the window's client area in screen coordinates.
platform::ScreenRect GrabClientArea(platform::WindowId window, platform::ScreenRect screenArea,
                                    Picture& source);

/// Draws `pointer` into `picture` with its top-left corner at (left, top), which may lie
/// outside the picture: only the part inside is drawn. Each pixel is blended with its alpha
/// over the picture's colour, so the transparent parts keep the picture's pixels.
void DrawPointer(Picture& picture, const platform::PointerImage& pointer, int left, int top);

} // namespace kapturix

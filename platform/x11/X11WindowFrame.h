// The frame the window manager will put around one of the program's windows, asked before it
// is shown.
#pragma once

#include "platform/Screen.h"

#include <optional>

namespace kapturix::platform {

/// The frame (left, top with the title bar, right, bottom, in device pixels) that the window
/// manager estimates for the program's top-level native `window` before it is first shown
/// (`_NET_REQUEST_FRAME_EXTENTS`). Waits at most `timeoutMs` for the answer. Nothing when the
/// desktop is not X11 or the window manager gives no estimate.
std::optional<FrameExtents> expectedFrameExtents(WindowId window, int timeoutMs);

} // namespace kapturix::platform

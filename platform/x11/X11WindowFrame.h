// The frame the window manager will put around one of the program's windows, asked before it
// is shown.
#pragma once

#include <QMargins>

#include <optional>

class QWidget;

namespace kapturix::platform {

/// The frame (left, top with the title bar, right, bottom, in the window's logical pixels)
/// that the window manager estimates for the top-level `window` before it is first shown
/// (`_NET_REQUEST_FRAME_EXTENTS`); creates the window's native window if needed. Waits at
/// most `timeoutMs` for the answer. Nothing when the desktop is not X11 or the window
/// manager gives no estimate.
std::optional<QMargins> expectedFrameMargins(QWidget& window, int timeoutMs = 500);

} // namespace kapturix::platform

// What the capture dialogs of one run learn about the frame the window manager draws.
#pragma once

#include <QMargins>

#include <optional>

namespace kapturix {

/// Kept by the dialogs' host from one cycle's dialog to the next, so that only the first
/// dialog of a run asks the window manager.
struct DialogFrame {
    /// The frame the window manager gave the last dialog, for a desktop whose window manager
    /// gives no estimate before a window is shown: every dialog gets the same frame.
    QMargins lastMargins;
    /// The frame the window manager says it will draw, asked once per run: asking takes a
    /// stand-in window and round trips to the window manager, which a capture that saves or
    /// prints at once should not wait for every time.
    bool estimateAsked = false;
    std::optional<QMargins> estimate;
};

} // namespace kapturix

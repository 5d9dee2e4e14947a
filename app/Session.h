// Which display backend a start uses: Wayland or X11, from the session's variables.
#pragma once

#include <string>

namespace kapturix {

/// The variables a start reads to choose its backend; empty when unset.
struct SessionEnvironment {
    std::string waylandDisplay; ///< WAYLAND_DISPLAY
    std::string display;        ///< DISPLAY
    std::string sessionType;    ///< XDG_SESSION_TYPE
    std::string qtPlatform;     ///< QT_QPA_PLATFORM
};

enum class SessionBackend { Wayland, X11, None };

struct SessionChoice {
    SessionBackend backend = SessionBackend::None;
    /// The toolkit platform to run on ("wayland", "xcb"); empty with no backend.
    std::string qtPlatform;
    /// The display the single-instance lock is named after.
    std::string displayName;
    /// One line for standard error: the problem when there is no backend, or a warning.
    std::string note;
};

/// A Wayland session (WAYLAND_DISPLAY, unless XDG_SESSION_TYPE says x11 and DISPLAY is set)
/// gets the Wayland backend, an X11 session the X11 one; a DISPLAY of Xwayland does not change
/// that. QT_QPA_PLATFORM naming xcb or wayland (its first entry) forces that backend, xcb on a
/// Wayland session with a warning that captures may come out black; other values are ignored.
SessionChoice chooseSession(const SessionEnvironment& environment);

/// The session variables of this process.
SessionEnvironment currentSessionEnvironment();

} // namespace kapturix

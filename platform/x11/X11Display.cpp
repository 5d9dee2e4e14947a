// The check for a reachable X11 display, made before the toolkit would abort without one.
#include "platform/x11/X11Display.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace kapturix::platform {
namespace {

// Tests whether an X server answers by opening an xcb connection of its own and closing it again.
// Unset and empty variables both count as missing, so a missing DISPLAY is explained without
// trying to connect.
bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

std::string x11DisplayProblem() {
    constexpr const char* kNeeds = "Kapturix needs a Wayland or an X11 display";
    if (!isSet("DISPLAY")) {
        if (isSet("WAYLAND_DISPLAY"))
            return std::string("this is a Wayland session without X11 (WAYLAND_DISPLAY is set, "
                               "DISPLAY is not); ") +
                   kNeeds + " (Xwayland)";
        return std::string("no X11 display: DISPLAY is not set; ") + kNeeds;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, never null, so the error is asked for here
    // and the object released in both cases.
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (reached)
        return {};
    return std::string("cannot connect to the X11 display ") + std::getenv("DISPLAY") + "; " +
           kNeeds;
}

} // namespace kapturix::platform

// The choice of the display backend from the session's variables.
#include "app/Session.h"

#include <cstdlib>

namespace kapturix {
namespace {

// Picks the display backend for a start from four session variables, without opening a display.
// currentSessionEnvironment reads them, and chooseSession goes through the cases in order of
// precedence: a forced platform, an X11 session type, then whichever display is set. A failure
// comes back as a choice with no backend and the reason in its note.
constexpr const char* kNeeds = "Kapturix needs a Wayland or an X11 display";

SessionChoice wayland(const SessionEnvironment& e) {
    return {SessionBackend::Wayland, "wayland", e.waylandDisplay, {}};
}

SessionChoice x11(const SessionEnvironment& e, std::string note = {}) {
    return {SessionBackend::X11, "xcb", e.display, std::move(note)};
}

SessionChoice none(std::string problem) {
    return {SessionBackend::None, {}, {}, std::move(problem) + "; " + kNeeds};
}

/// The first entry of a platform list such as "wayland;xcb", without its options.
std::string firstPlatform(const std::string& value) {
    // "wayland;xcb" gives "wayland" and "xcb:option" gives "xcb"; with no separator, find_first_of
    // returns npos and substr keeps the whole value.
    return value.substr(0, value.find_first_of(";:"));
}

const char* xwaylandWarning =
    "QT_QPA_PLATFORM=xcb on a Wayland session: captures may come out black under Xwayland";

} // namespace

SessionChoice chooseSession(const SessionEnvironment& e) {
    const bool hasWayland = !e.waylandDisplay.empty();
    const bool hasX11 = !e.display.empty();
    const std::string forced = firstPlatform(e.qtPlatform);
    if (forced == "xcb") {
        if (!hasX11)
            return none("QT_QPA_PLATFORM=xcb, but DISPLAY is not set");
        const bool waylandSession = hasWayland || e.sessionType == "wayland";
        return x11(e, waylandSession ? xwaylandWarning : "");
    }
    if (forced == "wayland") {
        if (!hasWayland)
            return none("QT_QPA_PLATFORM=wayland, but WAYLAND_DISPLAY is not set");
        return wayland(e);
    }
    // The X11 type needs a case of its own ahead of Wayland: with both displays set and any other
    // type, Wayland wins, since DISPLAY may be Xwayland's.
    if (e.sessionType == "x11" && hasX11)
        return x11(e);
    if (hasWayland)
        return wayland(e);
    if (hasX11)
        return x11(e, e.sessionType == "wayland"
                          ? "XDG_SESSION_TYPE=wayland, but WAYLAND_DISPLAY is not set: captures "
                            "may come out black under Xwayland"
                          : "");
    return none("no display: neither WAYLAND_DISPLAY nor DISPLAY is set");
}

SessionEnvironment currentSessionEnvironment() {
    const auto read = [](const char* name) {
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    return {read("WAYLAND_DISPLAY"), read("DISPLAY"), read("XDG_SESSION_TYPE"),
            read("QT_QPA_PLATFORM")};
}

} // namespace kapturix

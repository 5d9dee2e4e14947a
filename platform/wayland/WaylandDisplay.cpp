// The check for a reachable Wayland display, made before the toolkit would abort without one.
#include "platform/wayland/WaylandDisplay.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kapturix::platform {

// Finds out whether a compositor listens by connecting to the socket the environment names and
// closing it at once. Each step that fails returns its own line of text; an empty string means the
// connection was accepted, and no Wayland message is sent over it.
std::string waylandDisplayProblem() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const std::string display = name ? name : "";
    std::string path = display;
    if (display.empty() || display.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return "cannot find the Wayland display " + display + ": XDG_RUNTIME_DIR is not set";
        // With XDG_RUNTIME_DIR at /run/user/1000, the display wayland-0 becomes
        // /run/user/1000/wayland-0.
        path = std::string(runtime) + "/" + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating null, which the copy below includes.
    if (path.size() >= sizeof(address.sun_path))
        return "the Wayland display's path is too long: " + path;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("cannot make a socket: ") + std::strerror(errno);
    const bool reached = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Kept before close, which may set errno itself.
    const int error = errno;
    close(fd);
    if (reached)
        return {};
    return "cannot connect to the Wayland display " + display + " (" + path +
           "): " + std::strerror(error) + "; Kapturix needs a Wayland or an X11 display";
}

} // namespace kapturix::platform

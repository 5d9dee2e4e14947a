// Whether the program can run here: an X11 display it can reach.
#pragma once

#include <string>

namespace kapturix::platform {

/// Connects to the X display named by DISPLAY and disconnects again. Returns what is
/// missing, as one line for the user, when there is none to reach (DISPLAY unset, a
/// Wayland session without X11, a server that does not answer); empty when it can be used.
std::string x11DisplayProblem();

} // namespace kapturix::platform

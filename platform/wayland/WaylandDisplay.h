// The check for a reachable Wayland display, made before the toolkit would abort without one.
#pragma once

#include <string>

namespace kapturix::platform {

/// Empty when the compositor's socket named by WAYLAND_DISPLAY (in XDG_RUNTIME_DIR unless it
/// is a path) takes a connection; otherwise one line saying what is wrong.
std::string waylandDisplayProblem();

} // namespace kapturix::platform

// Whether the program can place its own top-level windows and read their positions back.
#pragma once

namespace kapturix {

/// False on Wayland, where the compositor places every top-level window and a client reads
/// 0,0 as its position; true on X11.
bool clientPlacesWindows();

} // namespace kapturix

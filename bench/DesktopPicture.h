// A real-looking desktop picture for the benchmarks, drawn by ImageMagick at run time.
#pragma once

#include "picture/Picture.h"

#include <optional>

namespace kapturix::bench {

/// A width × height 24-bit desktop: a photo-like fractal wallpaper, windows with title bars,
/// menus and anti-aliased text, a dark terminal and a panel, drawn by ImageMagick's
/// `convert` into a temporary bitmap file and read back with the bitmap reader. Empty (with
/// a note on stderr) when `convert` is missing or fails; the caller then runs its synthetic
/// pictures alone.
std::optional<Picture> realDesktopPicture(int width, int height);

} // namespace kapturix::bench

// Pictures of the picture model as QImage, for the preview, printing and the clipboard.
#pragma once

#include <QImage>

namespace kapturix {
class Picture;
}

namespace kapturix::platform {

/// The colours of `picture` as a 24-bit QImage of the same size, read through its 24-bit
/// rows, so every pixel format (palettes and the display's own included) shows the colours
/// the picture model gives it. An empty picture gives a null QImage.
QImage toQImage(const Picture& picture);

} // namespace kapturix::platform

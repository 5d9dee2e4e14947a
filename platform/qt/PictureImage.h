// Pictures of the picture model as QImage and back, for the preview, printing, the clipboard
// and drawn pictures.
#pragma once

#include <QImage>

#include "platform/Picture.h"

namespace kapturix::platform {

/// The colours of `picture` as a 24-bit QImage of the same size, read through its 24-bit
/// rows, so every pixel format (palettes and the display's own included) shows the colours
/// the picture model gives it. An empty picture gives a null QImage.
QImage toQImage(const Picture& picture);

/// The colours of `image` as a picture of the display's format (PixelFormat::Display) of the
/// same size; alpha is dropped. A null image gives an empty picture.
Picture fromQImage(const QImage& image);

} // namespace kapturix::platform

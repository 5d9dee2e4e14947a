// Pictures of the picture model as QImage and back, for the preview, printing, the clipboard
// and drawn pictures.
#pragma once

#include <QImage>

#include <string>

#include "picture/Picture.h"

namespace kapturix {

/// The colours of `picture` as a QImage of the same size: a copy of the rows for 32-bit
/// pictures of blue, green, red, unused (Qt's RGB32), else a 24-bit image read through the
/// picture's 24-bit rows, so every pixel format (palettes and the display's own included)
/// shows the colours the picture model gives it. An empty picture gives a null QImage, and so
/// does one that Qt cannot make an image of (see pictureTooLargeText()).
QImage toQImage(const Picture& picture);
/// The same for the pixels of `area` only (clipped to the picture), as an image of the
/// clipped area's size: what a view that shows part of a large picture needs.
QImage toQImage(const Picture& picture, const QRect& area);

/// `image` as a picture of the display's format and the same size, its colours composed
/// over white where it has transparency. A null image gives an empty picture.
Picture fromQImage(const QImage& image);

/// A palette picture (1, 4 or 8 bits) as an 8-bit QImage of the same size with a colour table
/// of 256 entries: the picture's own colours first, black after them (the colour an index past
/// the picture's table shows). A picture without a palette gives toQImage(picture). Throws
/// std::runtime_error(pictureTooLargeText()) when Qt cannot make an image of that size.
QImage toIndexedQImage(const Picture& picture);

/// The message for a picture that Qt cannot make an image of (too wide or too large for its
/// images, or no memory for one): "Das Bild ist mit 300000000 x 1 Pixeln zu gross für die
/// Ausgabe".
std::string pictureTooLargeText(int width, int height);

} // namespace kapturix

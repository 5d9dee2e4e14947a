// Passing pictures of the program's picture model into and out of the GIF classes.
#pragma once

#include "files/GIFImage.h"
#include "picture/Picture.h"

namespace kapturix::files {

/// Replaces the content of `gif` with `picture` as its one image, as assigning a bitmap does:
/// 1-, 4- and 8-bit pictures bring their colour table and indexes; a picture of the display's
/// format is read colour by colour into a table of its distinct colours ("Color table
/// overflow" past 256); 15-, 16-, 24-, 32-bit and custom pictures are first converted to
/// 8 bits per pixel by the picture model (halftone colours).
void AssignPictureToGIF(TGIFImage& gif, const Picture& picture);

/// The rendering of `gif` for the program (TGIFImage::Render) as a picture: 8 bits per pixel
/// with the rendering's palette, or 24 bits when a logical screen surrounds the first image.
/// `screenBitsPerPixel` 0 takes the display format's depth.
Picture RenderGIFToPicture(const TGIFImage& gif, int screenBitsPerPixel = 0);

} // namespace kapturix::files

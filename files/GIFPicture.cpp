// Passing pictures of the program's picture model into and out of the GIF classes.
#include "files/GIFPicture.h"

#include <cstring>

namespace kapturix::files {

namespace {

TGIFColor toGIF(Color c) {
    return TGIFColor{colorRed(c), colorGreen(c), colorBlue(c)};
}

void assignIndexed(TGIFImage& gif, const Picture& picture) {
    TGIFSourceBitmap b;
    b.Width = picture.width();
    b.Height = picture.height();
    b.BitsPerPixel = picture.bitsPerPixel();
    b.Bits = picture.isEmpty() ? nullptr : picture.row(0);
    b.Stride = ptrdiff_t(picture.stride());
    for (Color c : picture.palette().colors())
        b.ColorTable.push_back(toGIF(c));
    b.UsedColors = int(picture.palette().size());
    gif.Assign(b);
}

void assignDeviceColors(TGIFImage& gif, const Picture& picture) {
    const int width = picture.width();
    const int height = picture.height();
    std::vector<TGIFColor> colors(size_t(width) * size_t(height));
    std::vector<uint8_t> bgr(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        picture.readRow24(y, bgr.data());
        TGIFColor* out = colors.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = TGIFColor{bgr[3 * size_t(x) + 2], bgr[3 * size_t(x) + 1], bgr[3 * size_t(x)]};
    }
    TGIFSourceBitmap b;
    b.Width = width;
    b.Height = height;
    b.BitsPerPixel = 0;
    b.Colors = colors.data();
    gif.Assign(b);
}

} // namespace

void AssignPictureToGIF(TGIFImage& gif, const Picture& picture) {
    switch (picture.format()) {
    case PixelFormat::Bits1:
    case PixelFormat::Bits4:
    case PixelFormat::Bits8:
        assignIndexed(gif, picture);
        break;
    case PixelFormat::Display:
        assignDeviceColors(gif, picture);
        break;
    default:
        assignIndexed(gif, picture.converted(PixelFormat::Bits8));
        break;
    }
}

Picture RenderGIFToPicture(const TGIFImage& gif, int screenBitsPerPixel) {
    if (screenBitsPerPixel <= 0)
        screenBitsPerPixel = displayFormat().depth;
    const TGIFRendering r = gif.Render(screenBitsPerPixel);
    if (r.Width == 0 || r.Height == 0)
        return Picture();
    if (r.BitsPerPixel == 24) {
        Picture picture(r.Width, r.Height, PixelFormat::Bits24);
        for (int y = 0; y < r.Height; ++y)
            std::memcpy(picture.row(y), r.Pixels.data() + size_t(y) * size_t(r.Width) * 3,
                        size_t(r.Width) * 3);
        return picture;
    }
    std::vector<Color> colors;
    for (const TGIFColor& c : r.Palette)
        colors.push_back(rgbColor(c.Red, c.Green, c.Blue));
    Picture picture(r.Width, r.Height, PixelFormat::Bits8, Palette(std::move(colors)));
    for (int y = 0; y < r.Height; ++y)
        std::memcpy(picture.row(y), r.Pixels.data() + size_t(y) * size_t(r.Width), size_t(r.Width));
    return picture;
}

} // namespace kapturix::files

// Passing pictures of the program's picture model into and out of the GIF classes.
#include "files/GIFPicture.h"

namespace kapturix::files {

namespace {

// Carries pixels between Picture and TGIFImage in both directions. Going in, the pixel format
// decides whether the picture's own indexes and colour table are described or its rows are
// expanded into a colour array, and either way one TGIFSourceBitmap is passed to Assign. Coming
// out, RenderTo asks a PictureTarget for memory, and the target creates the picture and returns
// its first row, so that the rendering lands in the result itself.
TGIFColor toGIF(Color c) {
    return TGIFColor{colorRed(c), colorGreen(c), colorBlue(c)};
}

void assignIndexed(TGIFImage& gif, const Picture& picture) {
    TGIFSourceBitmap b;
    b.Width = picture.width();
    b.Height = picture.height();
    b.BitsPerPixel = picture.bitsPerPixel();
    // Points into the picture's own pixels, so the picture has to outlive the Assign call below;
    // an empty picture has no first row to point to.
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
        // readRow24 delivers blue, green, red: pixel 2 takes red from byte 8, green from 7 and
        // blue from 6.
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

// The rendering goes straight into the picture, its only full-size copy.
class PictureTarget : public TGIFRenderTarget {
public:
    explicit PictureTarget(Picture& picture) : picture_(picture) {}
    uint8_t* Allocate(int width, int height, int bitsPerPixel,
                      const std::vector<TGIFColor>& palette) override {
        if (width == 0 || height == 0) {
            picture_ = Picture();
            return nullptr;
        }
        // Any depth other than 24 gets an 8-bit picture with the renderer's palette.
        if (bitsPerPixel == 24) {
            picture_ = Picture(width, height, PixelFormat::Bits24);
        } else {
            std::vector<Color> colors;
            for (const TGIFColor& c : palette)
                colors.push_back(rgbColor(c.Red, c.Green, c.Blue));
            picture_ = Picture(width, height, PixelFormat::Bits8, Palette(std::move(colors)));
        }
        return picture_.row(0);
    }

private:
    Picture& picture_;
};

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
        // The converted temporary lives until this statement ends, which keeps the pointer taken
        // from it in assignIndexed valid.
        assignIndexed(gif, picture.converted(PixelFormat::Bits8));
        break;
    }
}

Picture RenderGIFToPicture(const TGIFImage& gif, int screenBitsPerPixel) {
    if (screenBitsPerPixel <= 0)
        screenBitsPerPixel = displayFormat().depth;
    Picture picture;
    PictureTarget target(picture);
    gif.RenderTo(screenBitsPerPixel, target);
    return picture;
}

} // namespace kapturix::files

// Rendering of a GIF picture for the program: the first image, on its logical screen.
#include "files/GIFImage.h"

#include <algorithm>
#include <cstring>

namespace kapturix::files {

namespace {

const TGIFColorMap* TableOf(const TGIFSubImage& image) {
    if (image.ColorMap.Count() > 0)
        return &image.ColorMap;
    const TGIFColorMap& global = image.Image()->Header().ColorMap;
    return global.Count() > 0 ? &global : nullptr;
}

// Pixel values beyond the end of the table show black.
TGIFColor ColorOf(const TGIFColorMap& table, int index) {
    return index < table.Count() ? table[index] : TGIFColor{};
}

// The table's entries, followed by black ones for any larger index the pixels use.
std::vector<TGIFColor> PaletteFor(const TGIFColorMap& table, const uint8_t* pixels, size_t count) {
    uint8_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max(largest, pixels[i]);
    const int entries = std::max(table.Count(), int(largest) + 1);
    std::vector<TGIFColor> palette(static_cast<size_t>(entries));
    for (int i = 0; i < table.Count(); ++i)
        palette[size_t(i)] = table[i];
    return palette;
}

std::vector<TGIFColor> CubePalette() {
    std::vector<TGIFColor> palette;
    palette.reserve(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(TGIFColor{uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b)});
    return palette;
}

constexpr int ErrorUnit = 1024;           // carried errors are multiples of 1/1024
constexpr int LevelStep = 51 * ErrorUnit; // one cube level in error units

// value / LevelStep rounded to the nearest integer, ties to even, limited to 0..5.
int CubeLevel(int value) {
    int level = value >= 0 ? value / LevelStep : -((-value + LevelStep - 1) / LevelStep);
    const int rest2 = 2 * (value - level * LevelStep);
    if (rest2 > LevelStep || (rest2 == LevelStep && (level & 1)))
        ++level;
    return std::clamp(level, 0, 5);
}

// Floyd–Steinberg error diffusion onto the 216-colour cube, rows alternating in direction,
// into `out`. Pixels of the transparent index (-1: none) take the nearest cube colour and
// pass no error on.
void DiffuseOntoCube(const TGIFColorMap& table, const uint8_t* pixels, int transparentIndex,
                     int width, int height, uint8_t* out) {
    const size_t rowErrors = size_t(width + 2) * 3;
    std::vector<int> current(rowErrors, 0), next(rowErrors, 0);
    for (int y = 0; y < height; ++y) {
        std::fill(next.begin(), next.end(), 0);
        const int dir = (y & 1) ? -1 : 1;
        for (int step = 0; step < width; ++step) {
            const int x = dir > 0 ? step : width - 1 - step;
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            const TGIFColor color = ColorOf(table, pixels[at]);
            const int channel[3] = {color.Red, color.Green, color.Blue};
            int level[3];
            if (pixels[at] == transparentIndex) {
                for (int c = 0; c < 3; ++c)
                    level[c] = CubeLevel(channel[c] * ErrorUnit);
            } else {
                for (int c = 0; c < 3; ++c) {
                    const size_t here = size_t(x + 1) * 3 + size_t(c);
                    const int value = channel[c] * ErrorUnit + current[here];
                    level[c] = CubeLevel(value);
                    const int error = value - level[c] * LevelStep;
                    const size_t ahead = size_t(x + 1 + dir) * 3 + size_t(c);
                    const size_t behind = size_t(x + 1 - dir) * 3 + size_t(c);
                    current[ahead] += error * 7 / 16;
                    next[behind] += error * 3 / 16;
                    next[here] += error * 5 / 16;
                    next[ahead] += error / 16;
                }
            }
            out[at] = uint8_t(GIFCubeIndex(level[0], level[1], level[2]));
        }
        std::swap(current, next);
    }
}

int TransparentIndexOf(const TGIFSubImage& image) {
    const TGIFGraphicControlExtension* gce = image.GraphicControlExtension();
    return gce && gce->Transparent() ? gce->TransparentColorIndex : -1;
}

// One image's rendering in the making: its colour table and its Width × Height indexes (the
// image's own buffer, or a copy padded with index 0 when that is short).
class ImageRendering {
public:
    ImageRendering(const TGIFSubImage& image, int screenBitsPerPixel)
        : image_(image), table_(TableOf(image)), cube_(screenBitsPerPixel <= 8),
          count_(size_t(image.Width) * size_t(image.Height)) {
        if (!table_)
            throw GIFException(GIFText::NoColorTable);
        pixels_ = image.Data.data();
        if (image.Data.size() < count_) {
            padded_ = image.Data;
            padded_.resize(count_, 0);
            pixels_ = padded_.data();
        }
    }

    size_t Count() const { return count_; }
    const uint8_t* Pixels() const { return pixels_; }
    /// The image's palette, or the cube's on screens of 8 or fewer bits per pixel.
    std::vector<TGIFColor> Palette() const {
        return cube_ ? CubePalette() : PaletteFor(*table_, pixels_, count_);
    }
    /// Writes the Width × Height indexes of the rendering to `out`.
    void WriteTo(uint8_t* out) const {
        if (cube_)
            DiffuseOntoCube(*table_, pixels_, TransparentIndexOf(image_), image_.Width,
                            image_.Height, out);
        else if (count_ > 0)
            std::memcpy(out, pixels_, count_);
    }

private:
    const TGIFSubImage& image_;
    const TGIFColorMap* table_;
    bool cube_;
    size_t count_;
    const uint8_t* pixels_;
    std::vector<uint8_t> padded_;
};

// Collects a rendering in a TGIFRendering.
class RenderingTarget : public TGIFRenderTarget {
public:
    explicit RenderingTarget(TGIFRendering& rendering) : r_(rendering) {}
    uint8_t* Allocate(int width, int height, int bitsPerPixel,
                      const std::vector<TGIFColor>& palette) override {
        r_.Width = width;
        r_.Height = height;
        r_.BitsPerPixel = bitsPerPixel;
        r_.Palette = palette;
        r_.Pixels.resize(size_t(width) * size_t(height) * size_t(bitsPerPixel / 8));
        return r_.Pixels.data();
    }

private:
    TGIFRendering& r_;
};

} // namespace

TGIFRendering TGIFSubImage::Render(int screenBitsPerPixel) const {
    const ImageRendering image(*this, screenBitsPerPixel);
    TGIFRendering r;
    RenderingTarget target(r);
    image.WriteTo(target.Allocate(Width, Height, 8, image.Palette()));
    const int transparent = TransparentIndexOf(*this);
    if (transparent >= 0) {
        r.Mask.resize(image.Count());
        for (size_t i = 0; i < image.Count(); ++i)
            r.Mask[i] = image.Pixels()[i] == transparent;
    }
    return r;
}

TGIFRendering TGIFImage::Render(int screenBitsPerPixel) const {
    if (images_.Count() == 0)
        return TGIFRendering{};
    const TGIFSubImage& first = images_[0];
    const int screenWidth = ShownScreenWidth(), screenHeight = ShownScreenHeight();
    if (first.Width == screenWidth && first.Height == screenHeight)
        return first.Render(screenBitsPerPixel);
    TGIFRendering r;
    RenderingTarget target(r);
    RenderTo(screenBitsPerPixel, target);
    return r;
}

int TGIFImage::ShownScreenWidth() const {
    if (header_.Width != 0 || images_.Count() == 0)
        return header_.Width;
    return std::min(int(images_[0].Left) + int(images_[0].Width), 0xFFFF);
}

int TGIFImage::ShownScreenHeight() const {
    if (header_.Height != 0 || images_.Count() == 0)
        return header_.Height;
    return std::min(int(images_[0].Top) + int(images_[0].Height), 0xFFFF);
}

void TGIFImage::RenderTo(int screenBitsPerPixel, TGIFRenderTarget& target) const {
    if (images_.Count() == 0)
        return;
    const TGIFSubImage& first = images_[0];
    const int screenWidth = ShownScreenWidth(), screenHeight = ShownScreenHeight();
    if (first.Width == screenWidth && first.Height == screenHeight) {
        const ImageRendering image(first, screenBitsPerPixel);
        uint8_t* out = target.Allocate(first.Width, first.Height, 8, image.Palette());
        if (out)
            image.WriteTo(out);
        return;
    }

    // The logical screen is mostly surround that no data backs: bound it by the input size
    // and the pixels already held, like the images themselves.
    const uint64_t screenPixels = uint64_t(screenWidth) * uint64_t(screenHeight);
    uint64_t held = 0;
    for (const auto& image : images_)
        held += image->Data.size();
    if (screenPixels > GIFLimits::MaxPixels ||
        screenPixels > GIFLimits::FreePixels + GIFLimits::PixelsPerByte * sourceBytes_ + held)
        throw GIFException(GIFText::ImageTooLarge);

    const TGIFRendering image = first.Render(screenBitsPerPixel);
    const int width = screenWidth;
    const int right = std::min(int(first.Left) + image.Width, width);
    const int bottom = std::min(int(first.Top) + image.Height, screenHeight);
    const bool cube = screenBitsPerPixel <= 8;
    const int bytesPerPixel = cube ? 1 : 3;
    uint8_t* const screen = target.Allocate(width, screenHeight, cube ? 8 : 24,
                                            cube ? image.Palette : std::vector<TGIFColor>{});
    if (!screen)
        return;
    std::memset(screen, cube ? 215 : 255, size_t(screenPixels) * size_t(bytesPerPixel));
    for (int y = first.Top; y < bottom && first.Left < right; ++y) {
        const uint8_t* from = image.Pixels.data() + size_t(y - first.Top) * size_t(image.Width);
        uint8_t* to = screen + (size_t(y) * size_t(width) + first.Left) * size_t(bytesPerPixel);
        for (int x = first.Left; x < right; ++x, ++from) {
            if (cube) {
                *to++ = *from;
            } else {
                const TGIFColor& c = image.Palette[*from];
                *to++ = c.Blue;
                *to++ = c.Green;
                *to++ = c.Red;
            }
        }
    }
}

} // namespace kapturix::files

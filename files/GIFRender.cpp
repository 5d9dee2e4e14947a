// Rendering of a GIF picture for the program: the first image, on its logical screen.
#include "files/GIFImage.h"

#include <algorithm>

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
std::vector<TGIFColor> PaletteFor(const TGIFColorMap& table, const std::vector<uint8_t>& pixels) {
    int largest = 0;
    for (uint8_t p : pixels)
        largest = std::max<int>(largest, p);
    const int count = std::max(table.Count(), largest + 1);
    std::vector<TGIFColor> palette(static_cast<size_t>(count));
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

// Floyd–Steinberg error diffusion onto the 216-colour cube, rows alternating in direction.
std::vector<uint8_t> DiffuseOntoCube(const TGIFColorMap& table, const std::vector<uint8_t>& pixels,
                                     const std::vector<uint8_t>& mask, int width, int height) {
    std::vector<uint8_t> out(pixels.size());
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
            if (!mask.empty() && mask[at]) {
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
    return out;
}

} // namespace

TGIFRendering TGIFSubImage::Render(int screenBitsPerPixel) const {
    const TGIFColorMap* table = TableOf(*this);
    if (!table)
        throw GIFException(GIFText::NoColorTable);
    TGIFRendering r;
    r.Width = Width;
    r.Height = Height;
    r.BitsPerPixel = 8;
    std::vector<uint8_t> pixels = Data;
    pixels.resize(size_t(Width) * size_t(Height), 0);
    if (gce_ && gce_->Transparent()) {
        r.Mask.resize(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            r.Mask[i] = pixels[i] == gce_->TransparentColorIndex;
    }
    if (screenBitsPerPixel > 8) {
        r.Palette = PaletteFor(*table, pixels);
        r.Pixels = std::move(pixels);
    } else {
        r.Palette = CubePalette();
        r.Pixels = DiffuseOntoCube(*table, pixels, r.Mask, Width, Height);
    }
    return r;
}

TGIFRendering TGIFImage::Render(int screenBitsPerPixel) const {
    if (images_.Count() == 0)
        return TGIFRendering{};
    const TGIFSubImage& first = images_[0];
    if (first.Width == header_.Width && first.Height == header_.Height)
        return first.Render(screenBitsPerPixel);

    // The logical screen is mostly surround that no data backs: bound it by the input size
    // and the pixels already held, like the images themselves.
    const uint64_t screenPixels = uint64_t(header_.Width) * header_.Height;
    uint64_t held = 0;
    for (const auto& image : images_)
        held += image->Data.size();
    if (screenPixels > GIFLimits::MaxPixels ||
        screenPixels > GIFLimits::FreePixels + GIFLimits::PixelsPerByte * sourceBytes_ + held)
        throw GIFException(GIFText::ImageTooLarge);

    const TGIFRendering image = first.Render(screenBitsPerPixel);
    TGIFRendering r;
    r.Width = header_.Width;
    r.Height = header_.Height;
    const int right = std::min(int(first.Left) + image.Width, r.Width);
    const int bottom = std::min(int(first.Top) + image.Height, r.Height);
    const bool cube = screenBitsPerPixel <= 8;
    r.BitsPerPixel = cube ? 8 : 24;
    const int bytesPerPixel = cube ? 1 : 3;
    r.Pixels.assign(size_t(screenPixels) * size_t(bytesPerPixel), cube ? 215 : 255);
    if (cube)
        r.Palette = image.Palette;
    for (int y = first.Top; y < bottom && first.Left < right; ++y) {
        const uint8_t* from = image.Pixels.data() + size_t(y - first.Top) * size_t(image.Width);
        uint8_t* to =
            r.Pixels.data() + (size_t(y) * size_t(r.Width) + first.Left) * size_t(bytesPerPixel);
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
    return r;
}

} // namespace kapturix::files

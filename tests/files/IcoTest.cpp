// The icon reader: masks, alpha, the choice of an image, stretching to the icon size, PNG
// images through the decoder it is given, and broken files.
#include "files/ICOFile.h"

#include "tests/files/BmpTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kapturix::files::test {
namespace {

// Pure red and pure blue differ in the two channels that a byte order mistake would swap, so
// reading a pixel as red, green, blue instead of blue, green, red turns one into the other and
// fails the comparison.
constexpr Color kRed = rgbColor(255, 0, 0);
constexpr Color kBlue = rgbColor(0, 0, 255);

// One directory entry together with the image bytes it points to. The entry's fields are written
// as given and are not derived from the data, so a test can let the directory and the image header
// say different things.
struct IconImage {
    int width; // as the directory gives it (256 is stored as 0)
    int height;
    // solidImage leaves this at 0, so the tests of the choice by depth pass only if the depth
    // comes from the image's own header.
    int directoryBits;
    // Either the result of bitmapImage or pngLike bytes. Empty data gives an entry whose size
    // field is 0, which the reader must refuse.
    Bytes data;
};

// An icon file: directory, entries, images one after the other.
Bytes iconFile(const std::vector<IconImage>& images, int type = 1) {
    Bytes out;
    putU16(out, 0);
    putU16(out, uint32_t(type));
    putU16(out, uint32_t(images.size()));
    // The images start behind the 6-byte header and one 16-byte entry per image, so with two
    // images the first one lies at 6 + 32 = 38.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (const IconImage& image : images) {
        // The directory has one byte for each dimension, so 256 is cut to 0 here.
        out.push_back(uint8_t(image.width & 0xFF));
        out.push_back(uint8_t(image.height & 0xFF));
        out.push_back(0);
        out.push_back(0);
        putU16(out, 1);
        putU16(out, uint32_t(image.directoryBits));
        // Size and offset land at bytes 8 and 12 of the entry. The broken-file tests patch the
        // first entry through 6 + 8 and 6 + 12, so the fields before these two must keep their
        // widths.
        putU32(out, uint32_t(image.data.size()));
        putU32(out, offset);
        offset += uint32_t(image.data.size());
    }
    // The order must match the loop above, because each offset was computed as the sum of the data
    // sizes before it.
    for (const IconImage& image : images)
        out.insert(out.end(), image.data.begin(), image.data.end());
    return out;
}

// A bitmap icon image of `bits` per pixel: `indices` (palette bits) or `colors` as blue,
// green, red, alpha (32 bits), and `mask`, each given top row first.
Bytes bitmapImage(int width, int height, int bits, const std::vector<Color>& table,
                  const std::vector<uint32_t>& values, const std::vector<int>& mask) {
    DibSpec d;
    d.width = width;
    // An icon's bitmap header counts the rows of the colours and of the mask together, so a 2 x 2
    // image says height 4.
    d.height = 2 * height;
    d.bits = bits;
    d.table = table;
    d.colorsUsed = uint32_t(table.size());
    // Rows are padded to whole groups of 4 bytes. At 8 bits a width of 5 gives (40 + 31) / 32 * 4
    // = 8 bytes, at 4 bits a width of 2 gives 4.
    const size_t stride = size_t((width * bits + 31) / 32 * 4);
    // The mask has one bit per pixel whatever the colour depth, with the same padding: a width of
    // 16 takes 4 bytes, a width of 48 takes 8.
    const size_t maskStride = size_t((width + 31) / 32 * 4);
    Bytes color(stride * size_t(height));
    Bytes andMask(maskStride * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Bitmaps are stored bottom row first while the arguments come top row first, so row 0
        // goes to the end of the colour block and, likewise, to the end of the mask block.
        uint8_t* row = color.data() + size_t(height - 1 - y) * stride;
        uint8_t* maskRow = andMask.data() + size_t(height - 1 - y) * maskStride;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = values[size_t(y * width + x)];
            // A 32-bit value is written lowest byte first, which puts blue first for values made
            // by bgra. At 4 bits two pixels share a byte, the left one in the high half, so
            // indices 1 and 0 become 0x10. The OR works because the buffer starts out zeroed.
            if (bits == 32)
                for (int b = 0; b < 4; ++b)
                    row[4 * x + b] = uint8_t(v >> (8 * b));
            else if (bits == 8)
                row[x] = uint8_t(v);
            else if (bits == 4)
                row[x / 2] |= uint8_t(v << ((x & 1) ? 0 : 4));
            // The leftmost pixel is the highest bit of its byte: x = 9 sets 0x40 in byte 1. A set
            // bit marks the pixel as transparent or inverting.
            if (mask[size_t(y * width + x)])
                maskRow[x / 8] |= uint8_t(0x80 >> (x & 7));
        }
    }
    // The mask follows the colour rows directly, as the doubled height in the header promises.
    d.pixels = color;
    d.pixels.insert(d.pixels.end(), andMask.begin(), andMask.end());
    return d.packed();
}

// Packs a pixel so that its lowest byte is blue, the order in which bitmapImage writes it out.
// Opaque red becomes 0xFFFF0000, stored as 00 00 FF FF.
uint32_t bgra(Color c, uint8_t alpha) {
    return uint32_t(colorBlue(c)) | (uint32_t(colorGreen(c)) << 8) | (uint32_t(colorRed(c)) << 16) |
           (uint32_t(alpha) << 24);
}

// A width × height 8-bit image of one colour without transparency.
IconImage solidImage(int size, Color c, int bits = 8) {
    // With a palette every pixel is index 0 of a table of one colour. At 32 bits there is no
    // table, so the colour itself is the value, with alpha 255 to make it opaque.
    const std::vector<uint32_t> values(size_t(size * size), bits == 32 ? bgra(c, 255) : 0);
    const std::vector<Color> table = bits == 32 ? std::vector<Color>{} : std::vector<Color>{c};
    return {size, size, 0,
            bitmapImage(size, size, bits, table, values, std::vector<int>(size_t(size * size), 0))};
}

// The empty default stands for having no PNG decoder, which is enough for files whose chosen image
// is a bitmap.
Picture load(const Bytes& file, const PngDecoder& png = {}, int size = kStandardIconSize) {
    return readIconFile(ByteSource(file), png, size);
}

// The colour of each quadrant of the loaded picture, which must be uniform.
std::vector<Color> quadrants(const Picture& p) {
    // The order is top left, top right, bottom left, bottom right, so a 2 x 2 icon stretched to 32
    // x 32 gives back its four pixels in the order they were listed. The height is taken to equal
    // the width.
    std::vector<Color> out;
    const int half = p.width() / 2;
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            // The corner pixel stands for its quadrant. A stretch that is off by one pixel at the
            // middle shows up in the loop below as a mismatch with this colour.
            const Color c = p.pixel(qx * half, qy * half);
            for (int y = qy * half; y < (qy + 1) * half; ++y)
                for (int x = qx * half; x < (qx + 1) * half; ++x)
                    EXPECT_EQ(p.pixel(x, y), c) << x << ", " << y;
            out.push_back(c);
        }
    return out;
}

TEST(IcoRead, AlphaIsBlendedOverWhiteAndOutranksTheMask) {
    // The cases are opaque, fully transparent, half transparent and opaque black. The mask has
    // every bit set, so a reader that applied it as well would spoil the opaque pixels.
    const std::vector<uint32_t> pixels = {bgra(kRed, 255), bgra(rgbColor(0, 255, 0), 0),
                                          bgra(kBlue, 128), bgra(kBlack, 255)};
    const Bytes file = iconFile({{2, 2, 32, bitmapImage(2, 2, 32, {}, pixels, {1, 1, 1, 1})}});
    const Picture p = load(file);
    EXPECT_EQ(p.format(), PixelFormat::Display);
    EXPECT_EQ(p.width(), 32);
    EXPECT_EQ(p.height(), 32);
    // Blue at alpha 128 leaves 255 - 128 = 127 of the white background in red and green and keeps
    // blue at 255. The transparent green pixel shows nothing of its own colour.
    EXPECT_EQ(quadrants(p), (std::vector<Color>{kRed, kWhite, rgbColor(127, 127, 255), kBlack}));
}

TEST(IcoRead, TheMaskShowsWhiteWhichTheImageInverts) {
    // Where the mask is set, the result is white with the image's colour XORed into it: black
    // stays white, white turns black, and blue gives (255, 255, 0). Red has a clear mask bit and
    // is drawn as it is.
    const std::vector<Color> table = {kBlack, kRed, kWhite, kBlue};
    // Both palette depths are run because at 4 bits the two pixels of a row share one byte.
    for (int bits : {4, 8}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const Bytes file =
            iconFile({{2, 2, bits, bitmapImage(2, 2, bits, table, {1, 0, 2, 3}, {0, 1, 1, 1})}});
        EXPECT_EQ(quadrants(load(file)),
                  (std::vector<Color>{kRed, kWhite, kBlack, rgbColor(255, 255, 0)}));
    }
    // 32 bits whose alpha is all 0 go by the mask too.
    const Bytes noAlpha = iconFile(
        {{2, 2, 32,
          bitmapImage(2, 2, 32, {}, {bgra(kRed, 0), 0, 0, bgra(kBlue, 0)}, {0, 1, 0, 0})}});
    // The unmasked red, black and blue pixels must appear although their alpha is 0. Taking that
    // alpha at its word would make the whole icon white.
    EXPECT_EQ(quadrants(load(noAlpha)), (std::vector<Color>{kRed, kWhite, kBlack, kBlue}));
}

// The icon size asked for is the standard 32, so images of 16 and 48 are equally near, while 24 is
// 8 away and 64 is 32 away. Each image has its own colour, which tells from a pixel which one was
// taken.
TEST(IcoRead, TheImageNearestInSizeWinsThenTheDeepestThenTheFirst) {
    const Color a = rgbColor(1, 1, 1), b = rgbColor(2, 2, 2), c = rgbColor(3, 3, 3),
                d = rgbColor(4, 4, 4);
    struct Case {
        const char* name;
        std::vector<IconImage> images;
        Color chosen;
    };
    const Case cases[] = {
        {"exact size, deepest",
         {solidImage(16, a, 32), solidImage(32, b, 4), solidImage(32, c, 8), solidImage(48, d, 32)},
         c},
        {"equally near, equally deep: the first", {solidImage(16, a), solidImage(48, b)}, a},
        {"equally near: the deeper", {solidImage(16, a, 4), solidImage(48, b, 32)}, b},
        {"nearer beats deeper", {solidImage(64, a, 32), solidImage(24, b, 4)}, b},
        {"one image", {solidImage(48, d, 4)}, d},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Picture p = load(iconFile(k.images));
        // Every image here is of one colour, so two opposite corners are enough to identify it and
        // to see that it fills the icon.
        EXPECT_EQ(p.pixel(0, 0), k.chosen);
        EXPECT_EQ(p.pixel(31, 31), k.chosen);
    }
}

TEST(IcoRead, SmallAndLargeImagesAreStretchedToTheIconSize) {
    // The sizes cover enlarging, shrinking and an odd width. A width of 5 also has 3 bytes of row
    // padding, which must not be read as pixels.
    for (int size : {16, 48, 5}) {
        SCOPED_TRACE(std::to_string(size) + " x " + std::to_string(size));
        std::vector<Color> table;
        // Red equals the index, so no two palette entries share a colour and a wrong index cannot
        // pass unnoticed.
        for (int i = 0; i < 256; ++i)
            table.push_back(rgbColor(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)));
        std::vector<uint32_t> indices;
        // Neighbours differ by 5 across and by 3 down, so sampling one pixel too far gives another
        // colour. In the 48 x 48 image the sum reaches 376 and wraps to 120.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                indices.push_back(uint32_t((x * 5 + y * 3) % 256));
        const Bytes file = iconFile({{size, size, 8,
                                      bitmapImage(size, size, 8, table, indices,
                                                  std::vector<int>(size_t(size * size), 0))}});
        for (int iconSize : {32, 16}) {
            const Picture p = load(file, {}, iconSize);
            ASSERT_EQ(p.width(), iconSize);
            ASSERT_EQ(p.height(), iconSize);
            for (int y = 0; y < iconSize; ++y)
                for (int x = 0; x < iconSize; ++x) {
                    // Nearest neighbour, sampling at pixel centres.
                    const int sx = (2 * x + 1) * size / (2 * iconSize);
                    // From 48 to 32 the targets 0, 1 and 2 take the source pixels 48 / 64 = 0, 144
                    // / 64 = 2 and 240 / 64 = 3. The last target stays inside too: from 5 to 32 it
                    // takes 63 * 5 / 64 = 4.
                    const int sy = (2 * y + 1) * size / (2 * iconSize);
                    ASSERT_EQ(p.pixel(x, y), table[indices[size_t(sy * size + sx)]])
                        << x << ", " << y << " of " << iconSize;
                }
        }
    }
}

// The PNG signature followed by filler. The signature is what sends an image to the decoder; the
// rest can be anything because the decoders in these tests do not parse it.
Bytes pngLike(size_t extra = 8) {
    Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    png.insert(png.end(), extra, 0x42);
    return png;
}

TEST(IcoRead, PngImagesGoThroughTheDecoder) {
    size_t seenSize = 0;
    // Ignores its input apart from the length and returns an opaque red pixel beside a blue one
    // with alpha 0, as red, green, blue, alpha.
    const PngDecoder decoder = [&](ByteSource png) {
        seenSize = png.size();
        RgbaImage image;
        image.width = 2;
        image.height = 1;
        image.pixels = {255, 0, 0, 255, 0, 0, 255, 0};
        return image;
    };
    // A PNG image of 256 x 256 (stored as 0) counts as 32 bits and as its directory size.
    const Bytes file = iconFile({{0, 0, 32, pngLike()}, {32, 32, 8, solidImage(32, kBlue).data}});
    // The stored 0 x 0 means 256 x 256, which is 224 away from the icon size, so the 32 x 32
    // bitmap wins although it has fewer bits. Taken literally, 0 would still be farther off than
    // 32, so the bitmap wins either way.
    const Picture fromBitmap = load(file, decoder);
    EXPECT_EQ(fromBitmap.pixel(0, 0), kBlue);
    // Here the PNG has the exact size and wins over the 16 x 16 bitmap that follows it in the
    // file.
    const Bytes onlyPng =
        iconFile({{32, 32, 0, pngLike()}, {16, 16, 8, solidImage(16, kBlue).data}});
    const Picture p = load(onlyPng, decoder);
    // 8 signature bytes and 8 of filler: the decoder gets the bytes of its own entry and not the
    // bitmap behind them.
    EXPECT_EQ(seenSize, 16u);
    // The 2 x 1 picture is stretched to a square, so its left pixel fills both left quadrants. The
    // transparent blue pixel leaves white on the right.
    EXPECT_EQ(quadrants(p), (std::vector<Color>{kRed, kWhite, kRed, kWhite}));

    // The file also holds a good 16 x 16 bitmap, so these cases show that a failing PNG is an
    // error and not a reason to fall back to another image.
    auto fails = [&](const PngDecoder& d) { EXPECT_THROW(load(onlyPng, d), PictureFileError); };
    fails({});
    fails([](ByteSource) -> RgbaImage { throw std::runtime_error("broken"); });
    fails([](ByteSource) { return RgbaImage{}; });
    // 2 x 2 pixels of 4 bytes need 16 bytes; one is missing here.
    fails([](ByteSource) { return RgbaImage{2, 2, Bytes(15, 0)}; });
    fails([](ByteSource) { return RgbaImage{-1, 2, Bytes(8, 0)}; });
}

TEST(IcoRead, BrokenFilesFailWithPictureFileError) {
    const Bytes good = iconFile({solidImage(16, kRed)});
    const Bytes image = solidImage(16, kRed).data;
    // Copies the good file and overwrites bytes from the given position on. A position past the
    // end throws from at() instead of writing outside the buffer.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        for (uint8_t v : bytes)
            b.at(at++) = v;
        return b;
    };
    // Changes the image before the file is put together, so the directory carries the changed
    // size. A shortened image thus fails by its own contents and not as an entry that reaches past
    // the end.
    auto withImage = [&](auto change) {
        Bytes data = image;
        change(data);
        return iconFile({{16, 16, 8, data}});
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    // With a size of 2^32 - 1 at offset 22, a sum in 32 bits would wrap to 21 and look valid. The
    // broken second entry stands behind a perfect 32 x 32 image, so entries that would not be
    // chosen are checked too. In the image header, byte 4 starts the width, 8 the height, 12 the
    // planes and 16 the compression.
    const Case cases[] = {
        {"empty", {}},
        {"directory truncated", Bytes(good.begin(), good.begin() + 5)},
        {"reserved field set", patched(0, {1})},
        {"a cursor", iconFile({solidImage(16, kRed)}, 2)},
        {"type 3", iconFile({solidImage(16, kRed)}, 3)},
        {"no images", iconFile({})},
        {"entries truncated", Bytes(good.begin(), good.begin() + 6 + 10)},
        {"count past the entries", patched(4, {2})},
        {"image offset past the end", patched(6 + 12, {0xFF, 0xFF, 0, 0})},
        {"image size past the end", patched(6 + 8, {0xFF, 0xFF, 0, 0})},
        {"image size 2^32 - 1", patched(6 + 8, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"image inside the directory", patched(6 + 12, {2, 0, 0, 0})},
        {"image size 0", patched(6 + 8, {0, 0, 0, 0})},
        {"broken second entry", iconFile({solidImage(32, kRed), {16, 16, 8, {}}})},
        {"image header broken", withImage([](Bytes& d) { d[0] = 41; })},
        {"image with 2 planes", withImage([](Bytes& d) { d[12] = 2; })},
        {"image top-down", withImage([](Bytes& d) {
             // Turns the height into 0xFFFFFFE0, which is -32: the doubled height of the 16-row
             // image with the sign that means top row first.
             std::fill(d.begin() + 8, d.begin() + 12, 0xFF);
             d[8] = 0xE0;
         })},
        {"image height 1", withImage([](Bytes& d) { d[8] = 1; })},
        {"image RLE compressed", withImage([](Bytes& d) { d[16] = 1; })},
        {"pixels truncated", withImage([](Bytes& d) { d.resize(40 + 4 + 100); })},
        {"mask truncated", withImage([](Bytes& d) { d.resize(d.size() - 1); })},
        {"huge image", withImage([](Bytes& d) {
             // Adds 0x7F0000 to both width and height, so each exceeds 8 million and their product
             // does not fit into 32 bits.
             d[6] = 0x7F;
             d[10] = 0x7F;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(load(c.file), PictureFileError);
    }
    // An icon size of 0 is refused with the same error although the file is good.
    EXPECT_THROW(load(good, {}, 0), PictureFileError);
    // The unpatched file loads, so the failures above come from the damage and not from how the
    // test builds its files.
    EXPECT_EQ(load(good).pixel(5, 5), kRed);
}

} // namespace
} // namespace kapturix::files::test

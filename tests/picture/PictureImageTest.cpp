// Pictures as QImage for printing and the preview: palette pictures keep their indices and colour
// table, parts of display pictures their pixels.
#include "picture/PictureImage.h"

#include "picture/Picture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace kapturix {
namespace {

TEST(PictureImage, PalettePicturesBecomeIndexedImagesWithTheirOwnColours) {
    struct Case {
        const char* name;
        PixelFormat format;
        Palette palette;
    };
    const std::vector<Case> cases = {
        {"1 bit", PixelFormat::Bits1, Palette({rgbColor(10, 20, 30), rgbColor(200, 100, 50)})},
        {"4 bits", PixelFormat::Bits4, Palette::standard16()},
        {"8 bits, a short table", PixelFormat::Bits8,
         Palette({rgbColor(1, 2, 3), rgbColor(4, 5, 6), rgbColor(7, 8, 9)})},
        {"8 bits, halftone", PixelFormat::Bits8, Palette::halftone()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 19 pixels wide, so rows end inside a byte; indices run through the table.
        Picture picture(19, 3, c.format, c.palette);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setRawPixel(x, y, std::uint32_t(x * 7 + y) % c.palette.size());
        const Picture before = picture;

        const QImage image = toIndexedQImage(picture);
        ASSERT_EQ(image.format(), QImage::Format_Indexed8);
        ASSERT_EQ(image.size(), QSize(19, 3));
        ASSERT_EQ(image.colorCount(), 256);
        for (int i = 0; i < 256; ++i) {
            const Color expected = std::size_t(i) < c.palette.size() ? c.palette[i] : kBlack;
            EXPECT_EQ(image.color(i),
                      qRgb(colorRed(expected), colorGreen(expected), colorBlue(expected)))
                << "entry " << i;
        }
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                ASSERT_EQ(std::uint32_t(image.pixelIndex(x, y)), picture.rawPixel(x, y))
                    << x << "," << y;
        EXPECT_EQ(picture, before) << "the picture is only read";
    }
}

TEST(PictureImage, DirectColourPicturesStay24Bits) {
    Picture picture(4, 2, PixelFormat::Bits16);
    picture.fill(rgbColor(255, 0, 0));
    const QImage image = toIndexedQImage(picture);
    EXPECT_EQ(image.format(), QImage::Format_BGR888);
    EXPECT_EQ(image.pixel(3, 1), qRgb(255, 0, 0));
    EXPECT_TRUE(toIndexedQImage(Picture(0, 0, PixelFormat::Bits8)).isNull());
}

TEST(PictureImage, APartOfADisplayPictureKeepsItsPixelsAndBecomesOpaque) {
    // The preview's conversion: a part away from the edges, rows longer than the part, and
    // unused bits set in some pixels, which the image has as Qt's opaque RGB32.
    Picture picture(37, 6, PixelFormat::Display);
    ASSERT_EQ(picture.bitsPerPixel(), 32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setRawPixel(
                x, y, std::uint32_t(x * 0x010305 + y * 0x110000) | (x % 3 == 0 ? 0x5A000000u : 0u));
    const QRect part(3, 1, 31, 4);
    const QImage image = toQImage(picture, part);
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    ASSERT_EQ(image.size(), part.size());
    // The words as they stand in memory: QImage::pixel() would add the opaque byte itself.
    for (int y = 0; y < part.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < part.width(); ++x)
            ASSERT_EQ(row[x],
                      0xFF000000u | (picture.rawPixel(part.left() + x, part.top() + y) & 0xFFFFFFu))
                << x << "," << y;
    }
}

TEST(PictureImage, APictureTooWideForQtGivesAClearErrorInsteadOfAnImage) {
    // 1 bit per pixel keeps the picture at 37.5 MB; an 8-bit image of its width has rows
    // longer than Qt allows.
    const int width = 300000000;
    Picture picture(width, 1, PixelFormat::Bits1,
                    Palette({rgbColor(0, 0, 0), rgbColor(255, 255, 255)}));
    try {
        toIndexedQImage(picture);
        ADD_FAILURE() << "an image was made";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "Das Bild ist mit 300000000 x 1 Pixeln zu gross für die Ausgabe");
    }
    EXPECT_TRUE(toQImage(picture).isNull());
    // A part of it, as the preview converts, is made as usual.
    EXPECT_EQ(toQImage(picture, QRect(width - 100, 0, 100, 1)).size(), QSize(100, 1));
}

} // namespace
} // namespace kapturix

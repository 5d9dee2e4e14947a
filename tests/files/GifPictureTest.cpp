// Tests of the GIF module's passage to and from the program's picture model.
#include "files/GIFPicture.h"

#include "tests/files/GifTestSupport.h"

#include <gtest/gtest.h>

namespace kapturix::files::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Colours wrap to a byte: x = 7 gives red 7 * 37 = 259, stored as 3. As 37 and 53 are odd, neither
// product repeats modulo 256 within 40 steps, so a 40 x 40 picture holds 1600 different colours.
Picture colourful24(int width, int height) {
    Picture p(width, height, PixelFormat::Bits24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.setPixel(x, y, rgbColor(uint8_t(x * 37), uint8_t(y * 53), uint8_t((x + y) * 11)));
    return p;
}

// Assigns to a fresh GIF and encodes it, so that tests can compare pictures by the bytes of their
// files.
Bytes written(const Picture& picture) {
    TGIFImage gif;
    AssignPictureToGIF(gif, picture);
    return encode(gif);
}

TEST(GifPicture, EightBitPictureIsWrittenWithItsHalftoneTable) {
    Picture shown = colourful24(5, 4).converted(PixelFormat::Bits8);
    Bytes file = written(shown);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
    // 0x77 has its top bit clear: no global table follows the 13 bytes of signature and screen
    // descriptor, and the image descriptor starts at byte 13.
    EXPECT_EQ(file[10], 0x77);
    // The descriptor's last byte, at 13 + 9 = 22, has bit 7 set for a local table and size bits of
    // 7, which mean 2^(7 + 1) = 256 entries. The table therefore starts at byte 23.
    EXPECT_EQ(file[13 + 9], 0x87);
    const Palette& halftone = Palette::halftone();
    for (size_t i = 0; i < 256; ++i) {
        const uint8_t* entry = file.data() + 23 + 3 * i;
        ASSERT_EQ(rgbColor(entry[0], entry[1], entry[2]), halftone[i]) << i;
    }
    // Loaded and rendered for the program it is the same picture again.
    TGIFImage read;
    load(read, file);
    EXPECT_TRUE(RenderGIFToPicture(read, 24) == shown);
}

TEST(GifPicture, DeepPicturesAreConvertedAsTheCallerWould) {
    const Picture deep = colourful24(9, 7);
    for (PixelFormat format :
         {PixelFormat::Bits15, PixelFormat::Bits16, PixelFormat::Bits24, PixelFormat::Bits32}) {
        Picture picture = deep.converted(format);
        // Comparing whole files covers header, table and indexes at once; if the assignment chose
        // another palette or dithering than converted(), the bytes would differ.
        EXPECT_EQ(written(picture), written(picture.converted(PixelFormat::Bits8)))
            << formatCode(format);
    }
}

TEST(GifPicture, PalettePicturesKeepTheirTablesAndIndexes) {
    struct Case {
        PixelFormat format;
        Palette palette;
        int writtenEntries;
    } cases[] = {
        {PixelFormat::Bits1, Palette::blackWhite(), 2},
        {PixelFormat::Bits4, Palette::standard16(), 16},
        {PixelFormat::Bits4,
         Palette({rgbColor(1, 2, 3), rgbColor(4, 5, 6), rgbColor(7, 8, 9), rgbColor(10, 11, 12),
                  rgbColor(13, 14, 15)}),
         8},
    };
    for (const Case& c : cases) {
        Picture p(11, 3, c.format, c.palette);
        // The pattern shifts by two indexes per row. With 11 pixels at 1 or 4 bits, a row also
        // ends in the middle of a byte, which the unpacking to one byte per pixel has to handle.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x)
                p.setRawPixel(x, y, uint32_t((x + 2 * y) % c.palette.size()));
        TGIFImage gif;
        AssignPictureToGIF(gif, p);
        const TGIFSubImage& image = gif.Images()[0];
        // In memory the table keeps its real length. A GIF file stores a power of two, so the five
        // colours here come back as 8 entries below.
        ASSERT_EQ(image.ColorMap.Count(), int(c.palette.size()));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x)
                EXPECT_EQ(image.Data[size_t(y * 11 + x)], p.rawPixel(x, y));
        TGIFImage read;
        load(read, encode(gif));
        EXPECT_EQ(read.Images()[0].ColorMap.Count(), c.writtenEntries);
        Picture back = RenderGIFToPicture(read, 24);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x)
                EXPECT_EQ(back.pixel(x, y), p.pixel(x, y));
    }
}

TEST(GifPicture, DisplayFormatPictureGetsATableOfItsColours) {
    Picture p(4, 1, PixelFormat::Display);
    const Color colors[] = {rgbColor(9, 9, 9), rgbColor(200, 0, 0), rgbColor(9, 9, 9),
                            rgbColor(0, 0, 200)};
    for (int x = 0; x < 4; ++x)
        p.setPixel(x, 0, colors[x]);
    TGIFImage gif;
    AssignPictureToGIF(gif, p);
    const TGIFSubImage& image = gif.Images()[0];
    // Indexes follow the first appearance of a colour: (9, 9, 9) gets 0, (200, 0, 0) gets 1, the
    // repeated (9, 9, 9) is 0 again and (0, 0, 200) gets 2.
    EXPECT_EQ(image.Data, (Bytes{0, 1, 0, 2}));
    ASSERT_EQ(image.ColorMap.Count(), 3);
    EXPECT_EQ(image.ColorMap[1], (TGIFColor{200, 0, 0}));

    // A GIF table ends at 256 entries. A display-format picture with too many colours is refused,
    // whereas the 24-bit pictures above are reduced to the halftone palette.
    EXPECT_THROW(AssignPictureToGIF(gif, colourful24(40, 40).converted(PixelFormat::Display)),
                 GIFException);
}

TEST(GifPicture, RenderingGivesPicturesOfTheRightKind) {
    const std::vector<TGIFColor> table = {{255, 0, 0}, {0, 0, 255}};
    TGIFImage gif;
    load(gif,
         GifBytes().header(4, 3, table).image(1, 1, 2, 1, literalData({0, 1})).trailer().bytes());
    // The 2 x 1 image covers only part of the 4 x 3 screen, so it is drawn onto white and the
    // result has the depth asked for.
    Picture surround = RenderGIFToPicture(gif, 24);
    ASSERT_EQ(surround.format(), PixelFormat::Bits24);
    EXPECT_EQ(surround.pixel(0, 0), kWhite);
    EXPECT_EQ(surround.pixel(1, 1), rgbColor(255, 0, 0));
    EXPECT_EQ(surround.pixel(2, 1), rgbColor(0, 0, 255));
    Picture cube = RenderGIFToPicture(gif, 8);
    ASSERT_EQ(cube.format(), PixelFormat::Bits8);
    EXPECT_EQ(cube.pixel(3, 2), kWhite);
    // A GIF without images gives an empty picture, not an exception.
    EXPECT_TRUE(RenderGIFToPicture(TGIFImage()).isEmpty());
}

TEST(GifPicture, AnEmptyLogicalScreenShowsTheImageInside) {
    const std::vector<TGIFColor> table = {{255, 0, 0}, {0, 0, 255}};
    TGIFImage gif;
    load(gif,
         GifBytes().header(0, 0, table).image(1, 2, 2, 1, literalData({0, 1})).trailer().bytes());
    const Picture p = RenderGIFToPicture(gif, 24);
    // The size comes from the image's far edges: 1 + 2 = 3 across and 2 + 1 = 3 down. The image
    // keeps its offset, so (0, 0) is white ground.
    ASSERT_EQ(p.width(), 3);
    ASSERT_EQ(p.height(), 3);
    EXPECT_EQ(p.pixel(0, 0), kWhite);
    EXPECT_EQ(p.pixel(1, 2), rgbColor(255, 0, 0));
    EXPECT_EQ(p.pixel(2, 2), rgbColor(0, 0, 255));
}

// A logical screen of `width` x `height` around a black 1 x 1 image at (100, 100), with a
// comment of `commentBlocks` full sub-blocks that makes the file large enough for the screen.
Bytes tinyImageOnAHugeScreen(int width, int height, int commentBlocks) {
    GifBytes file;
    file.header(width, height, blackWhite()).raw({0x21, 0xFE});
    // A full sub-block takes 256 bytes with its size byte, so 64 of them add 16 KiB to the file.
    for (int block = 0; block < commentBlocks; ++block)
        file.raw({255}).raw(Bytes(255, 'x'));
    // The zero size ends the comment; without it the first byte of the image descriptor would be
    // taken for the size of another sub-block.
    file.raw({0});
    return file.image(100, 100, 1, 1, literalData({0})).trailer().bytes();
}

TEST(GifPicture, HugeLogicalScreenAroundATinyImageLoadsOrIsRefused) {
    // 8192 x 8192 is 192 MiB at 24 bits: the picture is the one copy of it.
    TGIFImage gif;
    load(gif, tinyImageOnAHugeScreen(8192, 8192, 64));
    const Picture screen = RenderGIFToPicture(gif, 24);
    ASSERT_EQ(screen.width(), 8192);
    ASSERT_EQ(screen.height(), 8192);
    ASSERT_EQ(screen.format(), PixelFormat::Bits24);
    EXPECT_EQ(screen.pixel(100, 100), kBlack);
    EXPECT_EQ(screen.pixel(101, 100), kWhite);
    EXPECT_EQ(screen.pixel(8191, 8191), kWhite);
    const Picture cube = RenderGIFToPicture(gif, 8);
    ASSERT_EQ(cube.format(), PixelFormat::Bits8);
    EXPECT_EQ(cube.pixel(100, 100), kBlack);
    EXPECT_EQ(cube.pixel(0, 8191), kWhite);

    // Beyond what the module renders, or what so few bytes could back: refused at once.
    for (auto [width, height] : {std::pair{65535, 65535}, std::pair{16384, 16384}}) {
        SCOPED_TRACE(width);
        TGIFImage big;
        // Loading stays outside the try block: a large screen alone must not make it fail, and the
        // refusal has to come from rendering.
        load(big, tinyImageOnAHugeScreen(width, height, 64));
        try {
            RenderGIFToPicture(big, 24);
            FAIL() << "rendered";
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), GIFText::ImageTooLarge);
        }
    }
}

} // namespace
} // namespace kapturix::files::test

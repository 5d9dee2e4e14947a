// The bitmap codec: round trips of every depth, the header and pixel variants it reads, and
// hostile inputs that must fail cleanly.
#include "files/BMPFile.h"
#include "files/Dib.h"

#include "tests/files/BmpTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace kapturix::files::test {
namespace {

// Restores the display format a test changed.
class DisplayFormatGuard {
public:
    DisplayFormatGuard() : saved_(displayFormat()) {}
    // The destructor also runs when a failed ASSERT returns early or an exception leaves the test,
    // so later tests get the old format back. For that the guard has to be created before the
    // first setDisplayFormat call.
    ~DisplayFormatGuard() { setDisplayFormat(saved_); }

private:
    DisplayFormat saved_;
};

// The result is the complete file, so offsets into it count from the 14-byte file header: a field
// at offset n of the information header sits at 14 + n.
Bytes written(const Picture& picture) {
    VectorByteSink sink;
    writeBitmapFile(picture, sink);
    return sink.bytes();
}

Picture read(const Bytes& file) {
    return readBitmapFile(ByteSource(file));
}

// A picture whose stored values are noise (only the bits the format carries).
Picture noisePicture(PixelFormat format, int width, int height, const Palette* palette,
                     uint32_t seed) {
    // A null palette leaves the colour table to the Picture constructor, which is how the default
    // table cases are made.
    Picture p = palette ? Picture(width, height, format, *palette) : Picture(width, height, format);
    // Each pixel draws its own four noise bytes, at 4 * (y * width + x). In a picture 7 wide,
    // pixel (2, 1) uses the bytes from 36 on. The same seed is meant to give the same picture.
    const Bytes noise = noiseBytes(size_t(width) * size_t(height) * 4, seed);
    uint32_t keep = 0xFFFFFFFF;
    // Direct colour values are cut to the channel masks because the reader clears the other bits,
    // and noise there would make the picture differ from its copy. For 5-5-5 that keeps 0x7FFF.
    // Palette pictures hand the whole 32-bit value to setRawPixel.
    if (!p.hasPalette())
        keep = p.layout().redMask | p.layout().greenMask | p.layout().blueMask;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.setRawPixel(x, y, getU32(noise, 4 * (size_t(y) * size_t(width) + size_t(x))) & keep);
    return p;
}

// The red step 37 is odd, so red modulo 256 repeats only after 256 entries and the colours stay
// distinct for counts up to 256. Entry 7, for example, is red 259 - 256 = 3, green 178, blue 38.
std::vector<Color> distinctColors(int count) {
    std::vector<Color> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back(rgbColor(uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5 + 3)));
    return colors;
}

// ---- round trips -------------------------------------------------------------------------

TEST(BmpRoundTrip, EveryOwnDepthReadsBackPixelExact) {
    const Palette two({rgbColor(10, 20, 30), rgbColor(200, 100, 50)});
    const Palette five(distinctColors(5));
    const Palette sixteen(distinctColors(16));
    const Palette hundred(distinctColors(100));
    // Besides the picture to make, a case holds the bit count and compression its file must
    // declare. Bits15 is stored as 16 bits with compression 0, while Bits16 needs compression 3 to
    // announce its masks.
    struct Case {
        const char* name;
        PixelFormat format;
        const Palette* palette;
        int bitCount;
        uint32_t compression;
    };
    const Case cases[] = {
        {"1 bit, own colours", PixelFormat::Bits1, &two, 1, 0},
        {"1 bit, default table", PixelFormat::Bits1, nullptr, 1, 0},
        {"4 bits, short table", PixelFormat::Bits4, &five, 4, 0},
        {"4 bits, full table", PixelFormat::Bits4, &sixteen, 4, 0},
        {"8 bits, halftone", PixelFormat::Bits8, nullptr, 8, 0},
        {"8 bits, short table", PixelFormat::Bits8, &hundred, 8, 0},
        {"15 bits", PixelFormat::Bits15, nullptr, 16, 0},
        {"16 bits", PixelFormat::Bits16, nullptr, 16, 3},
        {"24 bits", PixelFormat::Bits24, nullptr, 24, 0},
        {"32 bits", PixelFormat::Bits32, nullptr, 32, 0},
    };
    // The odd widths force row padding: 33 pixels at 1 bit take 5 bytes and are stored in 8, and 3
    // pixels at 24 bits take 9 and are stored in 12. The 0 x 0 entry takes the empty branch below.
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {7, 5}, {33, 4}, {0, 0}};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        for (auto [width, height] : sizes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + " x " +
                         std::to_string(height));
            // The seed advances with each depth and size, so no two combinations share their
            // noise.
            const Picture original = noisePicture(c.format, width, height, c.palette, seed++);
            const Bytes file = written(original);
            // These are fixed places in the file: bit count at 14 + 14, compression at 14 + 16,
            // the file's own size at 2, and the horizontal resolution in pixels per metre at 14 +
            // 24.
            EXPECT_EQ(getU16(file, 28), c.bitCount);
            EXPECT_EQ(getU32(file, 30), c.compression);
            EXPECT_EQ(getU32(file, 2), file.size());
            EXPECT_EQ(getU32(file, 38), 3780u);
            if (original.isEmpty()) {
                // Written as it is, but a file without a picture is refused when read.
                EXPECT_THROW(read(file), PictureFileError);
                continue;
            }
            const Picture back = read(file);
            EXPECT_EQ(back.format(), original.format());
            EXPECT_TRUE(back == original);
        }
    }
}

TEST(BmpRoundTrip, SixteenBitsCarryTheirMasksAfterTheHeader) {
    const Bytes file = written(Picture(2, 2, PixelFormat::Bits16));
    // The pixels start after the 14-byte file header, the 40-byte information header and three
    // 4-byte masks, at 66. The header still declares 40 bytes, as the masks follow it at 54, 58
    // and 62 in the order red, green, blue.
    EXPECT_EQ(getU32(file, 10), 14u + 40u + 12u);
    EXPECT_EQ(getU32(file, 14), 40u);
    EXPECT_EQ(getU32(file, 54), 0xF800u);
    EXPECT_EQ(getU32(file, 58), 0x07E0u);
    EXPECT_EQ(getU32(file, 62), 0x001Fu);
    // 15 bits need no masks: RGB compression means 5-5-5.
    EXPECT_EQ(getU32(written(Picture(2, 2, PixelFormat::Bits15)), 10), 54u);
}

TEST(BmpRoundTrip, DisplayAndCustomPicturesAreWrittenAsThirtyTwoBits) {
    DisplayFormatGuard guard;
    const DisplayFormat displays[] = {{24, layoutOf32Bit()}, {16, layoutOf16Bit()}};
    for (const DisplayFormat& display : displays) {
        SCOPED_TRACE("display depth " + std::to_string(display.depth));
        setDisplayFormat(display);
        // The picture has to be made after setDisplayFormat, so that its Display format is the one
        // this round is about.
        const Picture shown = noisePicture(PixelFormat::Display, 9, 4, nullptr, 7);
        const Bytes file = written(shown);
        EXPECT_EQ(getU16(file, 28), 32);
        EXPECT_EQ(getU32(file, 30), 0u);
        const Picture back = read(file);
        EXPECT_EQ(back.format(), PixelFormat::Bits32);
        // Colours are compared instead of the pictures, because a 16-bit display picture comes
        // back as Bits32 and the stored values differ even where the colours agree.
        EXPECT_EQ(colorRows(back), colorRows(shown));
    }
    // With red in the lowest byte the stored values cannot be copied straight into a 32-bit file;
    // the writer has to move each channel.
    Picture custom(5, 3, ChannelLayout{24, 0x0000FF, 0x00FF00, 0xFF0000}); // red lowest
    custom.fill(rgbColor(1, 2, 3));
    // One odd pixel in the last column of the last row shows whether rows or columns were
    // mirrored, which the uniform fill would hide. Its three different channel values also reveal
    // a swap of red and blue.
    custom.setPixel(4, 2, rgbColor(250, 128, 7));
    const Picture back = read(written(custom));
    EXPECT_EQ(back.format(), PixelFormat::Bits32);
    EXPECT_EQ(colorRows(back), colorRows(custom));
}

TEST(BmpRoundTrip, PackedDibAndSeparatePartsDecodeAlike) {
    const Picture original = noisePicture(PixelFormat::Bits16, 5, 3, nullptr, 3);
    const EncodedDib dib = encodeDib(original);
    // The info part is the 40-byte header plus 12 bytes of masks, without a file header. Five
    // 16-bit pixels take 10 bytes, padded to 12 per row.
    EXPECT_EQ(dib.info.size(), 52u);
    EXPECT_EQ(dib.bits.size(), 12u * 3u);
    EXPECT_TRUE(decodeDib(ByteSource(dib.info), ByteSource(dib.bits)) == original);
    // A packed bitmap is the info part with the pixels directly behind it, so joining the two has
    // to decode to the same picture.
    Bytes packed = dib.info;
    packed.insert(packed.end(), dib.bits.begin(), dib.bits.end());
    EXPECT_TRUE(decodePackedDib(ByteSource(packed)) == original);
}

// ---- variants of the format ------------------------------------------------------------------

constexpr Color kRed = rgbColor(255, 0, 0);
constexpr Color kGreen = rgbColor(0, 255, 0);
constexpr Color kBlue = rgbColor(0, 0, 255);

TEST(BmpRead, PaletteBitmapsKeepTheirTableAndClearPaddingBits) {
    DibSpec d;
    d.bits = 1;
    d.width = 10;
    d.height = 2;
    d.table = {kRed, kBlue};
    // Bottom row first; the bits past the tenth pixel and the row padding are junk.
    d.pixels = {0xA0, 0x7F, 0xAB, 0xCD, 0xFF, 0xFF, 0xAB, 0xCD};
    const Picture p = read(d.file());
    EXPECT_EQ(p.format(), PixelFormat::Bits1);
    EXPECT_EQ(p.palette(), Palette({kRed, kBlue}));
    // A row of 10 bits takes two bytes plus two of padding. In the first stored row, 0xA0 sets
    // pixels 0 and 2, and of 0x7F only the top two bits count: pixel 8 is 0 and pixel 9 is 1. That
    // row is y = 1. The second one, 0xFF 0xFF, sets all ten pixels of y = 0.
    Picture expected(10, 2, PixelFormat::Bits1, Palette({kRed, kBlue}));
    for (int x = 0; x < 10; ++x)
        expected.setRawPixel(x, 0, 1);
    for (int x : {0, 2, 9})
        expected.setRawPixel(x, 1, 1);
    EXPECT_TRUE(p == expected) << "junk bits past the row end stay in the picture";
}

// Expected rows are listed from the top, whatever the row order in the file.
TEST(BmpRead, ShortTablesTopDownRowsAndCoreHeaders) {
    struct Case {
        const char* name;
        DibSpec dib;
        PixelFormat format;
        size_t paletteSize;
        std::vector<std::vector<Color>> rows;
    };
    DibSpec shortTable;
    shortTable.bits = 4;
    shortTable.width = 3;
    shortTable.height = 1;
    shortTable.colorsUsed = 3;
    shortTable.table = {kRed, kGreen, kBlue};
    shortTable.pixels = {0x12, 0x70, 0, 0}; // index 7 is past the table: black
    DibSpec topDown;
    topDown.width = 2;
    // A negative height means the first stored row is the top one, so indexes 0 and 1 must appear
    // in row 0.
    topDown.height = -2;
    topDown.colorsUsed = 4;
    topDown.table = {kRed, kGreen, kBlue, kWhite};
    topDown.pixels = {0, 1, 0, 0, 2, 3, 0, 0};
    DibSpec core24;
    core24.headerSize = 12;
    core24.bits = 24;
    core24.width = 2;
    core24.height = 1;
    // Pixels are stored blue, green, red: 0x10 0x20 0x30 is the colour with red 0x30. Two pixels
    // fill 6 bytes, and the two zeros pad the row to 8.
    core24.pixels = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0};
    // Copying core24 keeps the 12-byte header and the 2 x 1 size. This header has no colour count,
    // so two triples, 6 bytes before the pixel offset, must give a palette of 2 and not the 256
    // that 8 bits allow.
    DibSpec core8 = core24;
    core8.bits = 8;
    core8.table = {kGreen, kBlue}; // triples; the pixel offset ends the table
    core8.pixels = {1, 0, 0, 0};
    const Case cases[] = {
        {"4 bits, 3 colours", shortTable, PixelFormat::Bits4, 3, {{kGreen, kBlue, kBlack}}},
        {"8 bits top-down", topDown, PixelFormat::Bits8, 4, {{kRed, kGreen}, {kBlue, kWhite}}},
        {"core header, 24 bits",
         core24,
         PixelFormat::Bits24,
         0,
         {{rgbColor(0x30, 0x20, 0x10), rgbColor(0x60, 0x50, 0x40)}}},
        {"core header, 8 bits", core8, PixelFormat::Bits8, 2, {{kBlue, kGreen}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = read(c.dib.file());
        EXPECT_EQ(p.format(), c.format);
        EXPECT_EQ(p.palette().size(), c.paletteSize);
        EXPECT_EQ(colorRows(p), c.rows);
    }
}

TEST(BmpRead, DirectColourWithAndWithoutBitFields) {
    // Pixels are listed as little-endian bytes. In the 4-4-4 case 0x80 0xF0 is the value 0xF080;
    // the top nibble lies outside the masks, leaving 0x0080, and the green nibble 8 widens to
    // 0x88. In the 10-10-10 case 0xC00003FF loses its top two bits and becomes 0x3FF, full blue.
    struct Case {
        const char* name;
        uint32_t headerSize;
        int bits;
        uint32_t compression;
        // With a 40-byte header the masks follow it; with the longer ones they are fields inside
        // it. A fourth value is the alpha mask.
        std::vector<uint32_t> masks;
        Bytes pixels; // one row of two pixels
        PixelFormat format;
        std::vector<Color> colors;
        std::vector<uint32_t> raw; // stored values: unused bits cleared
    };
    // An alpha mask is accepted, but its bits are not kept: bytes 1, 2, 3, 0x80 must be stored as
    // 0x030201.
    const uint32_t a888 = 0xFF000000;
    // clang-format off
    const Case cases[] = {
        {"16 bits RGB is 5-5-5",
         40, 16, 0, {}, {0x00, 0x7C, 0x1F, 0x80},
         PixelFormat::Bits15, {kRed, kBlue}, {0x7C00, 0x001F}},
        {"16 bits 5-6-5 bit fields",
         40, 16, 3, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0xE0, 0x07},
         PixelFormat::Bits16, {kRed, kGreen}, {0xF800, 0x07E0}},
        {"16 bits 5-5-5 bit fields",
         40, 16, 3, {0x7C00, 0x03E0, 0x001F}, {0xE0, 0x03, 0x1F, 0xFC},
         PixelFormat::Bits15, {kGreen, kRed | kBlue}, {0x03E0, 0x7C1F}},
        {"16 bits 4-4-4 bit fields",
         40, 16, 3, {0x0F00, 0x00F0, 0x000F}, {0x00, 0x0F, 0x80, 0xF0},
         PixelFormat::Custom, {kRed, rgbColor(0, 0x88, 0)}, {0x0F00, 0x0080}},
        {"32 bits RGB",
         40, 32, 0, {}, {1, 2, 3, 0xFF, 4, 5, 6, 0},
         PixelFormat::Bits32, {rgbColor(3, 2, 1), rgbColor(6, 5, 4)}, {0x030201, 0x060504}},
        {"32 bits 8-8-8 bit fields",
         40, 32, 3, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 0, 4, 5, 6, 9},
         PixelFormat::Bits32, {rgbColor(3, 2, 1), rgbColor(6, 5, 4)}, {0x030201, 0x060504}},
        {"32 bits, channels in the high bytes",
         40, 32, 3, {0xFF000000, 0xFF0000, 0xFF00}, {0xAA, 0x11, 0x22, 0x33, 0, 0, 0, 0xFF},
         PixelFormat::Custom, {rgbColor(0x33, 0x22, 0x11), kRed}, {0x33221100, 0xFF000000}},
        {"32 bits 10-10-10 bit fields",
         40, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, {0xFF, 0x03, 0, 0xC0, 0, 0, 0xF0, 0x3F},
         PixelFormat::Custom, {kBlue, kRed}, {0x3FF, 0x3FF00000}},
        {"V4 header, 5-6-5 masks inside",
         108, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, {0x00, 0xF8, 0xE0, 0x07},
         PixelFormat::Bits16, {kRed, kGreen}, {0xF800, 0x07E0}},
        {"V5 header, 8-8-8 masks and alpha inside",
         124, 32, 3, {0xFF0000, 0xFF00, 0xFF, a888}, {1, 2, 3, 0x80, 4, 5, 6, 0xFF},
         PixelFormat::Bits32, {rgbColor(3, 2, 1), rgbColor(6, 5, 4)}, {0x030201, 0x060504}},
        {"V5 header, RGB ignores the masks",
         124, 16, 0, {0xF800, 0x07E0, 0x001F, 0}, {0x00, 0x7C, 0x1F, 0x00},
         PixelFormat::Bits15, {kRed, kBlue}, {0x7C00, 0x001F}},
        {"V4 header, 24 bits",
         108, 24, 0, {}, {0, 0, 0xFF, 0xFF, 0, 0, 0, 0},
         PixelFormat::Bits24, {kRed, kBlue}, {0xFF0000, 0x0000FF}},
        {"52-byte header, 5-6-5 masks inside",
         52, 16, 3, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0xE0, 0x07},
         PixelFormat::Bits16, {kRed, kGreen}, {0xF800, 0x07E0}},
        {"56-byte header, 8-8-8 masks and alpha inside",
         56, 32, 3, {0xFF0000, 0xFF00, 0xFF, a888}, {1, 2, 3, 0x80, 4, 5, 6, 0xFF},
         PixelFormat::Bits32, {rgbColor(3, 2, 1), rgbColor(6, 5, 4)}, {0x030201, 0x060504}},
        {"56-byte header, 5-5-5 masks with a 1-bit alpha",
         56, 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0xE0, 0x83, 0x1F, 0x7C},
         PixelFormat::Bits15, {kGreen, kRed | kBlue}, {0x03E0, 0x7C1F}},
        {"56-byte header, 24 bits",
         56, 24, 0, {}, {0, 0, 0xFF, 0xFF, 0, 0, 0, 0},
         PixelFormat::Bits24, {kRed, kBlue}, {0xFF0000, 0x0000FF}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibSpec d;
        d.headerSize = c.headerSize;
        d.bits = c.bits;
        d.compression = c.compression;
        d.masks = c.masks;
        d.width = 2;
        d.height = 1;
        d.pixels = c.pixels;
        // Stored rows end on a 4-byte boundary, so a case may list its pixels without the padding.
        while (d.pixels.size() % 4)
            d.pixels.push_back(0);
        const Picture p = read(d.file());
        EXPECT_EQ(p.format(), c.format);
        // The depth of the file is kept even where fewer bits carry colour: a Bits15 picture still
        // reports 16.
        EXPECT_EQ(p.bitsPerPixel(), c.bits);
        EXPECT_EQ(colorRows(p), std::vector<std::vector<Color>>{c.colors});
        EXPECT_EQ(p.rawPixel(0, 0), c.raw[0]);
        EXPECT_EQ(p.rawPixel(1, 0), c.raw[1]);
    }
}

// Declared ahead because the clipping test below builds on it, while its definition belongs with
// the hostile cases.
DibSpec small8();

// Stored indexes are collected instead of colours, so two table entries of the same colour could
// not hide a wrong index. Rows run from the top down.
std::vector<std::vector<uint32_t>> indexRows(const Picture& p) {
    std::vector<std::vector<uint32_t>> rows(size_t(p.height()));
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            rows[size_t(y)].push_back(p.rawPixel(x, y));
    return rows;
}

TEST(BmpRead, Rle8WithRunsAbsoluteRunsDeltaAndLineEnds) {
    DibSpec d;
    d.compression = 1;
    d.width = 6;
    d.height = 3;
    d.colorsUsed = 8;
    d.table = distinctColors(8);
    d.pixels = {
        3, 5,          // bottom row: three of 5
        0, 3, 1, 2, 3, // absolute 1 2 3
        0,             // padding to a 16-bit boundary
        0, 0,          // end of line
        0, 2, 2, 1,    // two right, one up: the middle row stays 0
        2, 7,          // two of 7
        0, 1,          // end of bitmap
    };
    const Picture p = read(d.file());
    EXPECT_EQ(p.format(), PixelFormat::Bits8);
    EXPECT_EQ(p.palette().size(), 8u);
    // The end of line moves to column 0 of the middle row, and the delta counts from there, so the
    // run of 7 starts at column 2 of the top row. Pixels that the delta or an early end skips keep
    // index 0.
    const std::vector<std::vector<uint32_t>> expected = {
        {0, 0, 7, 7, 0, 0}, {0, 0, 0, 0, 0, 0}, {5, 5, 5, 1, 2, 3}};
    EXPECT_EQ(indexRows(p), expected);
    // The header's image size bounds the data: everything after it is ignored.
    d.imageSize = uint32_t(d.pixels.size());
    // The image size was taken before this insert, so it says 18 while 21 bytes follow the table.
    d.pixels.insert(d.pixels.end(), {0xFF, 0xFF, 0xFF});
    EXPECT_EQ(indexRows(read(d.file())), expected);
}

TEST(BmpRead, PaletteBitmapsWithTheLongerHeadersReadTheirTableAfterTheHeader) {
    // The table has to be looked for at 14 + headerSize, for example at 138 for the 124-byte
    // header. A reader that assumed 40 bytes would take header fields for colours.
    for (uint32_t headerSize : {52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        DibSpec d;
        d.headerSize = headerSize;
        d.width = 3;
        d.height = 1;
        d.colorsUsed = 3;
        d.table = {kRed, kGreen, kBlue};
        // Three indexes and one padding byte; the order 2, 0, 1 differs from the table's, so an
        // entry shifted by one shows up.
        d.pixels = {2, 0, 1, 0};
        const Picture p = read(d.file());
        EXPECT_EQ(p.format(), PixelFormat::Bits8);
        EXPECT_EQ(colorRows(p), (std::vector<std::vector<Color>>{{kBlue, kRed, kGreen}}));
    }
}

TEST(BmpRead, RleRunsPastTheRowEndAreClippedThere) {
    // Some writers encode a row's padding pixels before its end of line.
    struct Case {
        // What passes the third column is dropped and does not wrap into the next row. In the
        // first case 4 x 1 gives 1 1 1; then 2 x 2 and 2 x 3 give 2 2 3. In the case without a
        // line end, the single 6 after three 5s vanishes and the top row stays 0.
        const char* name;
        int bits;
        Bytes data; // for a picture of 3 x 2
        std::vector<std::vector<uint32_t>> rows;
    };
    // clang-format off
    const Case cases[] = {
        {"RLE8 run", 8, {4, 1, 0, 0, 2, 2, 2, 3, 0, 1}, {{2, 2, 3}, {1, 1, 1}}},
        {"RLE8 absolute run", 8, {0, 4, 1, 2, 3, 4, 0, 0, 0, 1}, {{0, 0, 0}, {1, 2, 3}}},
        {"RLE8 runs until the end of bitmap", 8, {3, 5, 1, 6, 0, 1}, {{0, 0, 0}, {5, 5, 5}}},
        {"RLE4 run", 4, {4, 0x12, 0, 0, 3, 0x33, 0, 1}, {{3, 3, 3}, {1, 2, 1}}},
        {"RLE4 absolute run", 4, {0, 4, 0x12, 0x34, 0, 1}, {{0, 0, 0}, {1, 2, 3}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the 3 x 2 size of the base is kept; depth, table and pixels are replaced below.
        DibSpec d = small8();
        d.bits = c.bits;
        // Compression 1 is RLE8 and 2 is RLE4. The reader refuses either one at the other depth,
        // so the value has to follow the bit count.
        d.compression = c.bits == 8 ? 1 : 2;
        d.colorsUsed = 8;
        d.table = distinctColors(8);
        d.pixels = c.data;
        EXPECT_EQ(indexRows(read(d.file())), c.rows);
    }
}

TEST(BmpRead, Rle4WithNibbleRunsAndPaddedAbsoluteRuns) {
    DibSpec d;
    d.bits = 4;
    d.compression = 2;
    d.width = 6;
    d.height = 2;
    d.table = distinctColors(16);
    // A 4-bit run alternates the two nibbles of its byte, high one first, so 3 of 0x12 gives 1 2
    // 1. Absolute runs count nibbles but are padded to 16 bits: three nibbles fill two bytes, five
    // fill three and need one more.
    d.pixels = {
        3, 0x12,                         // 1 2 1
        0, 3,    0x34, 0x50,             // absolute 3 4 5 (two bytes, no padding)
        0, 0,                            // end of line
        0, 5,    0xAB, 0xCD, 0xE0, 0x00, // absolute A B C D E, padded
        1, 0xF0,                         // one F
        0, 1,                            // end of bitmap
    };
    const Picture p = read(d.file());
    EXPECT_EQ(p.format(), PixelFormat::Bits4);
    const std::vector<std::vector<uint32_t>> expected = {{10, 11, 12, 13, 14, 15},
                                                         {1, 2, 1, 3, 4, 5}};
    EXPECT_EQ(indexRows(p), expected);
}

// ---- hostile input ---------------------------------------------------------------------------

DibSpec small8() {
    // Index 1 in all pixels of a valid 3 x 2 picture. Each row is three pixels and one padding
    // byte, hence 8 bytes. The hostile cases change this base, so it has to stay readable.
    DibSpec d;
    d.width = 3;
    d.height = 2;
    d.colorsUsed = 2;
    d.table = {kBlack, kWhite};
    d.pixels = Bytes(8, 1);
    return d;
}

// The data is taken as given, without an added end marker, so a case can leave it out. Positions
// are judged against 3 x 2: the delta 0, 2, 0, 3 climbs three rows in a picture of two and must be
// refused, unlike a run past the row end, which is clipped.
DibSpec rle8(Bytes data) {
    DibSpec d = small8();
    d.compression = 1;
    d.pixels = std::move(data);
    return d;
}

TEST(BmpRead, HostileInputFailsWithPictureFileError) {
    // Each call starts from a fresh small8, so a case carries only its own change. Fields that no
    // longer agree with the rest are wanted here.
    auto with = [](auto change) {
        DibSpec d = small8();
        change(d);
        return d.file();
    };
    // The last row ends in three pixels and one padding byte. Cutting two bytes from this file
    // therefore loses a pixel, while cutting one would lose only padding.
    const Bytes good = small8().file();
    Bytes notBm = good;
    notBm[0] = 'X';
    // The last row needs only its three pixels, not its padding.
    Bytes oneShort(good.begin(), good.end() - 2);
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"empty", {}},
        {"only the signature", {'B', 'M'}},
        {"file header only", Bytes(good.begin(), good.begin() + 14)},
        {"not BM", notBm},
        {"pixel offset past the end", small8().file(uint32_t(good.size() + 1))},
        {"pixel offset inside the file header", small8().file(10)},
        {"pixel offset cuts the header", small8().file(14 + 20)},
        {"pixel offset cuts the colour table", small8().file(14 + 40 + 4)},
        {"header size 0", with([](DibSpec& d) { d.headerSize = 0; })},
        {"header size 64", with([](DibSpec& d) { d.headerSize = 64; })},
        {"header size 41", with([](DibSpec& d) { d.headerSize = 41; })},
        {"header size 2^32 - 1", with([](DibSpec& d) { d.headerSize = 0xFFFFFFFF; })},
        {"planes 0", with([](DibSpec& d) { d.planes = 0; })},
        {"planes 2", with([](DibSpec& d) { d.planes = 2; })},
        {"0 bits", with([](DibSpec& d) { d.bits = 0; })},
        {"2 bits", with([](DibSpec& d) { d.bits = 2; })},
        {"33 bits", with([](DibSpec& d) { d.bits = 33; })},
        {"JPEG compression", with([](DibSpec& d) { d.compression = 4; })},
        {"PNG compression", with([](DibSpec& d) { d.compression = 5; })},
        {"compression 7", with([](DibSpec& d) { d.compression = 7; })},
        {"bit fields at 24 bits", with([](DibSpec& d) {
             // Masks are valid, so only their use at 24 bits can be the reason to refuse; the bit
             // field cases that read have 16 or 32 bits.
             d.bits = 24;
             d.compression = 3;
             d.table.clear();
             d.colorsUsed = 0;
             d.masks = {0xFF0000, 0xFF00, 0xFF};
         })},
        {"bit fields at 8 bits", with([](DibSpec& d) {
             d.compression = 3;
             d.masks = {0xE0, 0x1C, 0x03};
         })},
        {"bit field masks missing", with([](DibSpec& d) {
             // The masks stay out while compression 3 promises them.
             d.bits = 16;
             d.compression = 3;
             d.table.clear();
             d.colorsUsed = 0;
         })},
        {"overlapping masks", with([](DibSpec& d) {
             d.bits = 16;
             d.compression = 3;
             d.table.clear();
             d.colorsUsed = 0;
             // 0x0FE0 and 0xF800 share bit 0x0800, so one bit would belong to both red and green.
             d.masks = {0xF800, 0x0FE0, 0x001F};
         })},
        {"zero mask", with([](DibSpec& d) {
             d.bits = 32;
             d.compression = 3;
             d.table.clear();
             d.colorsUsed = 0;
             d.masks = {0xFF0000, 0, 0xFF};
         })},
        {"mask with a gap", with([](DibSpec& d) {
             d.bits = 32;
             d.compression = 3;
             d.table.clear();
             d.colorsUsed = 0;
             // 0xF0F0 has four clear bits between its set ones, so green is not one continuous run
             // of bits.
             d.masks = {0xFF0000, 0xF0F0, 0x0F};
         })},
        {"mask past 16 bits", with([](DibSpec& d) {
             d.bits = 16;
             d.compression = 3;
             d.table.clear();
             d.colorsUsed = 0;
             // The red mask lies wholly above bit 15, where a 16-bit pixel has nothing.
             d.masks = {0x1F0000, 0x07E0, 0x001F};
         })},
        {"RLE8 at 4 bits", with([](DibSpec& d) {
             d.bits = 4;
             d.compression = 1;
         })},
        {"RLE4 at 8 bits", with([](DibSpec& d) { d.compression = 2; })},
        {"RLE top-down", with([](DibSpec& d) {
             // The data is a plain end of bitmap, so the negative height is the only thing wrong.
             d.compression = 1;
             d.height = -2;
             d.pixels = {0, 1};
         })},
        {"more colours than the depth holds", with([](DibSpec& d) {
             // Four bits can index 16 entries. All 17 are present, so the count itself has to be
             // refused, not a short table.
             d.bits = 4;
             d.colorsUsed = 17;
             d.table = distinctColors(17);
         })},
        {"colour table truncated", with([](DibSpec& d) { d.colorsUsed = 0; })},
        {"core header without its colour table", with([](DibSpec& d) {
             d.headerSize = 12;
             d.table.clear();
         })},
        {"table of a deep bitmap truncated", with([](DibSpec& d) {
             // A 24-bit picture does not need its table, but the declared 1000 entries still take
             // up 4000 bytes before the pixels, and the file does not have them.
             d.bits = 24;
             d.colorsUsed = 1000;
         })},
        {"negative width", with([](DibSpec& d) { d.width = -3; })},
        {"height INT_MIN", with([](DibSpec& d) { d.height = INT32_MIN; })},
        {"huge picture, no data", with([](DibSpec& d) {
             // 100000 x 100000 pixels of 4 bytes would be 40 GB, which must be refused before
             // memory is requested for it.
             d.bits = 32;
             d.table.clear();
             d.colorsUsed = 0;
             d.width = 100000;
             d.height = 100000;
         })},
        {"width x height x bits overflows", with([](DibSpec& d) {
             d.bits = 32;
             d.table.clear();
             d.colorsUsed = 0;
             // The product in bits is close to 2^67, beyond 64 bits; a wrapped result could look
             // small enough to accept.
             d.width = INT32_MAX;
             d.height = -INT32_MAX;
         })},
        {"just above the picture limit", with([](DibSpec& d) {
             d.bits = 32;
             d.table.clear();
             d.colorsUsed = 0;
             // A row takes 131072 bytes, so 8192 rows would be exactly 2^30 bytes; this is one row
             // more.
             d.width = 32768;
             d.height = 8193;
         })},
        {"huge RLE picture", with([](DibSpec& d) {
             // Run-length data may be far shorter than the picture, so two bytes are no proof
             // against 2^32 pixels. The size limit has to catch this one.
             d.compression = 1;
             d.width = 65536;
             d.height = 65536;
             d.pixels = {0, 1};
         })},
        {"pixels one byte short", oneShort},
        {"no pixels", with([](DibSpec& d) { d.pixels.clear(); })},
        {"RLE delta past the right edge", rle8({0, 2, 4, 0, 0, 1}).file()},
        {"RLE delta past the top", rle8({0, 2, 0, 3, 0, 1}).file()},
        {"RLE pixels above the last row", rle8({0, 0, 0, 0, 1, 1, 0, 1}).file()},
        {"RLE line ends past the top", rle8({0, 0, 0, 0, 0, 0, 0, 1}).file()},
        {"RLE without end of bitmap", rle8({3, 1, 0, 0, 3, 1}).file()},
        {"RLE absolute run truncated", rle8({0, 3, 1}).file()},
        {"RLE delta truncated", rle8({0, 2, 1}).file()},
        {"RLE odd trailing byte", rle8({3, 1, 0}).file()},
        {"RLE image size past the data", with([](DibSpec& d) {
             d.compression = 1;
             d.pixels = {0, 1};
             d.imageSize = 100;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // A read that succeeds is recorded as a failure and the loop goes on. Only
            // PictureFileError is caught; another exception type escapes and fails the test.
            read(c.file);
            ADD_FAILURE() << "read without an error";
        } catch (const PictureFileError& e) {
            EXPECT_STRNE(e.what(), "");
        }
    }
}

TEST(BmpRead, BitmapFilesWithoutWidthOrHeightAreDamaged) {
    // A zero side with a huge other one once made readers loop over millions of empty rows;
    // such a file holds no picture at all.
    for (auto [width, height] : {std::pair{0, 2000000000}, {2000000000, 0}, {0, -5}, {3, 0}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        DibSpec d = small8();
        d.width = width;
        d.height = height;
        d.pixels.clear();
        EXPECT_THROW(read(d.file()), PictureFileError);
        // As the bitmap of a record or the clipboard it is an empty picture.
        const Picture p = decodePackedDib(ByteSource(d.packed()));
        // Both sides become 0, even where the header gave 3 x 0 or 0 x 2000000000, so no caller
        // meets a picture with millions of empty rows. The format still follows the bit count.
        EXPECT_EQ(p.width(), 0);
        EXPECT_EQ(p.height(), 0);
        EXPECT_EQ(p.format(), PixelFormat::Bits8);
    }
    // The writer accepts a picture without width, and the reader must refuse the result just like
    // the hand-made files above.
    EXPECT_THROW(read(written(Picture(0, 70000, PixelFormat::Bits32))), PictureFileError);
}

TEST(BmpRead, TheGoodBaseOfTheHostileCasesReads) {
    // If these two did not read, the hostile cases could all fail for a reason other than the one
    // they name.
    EXPECT_EQ(read(small8().file()).width(), 3);
    // The first run fills the bottom row with 1 and the second the top row with 0, so (2, 1) is
    // the last pixel of the bottom row.
    EXPECT_EQ(read(rle8({3, 1, 0, 0, 3, 0, 0, 1}).file()).rawPixel(2, 1), 1u);
}

TEST(BmpRead, PackedAndSplitDibsCheckTheirPartsToo) {
    const DibSpec d = small8();
    const Bytes info = d.info();
    // One byte less than the 40-byte header.
    EXPECT_THROW(decodePackedDib(ByteSource(info.data(), 39)), PictureFileError);
    EXPECT_THROW(decodePackedDib(ByteSource(info)), PictureFileError); // no pixels
    // The two rows need 4 + 3 = 7 bytes, since the last row may lack its padding; 5 leave the
    // second row with one pixel.
    EXPECT_THROW(decodeDib(ByteSource(info), ByteSource(d.pixels.data(), 5)), PictureFileError);
    EXPECT_THROW(decodeDib(ByteSource(nullptr, 0), ByteSource(d.pixels)), PictureFileError);
    // The same parts in full must read, which ties the failures above to what was cut.
    EXPECT_EQ(decodeDib(ByteSource(info), ByteSource(d.pixels)).height(), 2);
    EXPECT_EQ(decodePackedDib(ByteSource(d.packed())).width(), 3);
}

} // namespace
} // namespace kapturix::files::test

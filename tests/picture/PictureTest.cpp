// The picture model: storage of every format, conversions, stretch copies, drawing and limits.
#include "picture/Picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kapturix {
namespace {

// Restores the display format a test changed.
class DisplayFormatGuard {
public:
    // The display format is shared by the whole program, so a test that sets it would otherwise
    // change the pictures of the tests run after it.
    DisplayFormatGuard() : saved_(displayFormat()) {}
    // Runs on every way out of the test, including the early return of a failed ASSERT, which a
    // restoring call at the end of the test would miss.
    ~DisplayFormatGuard() { setDisplayFormat(saved_); }

private:
    // Held by value, so a later setDisplayFormat() can't alter what will be restored.
    DisplayFormat saved_;
};

// The first row sets the width, so every other row must be at least as long; no rows give a 0 × 0
// picture. The colours go through setPixel(), so a narrow format stores its nearest match: red put
// into a 1-bit picture reads back as black.
Picture pictureOf(PixelFormat format, const std::vector<std::vector<Color>>& rows) {
    const int height = int(rows.size());
    const int width = height ? int(rows[0].size()) : 0;
    Picture p(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            p.setPixel(x, y, rows[std::size_t(y)][std::size_t(x)]);
        }
    }
    return p;
}

Picture solid(int width, int height, Color c, PixelFormat format) {
    Picture p(width, height, format);
    p.fill(c);
    return p;
}

// Reads colours and not stored values, so pictures of different formats can be compared. Two
// palette indices with the same colour look alike here; tests that care about the index use
// rawPixel().
std::vector<Color> rowColours(const Picture& p, int y) {
    std::vector<Color> colours;
    for (int x = 0; x < p.width(); ++x) {
        colours.push_back(p.pixel(x, y));
    }
    return colours;
}

// Width 13 shows the rounding of rows: 13 bits take 2 bytes and 13 half bytes take 7. Rows are
// padded to a whole byte and no further, as the 39 bytes at 24 bits show. A 32-bit picture has 32
// colour bits but still only 2^24 colours, because its fourth byte carries none.
TEST(Picture, EveryFormatHasItsStorageAndColourCount) {
    struct Case {
        PixelFormat format;
        int bitsPerPixel;
        int colorBits;
        std::uint64_t colors;
        std::size_t paletteSize;
        std::size_t strideFor13;
    };
    const Case cases[] = {
        {PixelFormat::Display, 32, 24, 1u << 24, 0, 52},
        {PixelFormat::Bits1, 1, 1, 2, 2, 2},
        {PixelFormat::Bits4, 4, 4, 16, 16, 7},
        {PixelFormat::Bits8, 8, 8, 256, 256, 13},
        {PixelFormat::Bits15, 16, 15, 32768, 0, 26},
        {PixelFormat::Bits16, 16, 16, 65536, 0, 26},
        {PixelFormat::Bits24, 24, 24, 1u << 24, 0, 39},
        {PixelFormat::Bits32, 32, 32, 1u << 24, 0, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(formatCode(c.format));
        const Picture p(13, 5, c.format);
        EXPECT_EQ(p.format(), c.format);
        EXPECT_EQ(p.bitsPerPixel(), c.bitsPerPixel);
        EXPECT_EQ(p.colorBits(), c.colorBits);
        EXPECT_EQ(p.colorCount(), c.colors);
        EXPECT_EQ(p.palette().size(), c.paletteSize);
        EXPECT_EQ(p.stride(), c.strideFor13);
        EXPECT_EQ(p.byteSize(), c.strideFor13 * 5);
        // Reads the last pixel of the last row, the one a stride or size that is too small would
        // put outside the storage.
        EXPECT_EQ(p.pixel(12, 4), kBlack) << "new pixels are black";
    }
}

TEST(Picture, EmptyPicturesAreValid) {
    const Picture none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.format(), PixelFormat::Display);
    EXPECT_EQ(none.byteSize(), 0u);
    // Each operation that walks rows or pixels must cope with having none, and changing the format
    // of an empty picture must leave it empty.
    for (PixelFormat f : {PixelFormat::Bits1, PixelFormat::Bits8, PixelFormat::Bits24}) {
        Picture p(0, 0, f);
        p.fill(kWhite);
        p.mirrorHorizontally();
        p.drawOutline({0, 0, 5, 5}, kWhite);
        p.setPixelFormat(PixelFormat::Bits16);
        EXPECT_TRUE(p.isEmpty());
        // A width without a height is empty too, and here the stretch gets a target of zero height
        // as well, so there is no row to map back to the source.
        Picture wide(7, 0, f);
        wide.stretchDraw({0, 0, 7, 0}, pictureOf(PixelFormat::Bits24, {{kWhite}}));
        EXPECT_EQ(wide.byteSize(), 0u);
    }
}

TEST(Picture, ImpossibleSizesAndFormatsAreClearErrors) {
    struct Case {
        int width;
        int height;
        PixelFormat format;
        const char* expected;
    };
    // The sizes fail in different ways. 100000 × 100000 × 4 is 40 GB; INT_MAX × INT_MAX × 3 is
    // about 1.4 × 10^19, more than a signed 64-bit number holds; INT_MAX × 4 overflows an int
    // within a single row. The check must therefore not rely on a product that has already
    // wrapped.
    const Case cases[] = {
        {100000, 100000, PixelFormat::Bits32, "too large"},
        {INT_MAX, INT_MAX, PixelFormat::Bits24, "too large"},
        {INT_MAX, 1, PixelFormat::Bits32, "too large"},
        {-1, 10, PixelFormat::Bits24, "Invalid picture size"},
        {10, -5, PixelFormat::Bits1, "Invalid picture size"},
        {1, 1, PixelFormat::Custom, "Unknown pixel format"},
    };
    for (const Case& c : cases) {
        try {
            Picture p(c.width, c.height, c.format);
            ADD_FAILURE() << c.width << " x " << c.height << " was accepted";
        } catch (const PictureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // Palette and format must fit together: a 24-bit picture takes no table, and a 1-bit picture
    // can't address 16 entries.
    EXPECT_THROW(Picture(2, 2, PixelFormat::Bits24, Palette::halftone()), PictureError);
    EXPECT_THROW(Picture(2, 2, PixelFormat::Bits1, Palette::standard16()), PictureError);
    // The third mask shares bits with the other two, so a pixel's channels could not be set
    // independently.
    EXPECT_THROW(Picture(2, 2, ChannelLayout{16, 0xF000, 0x0F00, 0x1F0F}), PictureError);
    Picture p(2, 2, PixelFormat::Bits8);
    // Column 2 is the first one past a width of 2; reading and writing both check their bounds and
    // throw.
    EXPECT_THROW(p.pixel(2, 0), PictureError);
    EXPECT_THROW(p.setPixel(0, -1, kWhite), PictureError);
    EXPECT_THROW(Picture(2, 2, PixelFormat::Bits24).setPalette(Palette::blackWhite()),
                 PictureError);
}

// Storing drops the low bits, and reading repeats the high bits below them so that full intensity
// stays 255. In 15 bits 128 becomes 128 >> 3 = 16 and reads as (16 << 3) | (16 >> 2) = 132. Green
// has six bits in the 16-bit format, so there 128 becomes 32 and reads as 128 | 2 = 130.
TEST(Picture, FifteenAndSixteenBitsTruncateAndWidenByBitReplication) {
    struct Case {
        PixelFormat format;
        Color in;
        Color out;
    };
    const Case cases[] = {
        {PixelFormat::Bits15, rgbColor(255, 128, 7), rgbColor(255, 132, 0)},
        {PixelFormat::Bits15, rgbColor(8, 15, 250), rgbColor(8, 8, 255)},
        {PixelFormat::Bits15, rgbColor(7, 200, 0), rgbColor(0, 206, 0)},
        {PixelFormat::Bits16, rgbColor(255, 128, 7), rgbColor(255, 130, 0)},
        {PixelFormat::Bits16, rgbColor(8, 7, 4), rgbColor(8, 4, 0)},
        {PixelFormat::Bits16, kWhite, kWhite},
    };
    for (const Case& c : cases) {
        Picture p = pictureOf(PixelFormat::Bits24, {{c.in}});
        p.setPixelFormat(c.format);
        EXPECT_EQ(p.pixel(0, 0), c.out) << std::hex << c.in;
        // Going back to 24 bits must store the widened colour exactly; the loss happens once, on
        // the way down.
        p.setPixelFormat(PixelFormat::Bits24);
        EXPECT_EQ(p.pixel(0, 0), c.out) << std::hex << c.in;
        EXPECT_EQ(p.row(0)[0], colorBlue(c.out)) << "24-bit rows are blue, green, red";
    }
    Picture p(1, 1, PixelFormat::Bits16);
    p.setPixel(0, 0, rgbColor(255, 0, 0));
    // Red fills bits 11 to 15 in the 16-bit layout and bits 10 to 14 in the 15-bit one, so the
    // conversion has to move the field and can't copy the word.
    EXPECT_EQ(p.rawPixel(0, 0), 0xF800u);
    p.setPixelFormat(PixelFormat::Bits15);
    EXPECT_EQ(p.rawPixel(0, 0), 0x7C00u);
}

// By squared distance the choice depends on the sum of the channels: up to 382 black is nearer,
// from 383 on white is. The first two pixels, with sums of 382 and 383, stand on either side of
// that limit, and pure red with 255 turns black.
TEST(Picture, ConversionToOneBitTakesTheNearerOfBlackAndWhite) {
    const Picture p =
        pictureOf(PixelFormat::Bits24,
                  {{rgbColor(127, 127, 128), rgbColor(127, 128, 128), rgbColor(255, 0, 0),
                    rgbColor(255, 255, 0), rgbColor(200, 200, 200), kBlack}});
    const Picture mono = p.converted(PixelFormat::Bits1);
    EXPECT_EQ(rowColours(mono, 0),
              (std::vector<Color>{kBlack, kWhite, kBlack, kWhite, kWhite, kBlack}));
    // The pixels read 0, 1, 0, 1, 1, 0 from the left, followed by two clear padding bits: binary
    // 01011000.
    EXPECT_EQ(mono.row(0)[0], 0x58) << "1-bit pixels fill a byte from its high bits";
}

TEST(Picture, ConversionToEightBitsUsesTheHalftonePalette) {
    std::vector<Color> colours;
    for (int i = 0; i < 4096; ++i) {
        // Multiples of 4099 spread 4096 samples over the 24-bit range. Only the last two pass
        // 2^24, and the mask wraps them round to small values.
        colours.push_back(Color(i * 4099u) & 0xFFFFFF);
    }
    const Picture p = pictureOf(PixelFormat::Bits24, {colours});
    const Picture eight = p.converted(PixelFormat::Bits8);
    EXPECT_EQ(eight.palette(), Palette::halftone());
    for (int x = 0; x < p.width(); ++x) {
        ASSERT_EQ(int(eight.rawPixel(x, 0)),
                  Palette::halftone().nearestIndex(colours[std::size_t(x)]))
            << std::hex << colours[std::size_t(x)];
    }
    // A 1-bit source has a palette of its own, but the result takes the halftone table, so white
    // must move from index 1 to index 215 instead of keeping its number.
    const Picture fromOneBit =
        pictureOf(PixelFormat::Bits1, {{kBlack, kWhite}}).converted(PixelFormat::Bits8);
    EXPECT_EQ(fromOneBit.palette().size(), 256u);
    EXPECT_EQ(fromOneBit.rawPixel(0, 0), 0u);
    EXPECT_EQ(fromOneBit.rawPixel(1, 0), 215u);
}

// Conversion to the format a picture already has must not touch it. Rematching the colours would
// turn index 1 into its twin 0 and lose index 7, which has no entry. Such an index reads as black,
// and only a conversion to another format turns it into a real black pixel.
TEST(Picture, AnEightBitPictureStaysAsItIs) {
    const Palette own({rgbColor(1, 2, 3), rgbColor(1, 2, 3), rgbColor(200, 0, 0)});
    Picture p(3, 1, PixelFormat::Bits8, own);
    p.setRawPixel(0, 0, 1);
    p.setRawPixel(1, 0, 2);
    p.setRawPixel(2, 0, 7); // past the table's end
    const Picture before = p;
    p.setPixelFormat(PixelFormat::Bits8);
    EXPECT_EQ(p, before);
    EXPECT_EQ(p.pixel(2, 0), kBlack);
    const Picture wide = p.converted(PixelFormat::Bits24);
    EXPECT_TRUE(wide.palette().empty());
    EXPECT_EQ(rowColours(wide, 0),
              (std::vector<Color>{rgbColor(1, 2, 3), rgbColor(200, 0, 0), kBlack}));
}

TEST(Picture, ConversionsBetweenAllFormatsKeepColoursEveryFormatHolds) {
    const std::vector<Color> shared = {kBlack, kWhite, rgbColor(255, 0, 0), rgbColor(0, 0, 255)};
    const PixelFormat all[] = {PixelFormat::Display, PixelFormat::Bits1,  PixelFormat::Bits4,
                               PixelFormat::Bits8,   PixelFormat::Bits15, PixelFormat::Bits16,
                               PixelFormat::Bits24,  PixelFormat::Bits32};
    for (PixelFormat from : all) {
        const Picture p = pictureOf(from, {shared, shared});
        for (PixelFormat to : all) {
            const Picture q = p.converted(to);
            EXPECT_EQ(q.format(), to);
            // One bit on either side reduces red and blue to black, since their channel sum of 255
            // is below the halfway point. If the source has one bit, pictureOf() has already done
            // this before the conversion.
            const std::vector<Color> expected =
                to == PixelFormat::Bits1 || from == PixelFormat::Bits1
                    ? std::vector<Color>{kBlack, kWhite, kBlack, kBlack}
                    : shared;
            // Looks at the second row, which a conversion that handles only the first row or
            // advances by the wrong stride would get wrong.
            EXPECT_EQ(rowColours(q, 1), expected) << formatCode(from) << " to " << formatCode(to);
        }
    }
}

TEST(Picture, DisplayFormatDecidesFormatZero) {
    // Must come before setDisplayFormat(), as it saves the format in force when it is made.
    DisplayFormatGuard guard;
    // Made before the change: a picture fixes its layout when it is created and does not look at
    // the display format again.
    const Picture before(2, 1, PixelFormat::Display);
    setDisplayFormat({16, layoutOf16Bit()});
    Picture p(2, 1, PixelFormat::Display);
    EXPECT_EQ(p.bitsPerPixel(), 16);
    EXPECT_EQ(p.colorBits(), 16);
    EXPECT_EQ(p.colorCount(), 65536u);
    p.setPixel(0, 0, rgbColor(255, 128, 7));
    EXPECT_EQ(p.pixel(0, 0), rgbColor(255, 130, 0));
    EXPECT_EQ(before.bitsPerPixel(), 32) << "older pictures keep their layout";
    EXPECT_THROW(setDisplayFormat({8, layoutOf32Bit()}), PictureError);
    EXPECT_THROW(setDisplayFormat({24, ChannelLayout{32, 0xFF0000, 0xFF0000, 0xFF}}), PictureError);
    // Both refused calls must leave the earlier setting in force, so a caller that catches the
    // error still has a usable display format.
    EXPECT_EQ(displayFormat().depth, 16);
}

TEST(Picture, UnusualChannelMasksAreCustom) {
    Picture tenBits(1, 1, ChannelLayout{32, 0x3FF00000, 0x000FFC00, 0x000003FF});
    EXPECT_EQ(tenBits.format(), PixelFormat::Custom);
    EXPECT_EQ(tenBits.colorCount(), std::uint64_t(1) << 30);
    // A Color has only eight bits per channel, so the ten-bit values are written raw. Reading
    // keeps the upper eight bits: 1023 >> 2 = 255, 512 >> 2 = 128 and 3 >> 2 = 0.
    tenBits.setRawPixel(0, 0, (1023u << 20) | (512u << 10) | 3u);
    EXPECT_EQ(tenBits.pixel(0, 0), rgbColor(255, 128, 0));
    tenBits.setPixelFormat(PixelFormat::Bits24);
    EXPECT_EQ(tenBits.pixel(0, 0), rgbColor(255, 128, 0));
    // The format follows from the masks: a layout equal to a known one gets its name, while the
    // 5-6-5 masks with red and blue exchanged make a custom one.
    EXPECT_EQ(Picture(1, 1, layoutOf15Bit()).format(), PixelFormat::Bits15);
    EXPECT_EQ(Picture(1, 1, ChannelLayout{16, 0x001F, 0x07E0, 0xF800}).format(),
              PixelFormat::Custom);
}

// Each target pixel takes the source pixel under its centre, floor((x + 0.5) * source / target),
// with no blending. Four columns shrunk to two take columns 1 and 3, so b and d; stretched to six
// they take 0, 1, 1, 2, 3, 3. The scale follows the full target rectangle even when part of it is
// off the picture: with left = -4 and width 8, the visible columns are 4 to 7 and show c, c, d, d.
TEST(Picture, StretchDropsOrRepeatsWholeRowsAndColumns) {
    const Color a = rgbColor(10, 0, 0), b = rgbColor(20, 0, 0), c = rgbColor(30, 0, 0),
                d = rgbColor(40, 0, 0), e = rgbColor(50, 0, 0);
    const Picture source = pictureOf(PixelFormat::Bits24, {{a, b, c, d}, {e, e, e, e}});
    struct Case {
        PictureRect target;
        int width;
        std::vector<Color> row0;
        std::vector<Color> lastRow;
    };
    const Case cases[] = {
        {{0, 0, 8, 4}, 8, {a, a, b, b, c, c, d, d}, {a, a, b, b, c, c, d, d}},
        {{0, 0, 2, 2}, 2, {b, d}, {e, e}},
        {{0, 0, 2, 1}, 2, {e, e}, {kBlack, kBlack}},
        {{0, 0, 4, 2}, 4, {a, b, c, d}, {e, e, e, e}},
        {{0, 0, 6, 2}, 6, {a, b, b, c, d, d}, {e, e, e, e, e, e}},
        {{-4, 0, 8, 2}, 4, {c, c, d, d}, {e, e, e, e}},
        {{2, 1, 8, 2}, 4, {kBlack, kBlack, kBlack, kBlack}, {kBlack, kBlack, a, a}},
    };
    for (const Case& k : cases) {
        Picture target(k.width, 2, PixelFormat::Bits24);
        target.stretchDraw(k.target, source);
        EXPECT_EQ(rowColours(target, 0), k.row0) << k.target.left << "," << k.target.width;
        EXPECT_EQ(rowColours(target, 1), k.lastRow) << k.target.left << "," << k.target.width;
    }
}

TEST(Picture, StretchConvertsToTheTargetFormat) {
    const Picture source =
        pictureOf(PixelFormat::Bits24, {{rgbColor(250, 250, 250), rgbColor(100, 100, 100)}});
    for (PixelFormat f : {PixelFormat::Bits1, PixelFormat::Bits4, PixelFormat::Bits8}) {
        Picture target(4, 1, f);
        target.stretchDraw({0, 0, 4, 1}, source);
        const Palette& palette = target.palette();
        for (int x = 0; x < 4; ++x) {
            // Two source pixels over four columns: columns 0 and 1 show the first, columns 2 and 3
            // the second.
            const Color original = source.pixel(x / 2, 0);
            EXPECT_EQ(target.rawPixel(x, 0), std::uint32_t(palette.nearestIndex(original)));
        }
    }
    // Same encoding: indices are copied as they are, duplicates included.
    const Palette twins({kWhite, kWhite});
    Picture from(1, 1, PixelFormat::Bits8, twins);
    // Index 1 has the same colour as index 0, so a match by colour would store 0. Finding 1 in the
    // target proves that the index itself was copied.
    from.setRawPixel(0, 0, 1);
    Picture into(3, 1, PixelFormat::Bits8, twins);
    into.stretchDraw({0, 0, 3, 1}, from);
    EXPECT_EQ(into.rawPixel(2, 0), 1u);
}

TEST(Picture, MirrorSwapsColumnsInEveryFormat) {
    const std::vector<Color> colours = {kBlack, kWhite, kWhite, kBlack, kWhite, kWhite,
                                        kWhite, kBlack, kBlack, kWhite, kBlack};
    for (PixelFormat f : {PixelFormat::Bits1, PixelFormat::Bits4, PixelFormat::Bits8,
                          PixelFormat::Bits16, PixelFormat::Bits24, PixelFormat::Display}) {
        // In one bit per pixel, width 8 fills a byte exactly, while 11 leaves five padding bits
        // that must not be mirrored into the row. Width 1 has to come out unchanged. Black and
        // white alone are used because every format holds them exactly.
        for (std::size_t width : {std::size_t(1), std::size_t(8), colours.size()}) {
            const std::vector<Color> row(colours.begin(), colours.begin() + long(width));
            Picture p = pictureOf(f, {row});
            p.mirrorHorizontally();
            EXPECT_EQ(rowColours(p, 0), std::vector<Color>(row.rbegin(), row.rend()))
                << formatCode(f) << " width " << width;
        }
    }
}

// The rectangle is left, top, width and height, so {1, 1, 3, 3} covers columns and rows 1 to 3 and
// leaves its middle pixel alone.
TEST(Picture, OutlinesAreOnePixelWideAndClipped) {
    Picture p(5, 4, PixelFormat::Bits4);
    p.fill(rgbColor(0, 0, 128));
    p.drawOutline({1, 1, 3, 3}, kWhite);
    const Color n = rgbColor(0, 0, 128), w = kWhite;
    EXPECT_EQ(rowColours(p, 0), (std::vector<Color>{n, n, n, n, n}));
    EXPECT_EQ(rowColours(p, 1), (std::vector<Color>{n, w, w, w, n}));
    EXPECT_EQ(rowColours(p, 2), (std::vector<Color>{n, w, n, w, n}));
    EXPECT_EQ(rowColours(p, 3), (std::vector<Color>{n, w, w, w, n}));
    Picture q(3, 2, PixelFormat::Bits24);
    // Covers columns -1 to 1 and rows -1 to 8, so only its right edge, column 1, falls inside the
    // picture. Clipping must not pull the hidden edges onto the border.
    q.drawOutline({-1, -1, 3, 10}, kWhite);
    // Left plus width passes INT_MAX here; a sum that wraps to a negative number could draw into
    // the picture instead of missing it.
    q.drawOutline({INT_MAX - 1, 0, INT_MAX, 1}, kWhite);
    EXPECT_EQ(rowColours(q, 0), (std::vector<Color>{kBlack, w, kBlack}));
    EXPECT_EQ(rowColours(q, 1), (std::vector<Color>{kBlack, w, kBlack}));
}

TEST(Picture, FillAndPixelsInEveryFormat) {
    const Color grey = rgbColor(128, 128, 128);
    for (PixelFormat f :
         {PixelFormat::Display, PixelFormat::Bits1, PixelFormat::Bits4, PixelFormat::Bits8,
          PixelFormat::Bits15, PixelFormat::Bits16, PixelFormat::Bits24, PixelFormat::Bits32}) {
        Picture p(9, 3, f);
        p.fill(kWhite);
        p.setPixel(4, 1, grey);
        // Grey 128 is in the 16-colour table but not in the others. One bit gives white because
        // the sum 384 is above the halfway point, halftone gives its extra grey 130, and the 15
        // and 16-bit values are the truncated and widened ones.
        const Color expectedGrey = f == PixelFormat::Bits1    ? kWhite
                                   : f == PixelFormat::Bits8  ? rgbColor(130, 130, 130)
                                   : f == PixelFormat::Bits15 ? rgbColor(132, 132, 132)
                                   : f == PixelFormat::Bits16 ? rgbColor(132, 130, 132)
                                                              : grey;
        EXPECT_EQ(p.pixel(4, 1), expectedGrey) << formatCode(f);
        EXPECT_EQ(p.pixel(8, 2), kWhite) << formatCode(f);
        // The left neighbour shares a byte with column 4 in the 1-bit format, so a write that
        // touches too many bits shows up here.
        EXPECT_EQ(p.pixel(3, 1), kWhite) << formatCode(f);
        Picture copy = p;
        EXPECT_EQ(copy, p);
        copy.setPixel(0, 0, kBlack);
        EXPECT_NE(copy, p);
        Picture moved = std::move(copy);
        // A moved-from picture is left empty, not merely unspecified, so it may still be asked for
        // its size.
        EXPECT_TRUE(copy.isEmpty());
        EXPECT_EQ(moved.pixel(0, 0), kBlack);
    }
}

TEST(Picture, UninitialisedAndRecreatedPicturesCompareByTheirPixelsAlone) {
    // Sub-byte rows end in padding bits that no pixel write reaches: however the storage
    // came about, two pictures with the same pixels must be equal.
    struct Case {
        PixelFormat format;
        int width;
    };
    const Case cases[] = {{PixelFormat::Bits1, 13}, {PixelFormat::Bits4, 7},
                          {PixelFormat::Bits8, 5},  {PixelFormat::Bits16, 5},
                          {PixelFormat::Bits24, 5}, {PixelFormat::Bits32, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(formatCode(c.format));
        Picture dirty(c.width, 3, c.format);
        dirty.fill(kWhite);
        // The copy starts with white pixels, and recreate() asks for the same size and format
        // again, the case in which old bytes could be kept and their padding show through.
        Picture reused = dirty;
        reused.recreate(c.width, 3, c.format);
        Picture fresh = Picture::uninitialised(c.width, 3, c.format);
        Picture cleared(c.width, 3, c.format);
        // Every pixel is written before anything is compared, because the contents of an
        // uninitialised picture are not defined until then.
        for (Picture* p : {&reused, &fresh, &cleared}) {
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    p->setPixel(x, y, (x + y) % 2 ? kWhite : kBlack);
                }
            }
        }
        EXPECT_EQ(fresh.byteSize(), cleared.byteSize());
        EXPECT_EQ(fresh.format(), c.format);
        EXPECT_EQ(fresh, cleared);
        EXPECT_EQ(reused, cleared);
    }
}

TEST(Picture, LentStorageIsHeldUntilThePictureLetsGo) {
    constexpr int kWidth = 4;
    constexpr int kHeight = 2;
    // The pixels need 4 × 2 × 4 = 32 bytes; the other 16 make the block longer than the picture,
    // as lent storage may be.
    auto block = std::make_shared<std::vector<std::uint8_t>>(kWidth * kHeight * 4 + 16, 0);
    const std::weak_ptr<std::vector<std::uint8_t>> watch = block;
    {
        // The shared pointer passed in points at the bytes but shares ownership of the vector, so
        // holding it keeps the whole block alive.
        Picture lent =
            Picture::overLentStorage(kWidth, kHeight, PixelFormat::Bits32,
                                     std::shared_ptr<std::uint8_t>(block, block->data()));
        // Drops the test's own reference, after which only the picture can be keeping the block.
        block.reset();
        ASSERT_FALSE(watch.expired()) << "the picture holds the block";
        EXPECT_EQ(lent.row(0), watch.lock()->data()) << "no copy";
        lent.setPixel(1, 1, kWhite);
        // Pixel (1, 1) starts at byte (4 + 1) * 4 = 20, so the write has gone straight into the
        // lent block.
        EXPECT_EQ((*watch.lock())[(kWidth + 1) * 4], 0xFF);

        Picture copy = lent;
        EXPECT_NE(copy.row(0), lent.row(0)) << "a copy has storage of its own";
        EXPECT_EQ(copy, lent);
        copy.setPixel(0, 0, kWhite);
        EXPECT_EQ(lent.pixel(0, 0), kBlack);

        // Moving hands the block over without copying it, and the picture moved from no longer
        // counts as a holder.
        Picture moved = std::move(lent);
        EXPECT_TRUE(lent.isEmpty());
        EXPECT_EQ(moved.pixel(1, 1), kWhite);
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired()) << "given back with the last picture";
    EXPECT_THROW(Picture::overLentStorage(2, 2, PixelFormat::Bits8, nullptr), PictureError);
}

TEST(Picture, BitsOutsideTheChannelsClearWithoutChangingAColour) {
    struct Case {
        const char* name;
        Picture picture;
        std::size_t byte;     ///< a byte of row 1 that holds unused bits
        std::uint8_t set;     ///< the unused bits set in it
        std::uint8_t cleared; ///< the byte once they are cleared
    };
    Picture thirtyTwo = solid(3, 2, rgbColor(1, 2, 3), PixelFormat::Bits32);
    Picture evenRow = solid(4, 2, rgbColor(1, 2, 3), PixelFormat::Bits32);
    Picture fifteen = solid(3, 2, rgbColor(255, 255, 255), PixelFormat::Bits15);
    Picture oneBit = solid(3, 2, kWhite, PixelFormat::Bits1);
    Picture fourBits = solid(3, 2, kWhite, PixelFormat::Bits4);
    // Each byte given lies in row 1. In 32 bits, byte 7 is the top byte of the second pixel; in 15
    // bits, byte 3 holds the second pixel's unused top bit. Three 1-bit pixels use the mask 0xE0,
    // and the third 4-bit pixel uses the high half of byte 1. Rows of 12 and of 16 bytes are both
    // tried at 32 bits.
    Case cases[] = {
        {"32 bits: the padding byte", thirtyTwo, 7, 0xFF, 0x00},
        {"32 bits: the last padding byte of a row of whole words", evenRow, 15, 0xFF, 0x00},
        {"15 bits: the top bit", fifteen, 3, 0xFF, 0x7F},
        {"1 bit: the row's padding", oneBit, 0, 0xFF, 0xE0},
        {"4 bits: the row's padding", fourBits, 1, 0xFF, 0xF0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture clean = c.picture;
        EXPECT_TRUE(clean.unusedBitsClear());
        // Written through row(), since setPixel() would not leave unused bits set.
        c.picture.row(1)[c.byte] |= c.set;
        EXPECT_TRUE(c.picture.unusedBitsClearInRow(0));
        EXPECT_FALSE(c.picture.unusedBitsClearInRow(1));
        EXPECT_FALSE(c.picture.unusedBitsClear());
        c.picture.clearUnusedBits();
        EXPECT_EQ(c.picture.row(1)[c.byte], c.cleared);
        // Equality with the untouched copy shows that clearing removed the stray bits and left
        // every colour bit as it was.
        EXPECT_EQ(c.picture, clean);
    }
    // Every bit of 8, 16 and 24-bit pixels belongs to a channel.
    for (PixelFormat format : {PixelFormat::Bits8, PixelFormat::Bits16, PixelFormat::Bits24}) {
        Picture full = solid(3, 1, kWhite, format);
        std::memset(full.row(0), 0xFF, full.byteSize());
        EXPECT_TRUE(full.unusedBitsClear()) << formatCode(format);
    }
}

TEST(Picture, SharedCopiesReadOneStorageUntilEitherIsWritten) {
    auto block = std::make_shared<std::vector<std::uint8_t>>(4 * 2 * 4, 0);
    const std::weak_ptr<std::vector<std::uint8_t>> watch = block;
    Picture lent = Picture::overLentStorage(4, 2, PixelFormat::Bits32,
                                            std::shared_ptr<std::uint8_t>(block, block->data()));
    block.reset();
    {
        Picture shared = lent.sharedCopy();
        // The rows are read through const access here and below, because the non-const row() hands
        // out bytes for writing and so counts as a write that would end the sharing.
        const Picture& reader = shared;
        EXPECT_EQ(reader.row(0), std::as_const(lent).row(0)) << "no copy";
        EXPECT_EQ(shared, lent);

        // The first write gives the writer bytes of its own; the other keeps its pixels.
        shared.setPixel(0, 0, kWhite);
        EXPECT_NE(reader.row(0), std::as_const(lent).row(0));
        EXPECT_EQ(lent.pixel(0, 0), kBlack);
        EXPECT_EQ(shared.pixel(0, 0), kWhite);

        Picture again = lent.sharedCopy();
        lent.setPixel(1, 0, kWhite);
        EXPECT_EQ(again.pixel(1, 0), kBlack) << "the original writes apart from its copy";
        // Byte 4 is the first byte of pixel (1, 0). It is still 0 although the original was the
        // writer: the picture that writes moves to new storage, even when it was the first to hold
        // the block.
        EXPECT_EQ((*watch.lock())[4], 0) << "the lent block is left as the copy reads it";

        // Rebuilt in place, a shared picture takes storage of its own, not the shared bytes.
        Picture reused = again.sharedCopy();
        reused.recreate(4, 2, PixelFormat::Bits32);
        reused.fill(kWhite);
        // Checks the last pixel, so a fill that ran over the shared bytes would be noticed at
        // their far end.
        EXPECT_EQ(again.pixel(3, 1), kBlack);
    }
    // The original picture still exists at this point but gave up the block with its own write, so
    // the block went with the last copy that read it.
    EXPECT_TRUE(watch.expired()) << "given back once no copy reads it";
}

} // namespace
} // namespace kapturix

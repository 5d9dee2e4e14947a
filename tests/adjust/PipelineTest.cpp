// The rebuild's arithmetic and geometry, pixel-exact: brightness, contrast, grey, frame, masks.
#include "adjust/Pipeline.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>

namespace kapturix {
namespace {

// Runs small pictures through `buildPicture` and compares the resulting pixels, sizes and formats
// exactly. The helpers up to `withContrast` make one-colour sources and options that differ from
// the defaults in one setting, so a table row can isolate one rule. Later tests combine settings
// to pin down the order of the steps, then cover the frame, size limits, mirroring, colour depth
// and the case where the source's bytes are reused. `build` keeps the source's size and uses 24
// bits unless told otherwise, which keeps scaling and quantization out of the arithmetic tests.
Color grey(int v) {
    return rgbColor(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v));
}

Picture solid(int width, int height, Color c, PixelFormat format = PixelFormat::Bits24) {
    Picture p(width, height, format);
    p.fill(c);
    return p;
}

Picture build(const Picture& source, const RebuildOptions& options,
              PixelFormat depth = PixelFormat::Bits24) {
    // The target size is that of the picture without its frame, so a framed result is larger than
    // the source.
    return buildPicture(source, {source.width(), source.height(), depth}, options);
}

// One pixel through the whole rebuild at 24 bits.
Color rebuilt(Color c, const RebuildOptions& options) {
    return build(solid(1, 1, c), options).pixel(0, 0);
}

RebuildOptions withBrightness(int p) {
    RebuildOptions o;
    o.brightness = p;
    return o;
}

RebuildOptions withContrast(int p) {
    RebuildOptions o;
    o.contrast = p;
    return o;
}

TEST(Pipeline, BrightnessAndContrastPerChannelValue) {
    struct Case {
        const char* what;
        RebuildOptions options;
        int in;
        int out;
    };
    // A positive brightness p adds p, but a negative one subtracts only |p| − 1, hence −1 does
    // nothing. Contrast scales the distance from 127, by (127 + p) / 127 upwards and 127 / (127 +
    // |p|) downwards. At +127, 100 becomes 127 − 27 × 2 = 73 and 200 would be 273, capped at 255.
    // At −127, 100 lies −13.5 away, which rounds to −14 and gives 113.
    const Case cases[] = {
        {"brightness -1 changes nothing", withBrightness(-1), 0, 0},
        {"brightness -1 changes nothing", withBrightness(-1), 77, 77},
        {"brightness -1 changes nothing", withBrightness(-1), 255, 255},
        {"brightness +1", withBrightness(1), 0, 1},
        {"brightness +1", withBrightness(1), 254, 255},
        {"brightness +1", withBrightness(1), 255, 255},
        {"brightness +127", withBrightness(127), 100, 227},
        {"brightness +127", withBrightness(127), 128, 255},
        {"brightness -127 lowers by 126", withBrightness(-127), 200, 74},
        {"brightness -127 lowers by 126", withBrightness(-127), 126, 0},
        {"brightness -127 lowers by 126", withBrightness(-127), 127, 1},
        {"contrast +127", withContrast(127), 0, 0},
        {"contrast +127", withContrast(127), 100, 73},
        {"contrast +127", withContrast(127), 127, 127},
        {"contrast +127", withContrast(127), 200, 255},
        {"contrast +127", withContrast(127), 255, 255},
        {"contrast -127", withContrast(-127), 0, 63},
        {"contrast -127", withContrast(-127), 100, 113},
        {"contrast -127", withContrast(-127), 127, 127},
        {"contrast -127", withContrast(-127), 200, 163},
        {"contrast -127", withContrast(-127), 255, 191},
        {"contrast +1", withContrast(1), 0, 0},
        {"contrast +1", withContrast(1), 254, 255},
        // Exact halves: -123 * 127 / 246 = -63.5 goes to -64, 123 * 127 / 246 to 64.
        {"contrast -119 rounds an exact half to even", withContrast(-119), 4, 63},
        {"contrast -119 rounds an exact half to even", withContrast(-119), 250, 191},
        {"contrast -1 rounds 63.5 to 64", withContrast(-1), 191, 191},
        {"contrast -1 rounds -63.5 to -64", withContrast(-1), 63, 63},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rebuilt(grey(c.in), c.options), grey(c.out)) << c.what << ", " << c.in;
    }
}

TEST(Pipeline, GreyLevelsUseWeights36_50_16OverOneHundred) {
    RebuildOptions o;
    o.grayed = true;
    struct Case {
        Color in;
        int level;
    };
    // The weights add up to 102, so greys get slightly lighter: 250 gives exactly 255, and white
    // would give 260 but is capped. The weighted sum is divided once and truncated: 249 gives
    // 253.98 and so 253, while truncating channel by channel would give 252.
    const Case cases[] = {
        {rgbColor(255, 0, 0), 91}, {rgbColor(0, 255, 0), 127},
        {rgbColor(0, 0, 255), 40}, {kWhite, 255},
        {grey(250), 255},          {grey(249), 253},
        {rgbColor(1, 1, 1), 1},    {kBlack, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rebuilt(c.in, o), grey(c.level)) << std::hex << c.in;
    }
}

TEST(Pipeline, StepsApplyInTheirOrder) {
    struct Case {
        const char* what;
        RebuildOptions options;
        Color in;
        Color out;
    };
    // Green 200 is masked to 0 and then raised to 10. In the opposite order the mask would leave
    // 0.
    RebuildOptions masksThenBrightness;
    masksThenBrightness.green = false;
    masksThenBrightness.brightness = 10;
    // Inverting first turns (0, 255, 255) into pure red, whose grey is 91. Grey first would give
    // 168, inverted to 87.
    RebuildOptions inversionThenGrey;
    inversionThenGrey.inverted = true;
    inversionThenGrey.grayed = true;
    // `color1` is the grey level of pure red, so the swap can only match once the grey step has
    // run.
    RebuildOptions greyThenSwap;
    greyThenSwap.grayed = true;
    greyThenSwap.colorSwap = true;
    greyThenSwap.color1 = grey(91);
    greyThenSwap.color2 = rgbColor(1, 2, 3);
    // The exchange works in both directions within one pass, so a pixel turned into `color2` must
    // not be turned back by a second comparison.
    RebuildOptions swapBothWays;
    swapBothWays.colorSwap = true;
    swapBothWays.color1 = rgbColor(1, 2, 3);
    swapBothWays.color2 = rgbColor(4, 5, 6);
    // Two equal colours must leave the pixel as it is.
    RebuildOptions swapSameColour = swapBothWays;
    swapSameColour.color2 = swapSameColour.color1;
    RebuildOptions disabledScrollBars;
    disabledScrollBars.brightness = 100;
    disabledScrollBars.contrast = 100;
    disabledScrollBars.brightnessEnabled = false;
    disabledScrollBars.contrastEnabled = false;
    const Case cases[] = {
        {"masked green is raised", masksThenBrightness, rgbColor(1, 200, 3), rgbColor(11, 10, 13)},
        {"inverted, then grey", inversionThenGrey, rgbColor(0, 255, 255), grey(91)},
        {"grey, then swap", greyThenSwap, rgbColor(255, 0, 0), rgbColor(1, 2, 3)},
        {"c1 becomes c2", swapBothWays, rgbColor(1, 2, 3), rgbColor(4, 5, 6)},
        {"c2 becomes c1", swapBothWays, rgbColor(4, 5, 6), rgbColor(1, 2, 3)},
        {"other colours stay", swapBothWays, rgbColor(1, 2, 4), rgbColor(1, 2, 4)},
        {"c1 equal to c2", swapSameColour, rgbColor(1, 2, 3), rgbColor(1, 2, 3)},
        {"disabled scroll bars", disabledScrollBars, grey(100), grey(100)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rebuilt(c.in, c.options), c.out) << c.what;
    }
}

TEST(Pipeline, FrameTakesPartInEveryStep) {
    struct Case {
        const char* what;
        RebuildOptions options;
        Color inside;
        Color frame;
    };
    // With inversion on, the frame is drawn white so that it ends up black.
    RebuildOptions inverted;
    inverted.framed = true;
    inverted.inverted = true;
    RebuildOptions brighter;
    brighter.framed = true;
    brighter.brightness = 50;
    // The swap colours keep their defaults here, which exchange black and white.
    RebuildOptions swapped;
    swapped.framed = true;
    swapped.colorSwap = true;
    // The white frame is masked to black and only then inverted, so it ends white like the picture
    // inside. This fixes the masks before the inversion.
    RebuildOptions noMasks;
    noMasks.framed = true;
    noMasks.inverted = true;
    noMasks.red = noMasks.green = noMasks.blue = false;
    const Case cases[] = {
        {"drawn white, then inverted", inverted, rgbColor(0, 0, 255), kBlack},
        {"black frame raised", brighter, grey(50), grey(50)},
        {"black frame swapped to white", swapped, kBlack, kWhite},
        {"masks off and inverted", noMasks, kWhite, kWhite},
    };
    // Paired with `cases` by index; a new case needs its source colour at the same place.
    const Color source[] = {rgbColor(255, 255, 0), grey(0), kWhite, rgbColor(9, 9, 9)};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Picture p = build(solid(2, 2, source[i]), c.options);
        // The default frame is one pixel wide: 2 + 2 × 1 = 4. Stopping here on a wrong width keeps
        // the pixel checks below from reading places that may not exist.
        ASSERT_EQ(p.width(), 4) << c.what;
        EXPECT_EQ(p.pixel(0, 0), c.frame) << c.what;
        EXPECT_EQ(p.pixel(3, 2), c.frame) << c.what;
        EXPECT_EQ(p.pixel(1, 1), c.inside) << c.what;
        EXPECT_EQ(p.pixel(2, 2), c.inside) << c.what;
    }
}

TEST(Pipeline, AllMasksOffGiveBlack) {
    RebuildOptions o;
    o.red = o.green = o.blue = false;
    o.framed = true;
    const Picture p = build(solid(3, 2, rgbColor(200, 100, 50)), o);
    EXPECT_EQ(p, solid(5, 4, kBlack));
}

TEST(Pipeline, BlackAndWhiteIgnoresStoredBrightnessAndContrast) {
    // A 1-bit pixel is black or white, which brightness and contrast alone never flip; with
    // grey scale on, black raised by 127 becomes grey 129 and so white.
    RebuildOptions monochrome;
    monochrome.grayed = true;
    monochrome.brightness = 127;
    monochrome.contrast = 127;
    monochrome.brightnessEnabled = false;
    monochrome.contrastEnabled = false;
    const Picture dark = solid(2, 1, grey(100));
    const Picture p = build(dark, monochrome, PixelFormat::Bits1);
    EXPECT_EQ(p.format(), PixelFormat::Bits1);
    EXPECT_EQ(p.pixel(1, 0), kBlack);
    // Only brightness is switched on; the stored contrast stays disabled, so the change to white
    // comes from brightness alone.
    monochrome.brightnessEnabled = true;
    EXPECT_EQ(build(dark, monochrome, PixelFormat::Bits1).pixel(1, 0), kWhite)
        << "with the scroll bar enabled the same stored value counts";
}

TEST(Pipeline, SizesWithAndWithoutFrame) {
    struct Case {
        int sourceWidth, sourceHeight;
        int width, height;
        bool framed;
        int frameSize;
        int outWidth, outHeight;
    };
    // The frame adds twice its size after scaling: 16 is stretched to 640, then 640 + 2 × 2 = 644.
    // A negative frame size adds nothing, and an empty picture with a frame of 2 leaves a 4 × 4
    // block of frame.
    const Case cases[] = {
        {16, 16, 16, 16, true, 10, 36, 36},    {16, 16, 16, 16, false, 10, 16, 16},
        {0, 0, 0, 0, true, 2, 4, 4},           {0, 0, 0, 0, false, 2, 0, 0},
        {16, 16, 640, 480, true, 2, 644, 484}, {5, 5, 5, 5, true, -3, 5, 5},
    };
    for (const Case& c : cases) {
        RebuildOptions o;
        o.framed = c.framed;
        o.frameSize = c.frameSize;
        const Picture p = buildPicture(solid(c.sourceWidth, c.sourceHeight, kWhite),
                                       {c.width, c.height, PixelFormat::Display}, o);
        EXPECT_EQ(p.width(), c.outWidth);
        EXPECT_EQ(p.height(), c.outHeight);
        EXPECT_EQ(p.format(), PixelFormat::Display);
        if (c.sourceWidth == 0 && c.framed) {
            EXPECT_EQ(p, solid(4, 4, kBlack, PixelFormat::Display)) << "the frame alone";
        }
    }
}

TEST(Pipeline, ABuildThatChangesNothingReadsTheSourcesBytes) {
    Picture source(3, 2, PixelFormat::Bits32);
    source.setPixel(1, 1, rgbColor(10, 20, 30));
    const Picture kept = buildPicture(source, {3, 2, PixelFormat::Bits32}, RebuildOptions{});
    EXPECT_EQ(kept, source);
    // Compares the rows' addresses, not their contents: equal addresses show that the result
    // shares the source's memory.
    EXPECT_EQ(kept.row(0), std::as_const(source).row(0)) << "no copy";

    struct Case {
        const char* name;
        BuildParameters parameters;
        bool dirtyPadding;
        RebuildOptions options;
    };
    RebuildOptions darker;
    // −2 is the mildest darkening that has an effect, as −1 changes nothing and would not force a
    // build.
    darker.brightness = -2;
    RebuildOptions framed;
    framed.framed = true;
    const Case built[] = {
        {"another depth", {3, 2, PixelFormat::Bits24}, false, {}},
        {"another size", {3, 3, PixelFormat::Bits32}, false, {}},
        {"an adjustment", {3, 2, PixelFormat::Bits32}, false, darker},
        {"a frame", {3, 2, PixelFormat::Bits32}, false, framed},
        {"a padding byte to clear", {3, 2, PixelFormat::Bits32}, true, {}},
    };
    for (const Case& c : built) {
        SCOPED_TRACE(c.name);
        Picture from = source;
        // Byte 3 is the first pixel's fourth byte, which holds no colour. A stray value there
        // rules out sharing, since the result would carry it along.
        if (c.dirtyPadding)
            from.row(0)[3] = 0x7F;
        const Picture result = buildPicture(from, c.parameters, c.options);
        EXPECT_NE(result.row(0), std::as_const(from).row(0));
    }
}

TEST(Pipeline, ImpossibleBuildsAreErrors) {
    RebuildOptions framed;
    framed.framed = true;
    framed.frameSize = 10;
    const Picture source = solid(1, 1, kWhite);
    // The width fits an int by itself, but the frame's 20 pixels push it past `INT_MAX`.
    EXPECT_THROW(buildPicture(source, {INT_MAX - 5, 1, PixelFormat::Bits24}, framed), PictureError);
    EXPECT_THROW(buildPicture(source, {-1, 1, PixelFormat::Bits24}, RebuildOptions()),
                 PictureError);
    EXPECT_THROW(buildPicture(source, {100000, 100000, PixelFormat::Bits32}, RebuildOptions()),
                 PictureError);
    EXPECT_THROW(buildPicture(source, {1, 1, PixelFormat::Custom}, RebuildOptions()), PictureError);
    // The finished row would take only 2^26 bytes, so a build can be refused even when its result
    // is of moderate size.
    EXPECT_THROW(buildPicture(source, {1 << 29, 1, PixelFormat::Bits1}, RebuildOptions()),
                 PictureError);
    // A huge width is acceptable with height 0, because there are no pixels to store.
    const Picture flat = buildPicture(source, {INT_MAX, 0, PixelFormat::Bits1}, RebuildOptions());
    EXPECT_EQ(flat.width(), INT_MAX);
    EXPECT_EQ(flat.byteSize(), 0u);
}

TEST(Pipeline, MirroringKeepsTheFrameAndMirrorsThePicture) {
    const Color a = rgbColor(10, 20, 30), b = rgbColor(40, 50, 60), c = rgbColor(70, 80, 90);
    Picture source(3, 1, PixelFormat::Bits24);
    source.setPixel(0, 0, a);
    source.setPixel(1, 0, b);
    source.setPixel(2, 0, c);
    RebuildOptions o;
    o.framed = true;
    o.frameSize = 2;
    o.mirrored = true;
    // The result is 7 × 5: row 2 is the only one holding picture pixels, and row 1 belongs to the
    // frame.
    const Picture p = build(source, o);
    ASSERT_EQ(p.width(), 7);
    const Color expected[] = {kBlack, kBlack, c, b, a, kBlack, kBlack};
    for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(p.pixel(x, 2), expected[x]) << x;
        EXPECT_EQ(p.pixel(x, 1), kBlack) << x;
    }
}

TEST(Pipeline, ColourDepthQuantizesBeforeAndAfterTheAdjustments) {
    // 5-5-5 truncates 7 to 0 before the brightness raises it, and 0 + 9 = 9 to 8 after.
    RebuildOptions o;
    o.brightness = 9;
    // Both roundings matter: without the first, 7 + 9 = 16 would stay 16, and without the second
    // the result would be 9.
    const Picture p = build(solid(1, 1, grey(7)), o, PixelFormat::Bits15);
    EXPECT_EQ(p.pixel(0, 0), grey(8));
    // Halftone: 30 becomes 28 (the nearest grey), +9 = 37 becomes 34.
    const Picture q = build(solid(1, 1, grey(30)), o, PixelFormat::Bits8);
    EXPECT_EQ(q.palette(), Palette::halftone());
    EXPECT_EQ(q.pixel(0, 0), grey(34));
}

} // namespace
} // namespace kapturix

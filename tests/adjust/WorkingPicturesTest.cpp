// The working pictures across rebuilds, the colour depth rules and the reset "Zurück".
#include "adjust/WorkingPictures.h"

#include <gtest/gtest.h>

#include <utility>

namespace kapturix {
namespace {

Picture solid(int width, int height, Color c, PixelFormat format = PixelFormat::Bits24) {
    Picture p(width, height, format);
    p.fill(c);
    return p;
}

TEST(WorkingPictures, NewSourceSetsTheDimensionsAndKeepsTheDepth) {
    WorkingPictures pictures;
    // Set before there is a source, so the later checks show that setSource leaves the depth
    // alone.
    pictures.parameters().colorDepth = PixelFormat::Bits4;
    pictures.setSource(solid(40, 30, kWhite));
    pictures.rebuild(RebuildOptions());
    // Moves the dimensions away from those of the source, so that the next setSource has old
    // values to replace.
    pictures.parameters() = {20, 10, PixelFormat::Bits4};
    pictures.rebuild(RebuildOptions());
    EXPECT_EQ(pictures.shown().width(), 20);

    pictures.setSource(solid(7, 5, rgbColor(255, 0, 0)));
    EXPECT_EQ(pictures.parameters().width, 7);
    EXPECT_EQ(pictures.parameters().height, 5);
    EXPECT_EQ(pictures.parameters().colorDepth, PixelFormat::Bits4);
    RebuildOptions framed;
    framed.framed = true;
    pictures.rebuild(framed);
    // The default frame is one pixel wide: 7 + 2 and 5 + 2.
    EXPECT_EQ(pictures.shown().width(), 9);
    EXPECT_EQ(pictures.shown().height(), 7);
    EXPECT_EQ(pictures.shown().format(), PixelFormat::Bits4);
    // The first pixel inside the frame. Pure red survives the reduction to 4 bits unchanged.
    EXPECT_EQ(pictures.shown().pixel(1, 1), rgbColor(255, 0, 0));
    EXPECT_TRUE(pictures.build().isEmpty()) << "the build picture was handed over";
    EXPECT_EQ(pictures.source(), solid(7, 5, rgbColor(255, 0, 0))) << "the source never changes";
}

TEST(WorkingPictures, ARebuildThatChangesNothingShowsTheSourceItself) {
    // A grab's padding bytes as some servers leave them.
    Picture grab = solid(5, 3, rgbColor(10, 200, 30), PixelFormat::Bits32);
    // Sets the fourth byte of the first pixel in each row, which belongs to no channel.
    for (int y = 0; y < 3; ++y)
        grab.row(y)[3] = 0xFF;
    WorkingPictures pictures;
    pictures.setSource(grab);
    pictures.parameters().colorDepth = PixelFormat::Bits32;
    pictures.rebuild(RebuildOptions());

    const Picture& source = pictures.source();
    // Both references are kept across the next rebuild, so the checks after it see the new state
    // without asking again.
    const Picture& shown = std::as_const(pictures).shown();
    // Compares the addresses of the rows, not their pixels: the two pictures must share one
    // buffer.
    EXPECT_EQ(shown.row(0), source.row(0)) << "no new picture";
    EXPECT_EQ(shown, buildPicture(grab, pictures.parameters(), RebuildOptions()))
        << "the pixels a build gives, padding cleared";
    EXPECT_EQ(source.pixel(0, 0), rgbColor(10, 200, 30));

    // Changed options build a picture of its own; the source stays as it was.
    RebuildOptions inverted;
    inverted.inverted = true;
    pictures.rebuild(inverted);
    EXPECT_NE(shown.row(0), source.row(0));
    // Each channel is 255 minus the old value: 10, 200, 30 become 245, 55, 225. The address check
    // before it shows that the source's buffer was not written to.
    EXPECT_EQ(shown.pixel(0, 0), rgbColor(245, 55, 225));
    EXPECT_EQ(source.pixel(0, 0), rgbColor(10, 200, 30));
}

TEST(WorkingPictures, AFailedRebuildLeavesTheShownPicture) {
    WorkingPictures pictures;
    pictures.setSource(solid(3, 3, kWhite));
    pictures.rebuild(RebuildOptions());
    // A copy, since a reference would follow the shown picture and compare it with itself.
    const Picture before = pictures.shown();
    // Ten thousand million pixels, more than a 32-bit int can count. The rebuild has to fail
    // before it replaces the shown picture, or the old one would be lost.
    pictures.parameters().width = 100000;
    pictures.parameters().height = 100000;
    EXPECT_THROW(pictures.rebuild(RebuildOptions()), PictureError);
    EXPECT_EQ(pictures.shown(), before);
}

TEST(WorkingPictures, ColourDepthRules) {
    struct Case {
        Picture source;
        bool monochrome;
        PixelFormat depth;
    };
    // Monochrome wins over any source format and gives 1 bit. Otherwise the depth is that of the
    // source, and a layout that fits no named format, here three channels of 10 bits, falls back
    // to 24 bits.
    const Case cases[] = {
        {Picture(1, 1, PixelFormat::Display), false, PixelFormat::Display},
        {Picture(1, 1, PixelFormat::Display), true, PixelFormat::Bits1},
        {Picture(1, 1, PixelFormat::Bits4), false, PixelFormat::Bits4},
        {Picture(1, 1, PixelFormat::Bits8, Palette({kWhite})), false, PixelFormat::Bits8},
        {Picture(1, 1, PixelFormat::Bits15), false, PixelFormat::Bits15},
        {Picture(1, 1, PixelFormat::Bits32), true, PixelFormat::Bits1},
        {Picture(1, 1, ChannelLayout{32, 0x3FF00000, 0xFFC00, 0x3FF}), false, PixelFormat::Bits24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorDepthFor(c.monochrome, c.source), c.depth)
            << formatCode(c.source.format()) << (c.monochrome ? " monochrome" : "");
    }
}

TEST(WorkingPictures, ResetRestoresScrollBarsMasksDimensionsAndDepth) {
    RebuildOptions o;
    o.framed = true;
    o.frameSize = 7;
    // Red and blue are off while green stays on, so the reported changes must differ between the
    // masks.
    o.red = false;
    o.blue = false;
    o.brightness = 33;
    o.contrast = -12;
    o.brightnessEnabled = false;
    o.contrastEnabled = false;
    o.inverted = o.grayed = o.colorSwap = o.mirrored = true;
    o.color1 = rgbColor(1, 2, 3);
    o.color2 = rgbColor(4, 5, 6);
    // Copied before the reset and changed only where the reset should act; each other field keeps
    // its unusual value and would show an unwanted change.
    RebuildOptions expected = o;
    expected.red = expected.green = expected.blue = true;
    expected.brightness = expected.contrast = 0;

    const MaskChanges changes = resetControls(o);
    // A change is reported only for a mask the reset had to switch back on; green was on already.
    EXPECT_TRUE(changes.red);
    EXPECT_FALSE(changes.green);
    EXPECT_TRUE(changes.blue);
    // Compares field by field, so a field added to RebuildOptions goes unchecked until it is added
    // here too.
    const auto same = [](const RebuildOptions& a, const RebuildOptions& b) {
        return a.framed == b.framed && a.frameSize == b.frameSize && a.red == b.red &&
               a.green == b.green && a.blue == b.blue &&
               a.brightnessEnabled == b.brightnessEnabled && a.brightness == b.brightness &&
               a.contrastEnabled == b.contrastEnabled && a.contrast == b.contrast &&
               a.inverted == b.inverted && a.grayed == b.grayed && a.colorSwap == b.colorSwap &&
               a.color1 == b.color1 && a.color2 == b.color2 && a.mirrored == b.mirrored;
    };
    EXPECT_TRUE(same(o, expected)) << "only scroll positions and masks change";

    const Picture source(30, 20, PixelFormat::Bits16);
    struct Case {
        bool monochrome;
        PixelFormat depth;
    };
    for (const Case& c : {Case{false, PixelFormat::Bits16}, Case{true, PixelFormat::Bits1}}) {
        BuildParameters bp{640, 480, PixelFormat::Bits1};
        resetBuildParameters(bp, source, c.monochrome);
        EXPECT_EQ(bp.width, 30);
        EXPECT_EQ(bp.height, 20);
        EXPECT_EQ(bp.colorDepth, c.depth);
    }
    // The dimensions already match the source and only the depth differs, as after a choice in the
    // menu; the reset must still return it to the 16 bits of the source.
    BuildParameters menuDepth{30, 20, PixelFormat::Bits4};
    resetBuildParameters(menuDepth, source, false);
    EXPECT_EQ(menuDepth.colorDepth, PixelFormat::Bits16);
}

} // namespace
} // namespace kapturix

// The display formats read from an X visual: the layouts pictures can take, and the ones refused.
#include "platform/x11/X11Screen.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kapturix::platform {
namespace {

// Depth counts the significant bits and bitsPerPixel the storage of a pixel. The two differ for 24
// bits in 32 and for 15 in 16, so both are part of a case.
struct VisualCase {
    const char* name;
    int depth;
    int bitsPerPixel;
    unsigned long red, green, blue;
    bool supported;
};

// The masks are taken over as they are, so swapped red and blue is a valid layout. A refusal is an
// exception: overlapping masks claim the same bits, as 0xFF0000 and 0xFFFF00 do, and a mask of
// 0xFF0000 does not fit a 16-bit pixel. Ten bits per channel are refused even though they fit into
// 32.
TEST(DisplayFormatOf, TakesDirectColourVisualsOfTheKnownDepths) {
    const VisualCase cases[] = {
        {"24 bits in 32", 24, 32, 0xFF0000, 0x00FF00, 0x0000FF, true},
        {"24 bits packed", 24, 24, 0xFF0000, 0x00FF00, 0x0000FF, true},
        {"32 bits", 32, 32, 0xFF0000, 0x00FF00, 0x0000FF, true},
        {"16 bits 5-6-5", 16, 16, 0xF800, 0x07E0, 0x001F, true},
        {"15 bits 5-5-5", 15, 16, 0x7C00, 0x03E0, 0x001F, true},
        {"red and blue swapped", 24, 32, 0x0000FF, 0x00FF00, 0xFF0000, true},
        {"8-bit pseudo colour", 8, 8, 0, 0, 0, false},
        {"30 bits of deep colour", 30, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, false},
        {"overlapping masks", 24, 32, 0xFF0000, 0xFFFF00, 0x0000FF, false},
        {"masks beyond the pixel", 16, 16, 0xFF0000, 0x00FF00, 0x0000FF, false},
    };
    for (const VisualCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.supported) {
            EXPECT_THROW(displayFormatOf(c.depth, c.bitsPerPixel, c.red, c.green, c.blue),
                         std::runtime_error);
            // A refused visual yields no format, so there is nothing to compare for it.
            continue;
        }
        const DisplayFormat format =
            displayFormatOf(c.depth, c.bitsPerPixel, c.red, c.green, c.blue);
        EXPECT_EQ(format.depth, c.depth);
        EXPECT_EQ(format.layout.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(format.layout.redMask, c.red);
        EXPECT_EQ(format.layout.greenMask, c.green);
        EXPECT_EQ(format.layout.blueMask, c.blue);
    }
}

TEST(BuiltInArrow, IsAnOutlinedArrowWithItsTipAtTheHotspot) {
    const PointerImage arrow = builtInArrow();
    // Stops the test on a wrong size, because the checks below index into the pixels.
    ASSERT_EQ(arrow.pixels.size(), size_t(arrow.width * arrow.height));
    EXPECT_EQ(arrow.hotspotX, 0);
    EXPECT_EQ(arrow.hotspotY, 0);
    EXPECT_EQ(arrow.pixels[0], 0xFF000000u) << "the tip is the black outline";
    // Pixels are stored row by row, so this index is column 1 of row 2, inside the outline. The
    // next check takes the last pixel of the top row.
    EXPECT_EQ(arrow.pixels[size_t(2 * arrow.width + 1)], 0xFFFFFFFFu) << "white inside";
    EXPECT_EQ(arrow.pixels[size_t(arrow.width - 1)], 0u) << "transparent beside the tip";
}

} // namespace
} // namespace kapturix::platform

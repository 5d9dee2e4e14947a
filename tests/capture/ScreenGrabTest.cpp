// Clamping of grab rectangles, grabs through the screen service and the pointer drawn in.
#include "capture/ScreenGrab.h"

#include "picture/Picture.h"
#include "platform/fake/FakeScreen.h"
#include "platform/fake/NullServices.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace kapturix {
namespace {

using platform::FakeScreen;
using platform::PointerImage;
using platform::ScopedService;
using platform::Screen;
using platform::ScreenRect;

} // namespace
} // namespace kapturix

namespace kapturix::platform {
// GoogleTest finds this printer by argument-dependent lookup, so it must stand in ScreenRect's own
// namespace; that is why the anonymous namespace is closed before it and opened again after it.
void PrintTo(const ScreenRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace kapturix::platform

namespace kapturix {
namespace {

// Right and bottom are exclusive: the last pixel is (1279, 1023).
constexpr ScreenRect kScreen{0, 0, 1280, 1024};

struct ClampCase {
    const char* name;
    ScreenRect rect;
    ScreenRect expected;
};

// Each axis is handled by itself. First the edges are pulled in to the screen, then an axis whose
// start is not before its end is widened to the full screen.
TEST(ClampToScreenArea, AppliesTheRulesInTheirOrder) {
    // The order shows in 1300 to 1500: the right edge becomes 1280, the left one is then beyond
    // it, and the axis becomes 0 to 1280. For -100 to -10 the left edge becomes 0, past -10, with
    // the same result. The other axis keeps its values.
    const ClampCase cases[] = {
        {"inside", {10, 20, 300, 400}, {10, 20, 300, 400}},
        {"whole screen", {0, 0, 1280, 1024}, {0, 0, 1280, 1024}},
        {"partly off the left edge", {-50, 100, 200, 300}, {0, 100, 200, 300}},
        {"partly off the top edge", {100, -30, 200, 300}, {100, 0, 200, 300}},
        {"beyond every edge", {-4, -4, 1284, 1028}, {0, 0, 1280, 1024}},
        {"partly off the right and bottom", {1200, 1000, 1400, 1100}, {1200, 1000, 1280, 1024}},
        {"wholly right of the screen", {1300, 100, 1500, 300}, {0, 100, 1280, 300}},
        {"wholly below the screen", {100, 1100, 300, 1200}, {100, 0, 300, 1024}},
        {"wholly right and below", {1300, 1100, 1500, 1200}, {0, 0, 1280, 1024}},
        {"left at the right edge", {1280, 10, 1300, 20}, {0, 10, 1280, 20}},
        {"top at the bottom edge", {10, 1024, 20, 1100}, {10, 0, 20, 1024}},
        {"left equal to right", {500, 10, 500, 40}, {0, 10, 1280, 40}},
        {"left beyond right", {600, 10, 500, 40}, {0, 10, 1280, 40}},
        {"top equal to bottom", {10, 300, 40, 300}, {10, 0, 40, 1024}},
        {"top beyond bottom", {10, 400, 40, 300}, {10, 0, 40, 1024}},
        {"negative corners, positive far corner", {-10, -20, 30, 40}, {0, 0, 30, 40}},
        {"all corners negative", {-100, -80, -10, -5}, {0, 0, 1280, 1024}},
        {"wholly left of the screen", {-300, 10, -100, 20}, {0, 10, 1280, 20}},
        {"extreme values", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 1280, 1024}},
    };
    for (const ClampCase& c : cases)
        EXPECT_EQ(ClampToScreenArea(c.rect, kScreen), c.expected) << c.name;
}

// A screen whose every pixel tells where it is.
Color patternAt(int x, int y) {
    // Red and green are the low bytes of x and y, so the colours repeat after 256 columns; a grab
    // shifted by less than that still shows up as a difference.
    return rgbColor(uint8_t(x), uint8_t(y), uint8_t(x * 7 + y * 3));
}

class GrabTest : public ::testing::Test {
protected:
    // The screen is built before it is installed, and as members are destroyed in reverse order,
    // the installation ends before the screen goes. Keep fake_ declared ahead of installed_.
    GrabTest() : fake_(300, 200), installed_(fake_) {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                fake_.pixels().setPixel(x, y, patternAt(x, y));
    }

    // Picture pixel (0, 0) must show the screen at the area's top-left corner. An ASSERT here
    // leaves this helper only, so the calling test goes on after a failure.
    void expectScreenPixels(const Picture& picture, const ScreenRect& area) {
        ASSERT_EQ(picture.width(), area.width());
        ASSERT_EQ(picture.height(), area.height());
        EXPECT_EQ(picture.format(), PixelFormat::Display);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                ASSERT_EQ(picture.pixel(x, y), patternAt(area.left + x, area.top + y))
                    << "at " << x << ", " << y;
    }

    const ScreenRect screenArea_{0, 0, 300, 200};
    platform::NullServices nullServices_; // a clipboard that holds nothing
    FakeScreen fake_;
    ScopedService<Screen> installed_;
};

TEST_F(GrabTest, ScreenAreaIsTheWholeScreenFromTheOrigin) {
    EXPECT_EQ(ReadScreenArea(), screenArea_);
}

// Left -20 becomes 0 and bottom 250 becomes 200, giving 120 x 170 pixels. The picture passed in is
// replaced, so its 5 x 5 size and 8-bit format must not survive.
TEST_F(GrabTest, GrabScreenAreaCopiesTheClampedRectangle) {
    Picture source(5, 5, PixelFormat::Bits8);
    const ScreenRect captured = GrabScreenArea({-20, 30, 120, 250}, screenArea_, source);
    EXPECT_EQ(captured, (ScreenRect{0, 30, 120, 200}));
    // The screen is asked once, and already with the clamped rectangle, so it never sees
    // coordinates outside itself.
    ASSERT_EQ(fake_.copiedAreas().size(), 1u);
    EXPECT_EQ(fake_.copiedAreas()[0], captured);
    expectScreenPixels(source, captured);
}

// A screen whose grabs have the unused byte of 32-bit pixels set, as a server's drawing may
// leave it.
class ServerLikeScreen : public FakeScreen {
public:
    using FakeScreen::FakeScreen;
    void copyArea(const ScreenRect& area, Picture& into) override {
        FakeScreen::copyArea(area, into);
        // The fourth byte of each pixel is set after the real copy. The index 4 * x + 3 holds for
        // 32-bit pixels only, which the test below asserts for the grab.
        for (int y = 0; y < into.height(); ++y)
            for (int x = 0; x < into.width(); ++x)
                into.row(y)[4 * x + 3] = 0xFF;
    }
};

// The grab must clear the unused byte after the screen has filled the picture, and do so without
// changing the colour channels.
TEST(ScreenGrab, TheBitsOutsideTheChannelsAreClearInTheGrab) {
    platform::NullServices nullServices;
    ServerLikeScreen screen(30, 20);
    screen.pixels().setPixel(7, 5, rgbColor(1, 2, 3));
    ScopedService<Screen> installed(screen);
    Picture source;
    GrabDesktop({0, 0, 30, 20}, source);
    ASSERT_EQ(source.bitsPerPixel(), 32);
    EXPECT_TRUE(source.unusedBitsClear());
    EXPECT_EQ(source.pixel(7, 5), rgbColor(1, 2, 3));
}

TEST_F(GrabTest, DesktopWindowAndClientAreaGrabTheirRectangles) {
    // Window and client area both reach past the screen's right edge at 300, so the grabs are cut
    // there to 260 x 100 and 259 x 75 pixels.
    fake_.setWindow(7, {{40, 20, 400, 120}, {41, 40, 399, 115}});
    Picture source;
    EXPECT_EQ(GrabDesktop(screenArea_, source), screenArea_);
    expectScreenPixels(source, screenArea_);
    const ScreenRect outer = GrabWindow(7, screenArea_, source);
    EXPECT_EQ(outer, (ScreenRect{40, 20, 300, 120}));
    expectScreenPixels(source, outer);
    const ScreenRect client = GrabClientArea(7, screenArea_, source);
    EXPECT_EQ(client, (ScreenRect{41, 40, 300, 115}));
    expectScreenPixels(source, client);
}

// The new picture is made before the copy starts. When the copy throws, the caller's white 3 x 3
// picture is already gone and a blank one of the requested 10 x 20 is in its place.
TEST_F(GrabTest, AFailedCopyPropagatesAndLeavesTheNewBlankPicture) {
    fake_.failCopies(true);
    Picture source(3, 3, PixelFormat::Bits24);
    source.fill(kWhite);
    EXPECT_THROW(GrabScreenArea({10, 10, 20, 30}, screenArea_, source), std::runtime_error);
    EXPECT_EQ(source, Picture(10, 20, PixelFormat::Display));
}

// A 3 × 2 pointer: opaque red, transparent, opaque white / transparent, half-covering green,
// opaque black. Colours are premultiplied.
PointerImage smallPointer() {
    // Pixels are 0xAARRGGBB, row by row. 0x80008000 has alpha 128 and green 128, which is full
    // green already multiplied by its alpha.
    PointerImage p;
    p.width = 3;
    p.height = 2;
    p.pixels = {0xFFFF0000, 0x00000000, 0xFFFFFFFF, //
                0x00000000, 0x80008000, 0xFF000000};
    return p;
}

constexpr Color kRed = rgbColor(255, 0, 0);
// No channel is zero, so the blend shows in each of them: 10 * 127 / 255 gives 5, 128 + 20 * 127 /
// 255 gives 138, and 200 * 127 / 255 gives 100.
constexpr Color kBackground = rgbColor(10, 20, 200);
// The half-covering green over the background: 128 + c × 127 / 255, rounded.
constexpr Color kHalfGreen = rgbColor(5, 138, 100);

struct PointerCase {
    const char* name;
    int left;
    int top;
    // Pixels of the 6 × 4 picture that the pointer covers: x, y, colour.
    std::vector<std::tuple<int, int, Color>> drawn;
};

// The position is that of the pointer image's top-left corner and may be negative. At (-2, -1)
// only the image's last pixel, the black one at (2, 1), falls on the picture, at (0, 0).
TEST(DrawPointer, DrawsThePartInsideThePictureAndKeepsTransparentPixels) {
    // In the last case INT_MAX plus a row of the pointer would overflow an int, so clipping must
    // not rely on such a sum.
    const PointerCase cases[] = {
        {"inside", 1, 1, {{1, 1, kRed}, {3, 1, kWhite}, {2, 2, kHalfGreen}, {3, 2, kBlack}}},
        {"just left of the picture", -1, 0, {{1, 0, kWhite}, {0, 1, kHalfGreen}, {1, 1, kBlack}}},
        {"just above the picture", 2, -1, {{3, 0, kHalfGreen}, {4, 0, kBlack}}},
        {"above and left", -2, -1, {{0, 0, kBlack}}},
        {"over the bottom-right corner", 5, 3, {{5, 3, kRed}}},
        {"beyond the right edge", 6, 1, {}},
        {"beyond the bottom edge", 1, 4, {}},
        {"far outside", INT_MIN, INT_MAX, {}},
    };
    for (const PointerCase& c : cases) {
        Picture picture(6, 4, PixelFormat::Display);
        picture.fill(kBackground);
        // Comparing whole pictures also proves that transparent pixels and the area around the
        // pointer keep the background.
        Picture expected = picture;
        for (const auto& [x, y, color] : c.drawn)
            expected.setPixel(x, y, color);
        DrawPointer(picture, smallPointer(), c.left, c.top);
        EXPECT_EQ(picture, expected) << c.name;
    }
}

// The display format is a global setting. It is switched only while the picture is made and put
// back at once; the picture keeps its own 16-bit layout.
TEST(DrawPointer, KeepsTheStoredPixelsOfA16BitDisplayWhereTransparent) {
    const DisplayFormat previous = displayFormat();
    setDisplayFormat({16, layoutOf16Bit()});
    Picture picture(3, 2, PixelFormat::Display);
    setDisplayFormat(previous);
    // The six raw values all differ and stay within 16 bits; the largest is 0x1234 + 5 * 0x2345 =
    // 0xC28D.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            picture.setRawPixel(x, y, uint32_t(0x1234 + 0x2345 * (x + 3 * y)));
    const Picture before = picture;
    DrawPointer(picture, smallPointer(), 0, 0);
    EXPECT_EQ(picture.layout(), layoutOf16Bit());
    // Raw values are compared because a pixel read as a colour and written back could look the
    // same while its stored bits had changed.
    EXPECT_EQ(picture.rawPixel(1, 0), before.rawPixel(1, 0));
    EXPECT_EQ(picture.rawPixel(0, 1), before.rawPixel(0, 1));
    EXPECT_EQ(picture.pixel(0, 0), kRed);
    EXPECT_EQ(picture.pixel(2, 0), kWhite);
    EXPECT_EQ(picture.pixel(2, 1), kBlack);
    // For the half-covered pixel only a change is required, as its exact value depends on rounding
    // to 16 bits.
    EXPECT_NE(picture.rawPixel(1, 1), before.rawPixel(1, 1));
}

} // namespace
} // namespace kapturix

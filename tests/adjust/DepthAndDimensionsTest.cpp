// The colour-depth menu's rules, the dimension prompts' answers, the status line and the
// preview's position.
#include "adjust/DepthAndDimensions.h"

#include <gtest/gtest.h>

#include <string>

namespace kapturix {
namespace {

// Checks the pure rules behind the colour-depth menu, the dimension prompts, the status line and
// the preview's placement, with no window involved. Most tests walk a table of inputs and expected
// results and put the current input into the failure message with `SCOPED_TRACE`. The tests share
// no state, so they can run in any order.
TEST(ColorDepthMenu, ItemsInTheirOrderWithTheirCodes) {
    const char* const names[7] = {"Coldepth1", "Coldepth2", "Coldepth3", "Coldepth4",
                                  "Coldepth5", "Coldepth6", "ColDepth7"};
    const char* const captions[7] = {"01 Bit ( Schwarz && Weiss )", "04 Bit ( 16 Farben )",
                                     "08 Bit ( 256 Farben )",       "15 Bit ( 32K Farben )",
                                     "16 Bit ( 64K Farben )",       "24 Bit ( 16M Farben )",
                                     "32 Bit ( 64M Farben )"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(kColorDepthItems[i].name, names[i]);
        EXPECT_STREQ(kColorDepthItems[i].caption, captions[i]);
        EXPECT_EQ(int(kColorDepthItems[i].depth), i + 1);
    }
}

TEST(ColorDepthMenu, ItemsDeeperThanTheDisplayAreDisabled) {
    // `first` is the zero-based index of the first item to disable: an 8-bit display keeps items 0
    // to 2 and gives 3, the 15-bit item. At 32 bits nothing is deeper. Depths without a menu item,
    // such as 0, 2 and 30, disable nothing.
    const struct {
        int displayDepth;
        std::optional<int> first;
    } cases[] = {{1, 1},  {4, 2},   {8, 3},  {15, 4},           {16, 5},
                 {24, 6}, {32, {}}, {0, {}}, {2, std::nullopt}, {30, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displayDepth);
        EXPECT_EQ(firstDisabledDepthItem(c.displayDepth), c.first);
    }
}

TEST(PictureDimensions, DefaultsAreCapped) {
    EXPECT_EQ(dimensionDefault(1600, kMaxWidth), "1280");
    EXPECT_EQ(dimensionDefault(800, kMaxWidth), "800");
    EXPECT_EQ(dimensionDefault(1280, kMaxWidth), "1280");
    EXPECT_EQ(dimensionDefault(1200, kMaxHeight), "1024");
    // The default is capped only from above: 0 stays "0", although `parseDimension` would refuse
    // it as an answer.
    EXPECT_EQ(dimensionDefault(0, kMaxHeight), "0");
}

TEST(PictureDimensions, OnlyWholeNumbersInRangeAreAnswers) {
    // The whole text must be a number from 16 to `maximum`. A leading plus or zero is accepted,
    // but blanks, a fraction or trailing letters are not, and a number too long for an int gives
    // no value instead of wrapping round.
    const struct {
        const char* answer;
        int maximum;
        std::optional<int> value;
    } cases[] = {
        {"640", kMaxWidth, 640}, {"16", kMaxWidth, 16},    {"1280", kMaxWidth, 1280},
        {"+20", kMaxWidth, 20},  {"0640", kMaxWidth, 640}, {"15", kMaxWidth, {}},
        {"1281", kMaxWidth, {}}, {"1025", kMaxHeight, {}}, {"1024", kMaxHeight, 1024},
        {"-20", kMaxWidth, {}},  {"", kMaxWidth, {}},      {"abc", kMaxWidth, {}},
        {"64x", kMaxWidth, {}},  {"6 4", kMaxWidth, {}},   {" 64", kMaxWidth, {}},
        {"64.0", kMaxWidth, {}}, {"+", kMaxWidth, {}},     {"99999999999999", kMaxWidth, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.answer + "\"");
        EXPECT_EQ(parseDimension(c.answer, c.maximum), c.value);
    }
}

TEST(StatusLine, BitsByTheShownPicturesFormat) {
    const struct {
        PixelFormat format;
        int bits;
    } cases[] = {{PixelFormat::Bits1, 1},   {PixelFormat::Bits4, 4},    {PixelFormat::Bits8, 8},
                 {PixelFormat::Bits15, 15}, {PixelFormat::Bits16, 16},  {PixelFormat::Bits24, 24},
                 {PixelFormat::Bits32, 32}, {PixelFormat::Display, 16}, {PixelFormat::Custom, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        // The second argument stands in for the formats without a fixed depth: `Display` and
        // `Custom` return the 16 passed here, while the others ignore it.
        EXPECT_EQ(statusBits(c.format, 16), c.bits);
    }
}

TEST(StatusLine, TextsAndSizes) {
    // The size is width × height × bits / 8 / 1024, rounded with halves going to the even number.
    // Rows are not padded: 100 × 100 at 1 bit is 1250 bytes, or 1.22 KB, whereas rows filled up to
    // 4 bytes would give 1600 bytes and round to 2.
    const struct {
        int width, height, bits;
        const char* text;
    } cases[] = {
        {1024, 768, 24, "Bildgrösse 1024 X 768  =  2304 KB mit 16M Farben"},
        {16, 16, 24, "Bildgrösse 16 X 16  =  1 KB mit 16M Farben"},  // 0.75
        {100, 100, 1, "Bildgrösse 100 X 100  =  1 KB mit 2 Farben"}, // 1.22
        {644, 484, 24, "Bildgrösse 644 X 484  =  913 KB mit 16M Farben"},
        {32, 32, 8, "Bildgrösse 32 X 32  =  1 KB mit 256 Farben"},   // exactly 1
        {32, 16, 8, "Bildgrösse 32 X 16  =  0 KB mit 256 Farben"},   // 0.5 to even
        {96, 16, 8, "Bildgrösse 96 X 16  =  2 KB mit 256 Farben"},   // 1.5 to even
        {160, 16, 8, "Bildgrösse 160 X 16  =  2 KB mit 256 Farben"}, // 2.5 to even
        {64, 64, 4, "Bildgrösse 64 X 64  =  2 KB mit 16 Farben"},
        {64, 64, 15, "Bildgrösse 64 X 64  =  8 KB mit 32K Farben"}, // 7.5 to even
        {64, 64, 16, "Bildgrösse 64 X 64  =  8 KB mit 64K Farben"},
        {64, 64, 32, "Bildgrösse 64 X 64  =  16 KB mit 64M Farben"},
        {64, 64, 12, "Bildgrösse 64 X 64  =  6 KB mit 64M Farben"}, // no such colour text
        {0, 0, 24, "Bildgrösse 0 X 0  =  0 KB mit 16M Farben"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(statusLineText(c.width, c.height, c.bits), c.text);
    }
    // The pixel count alone is 10,000,000,000, beyond 32 bits, so the product has to be formed in
    // a wider type.
    EXPECT_EQ(sizeInKB(100000, 100000, 32), 39062500) << "no overflow for large pictures";
}

TEST(PreviewPosition, CentredWhileSmallerElseAtZero) {
    // The offset is half the spare room, rounded down: (331 − 100) / 2 = 115. A picture larger
    // than the box gets 0, never a negative offset.
    const struct {
        int box, image, offset;
    } cases[] = {{331, 100, 115}, {331, 101, 115}, {331, 331, 0}, {331, 332, 0},
                 {331, 1280, 0},  {331, 0, 165},   {10, 9, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.box) + " / " + std::to_string(c.image));
        EXPECT_EQ(previewOffset(c.box, c.image), c.offset);
    }
}

} // namespace
} // namespace kapturix

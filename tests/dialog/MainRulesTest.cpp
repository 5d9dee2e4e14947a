// The capture dialog's display-free rules: general number format, memory line, placement,
// the footer field.
#include "dialog/MainRules.h"

#include <gtest/gtest.h>

#include <string>

namespace kapturix {
namespace {

using platform::ScreenPoint;
using platform::ScreenRect;

// Checks the rules that need no window: how numbers and the memory line are worded, where the
// dialog opens and how the footer text is cut. Most tests walk a table of inputs and expected
// results, with a trace naming the failing row. The placement tests start from the geometry in
// oneMonitor() and change their own copy. Their expected positions rest on the rounding that
// centredOffset is tested for, so a change there shows up in both places. PrintTo at the end makes
// positions readable in failure messages.
TEST(GeneralFloatText, ShortestFormUpToFifteenDigits) {
    const struct {
        // The values lie on both sides of a switch: 15 integer digits stay plain while 16 turn to
        // an exponent and round (…3456 becomes …346E15), and 0.0001 stays plain while 0.00001
        // becomes 1E-5.
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {16384, "16384"},
        {7812.5, "7812.5"},
        {8253448192.0 / 1024000, "8060.008"},
        {8253448193.0 / 1024000, "8060.00800097656"}, // 8060.0080009765625 to 15 digits
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1e20, "1E20"},
        {-2.5, "-2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(generalFloatText(c.value, "."), c.text);
    }
    EXPECT_EQ(generalFloatText(7812.5, ","), "7812,5") << "the user's decimal separator";
    // Seven integer digits would show grouping marks if there were any.
    EXPECT_EQ(generalFloatText(1234567.25, ","), "1234567,25") << "no thousands separator";
}

TEST(MemoryLine, BytesCountedInMegabytesOf1024000) {
    // Total memory comes first, free memory second: 8000000000 / 1024000 = 7812.5 and 4000000000 /
    // 1024000 = 3906.25.
    EXPECT_EQ(memoryLineText(8000000000ULL, 4000000000ULL, "."),
              "Speicher = 7812.5 MB  /  Freier Speicher = 3906.25 MB");
    EXPECT_EQ(memoryLineText(1048576000ULL, 0, ","),
              "Speicher = 1024 MB  /  Freier Speicher = 0 MB");
    // One byte over 3 MB adds 1 / 1024000 = 0.0000009765625. The sum has 14 digits, so the limit
    // of fifteen cuts nothing.
    EXPECT_EQ(memoryLineText(1024000ULL * 3 + 1, 512000, "."),
              "Speicher = 3.0000009765625 MB  /  Freier Speicher = 0.5 MB");
}

// The offset is (area - size) / 2. Integer division would turn 343.5 into 343 and -99.5 into -99,
// where 344 and -100 are expected.
TEST(Placement, CentredOffsetRoundsHalvesToEven) {
    const struct {
        // A size larger than the area gives a negative offset, so the window sticks out on both
        // sides.
        int area, size, offset;
    } cases[] = {{1280, 591, 344},                   // 344.5
                 {1280, 593, 344},                   // 343.5
                 {1024, 444, 290}, {1024, 445, 290}, // 289.5
                 {1024, 447, 288},                   // 288.5
                 {400, 600, -100}, {401, 600, -100}, // -99.5
                 {403, 600, -98}};                   // -98.5
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.area) + " - " + std::to_string(c.size));
        EXPECT_EQ(centredOffset(c.area, c.size), c.offset);
    }
}

// Rectangles are left, top, right, bottom, with right and bottom just outside. Centring gives
// (1280 - 587) / 2 = 346.5 and (1024 - 441) / 2 = 291.5, one half rounding down and the other up.
PlacementInput oneMonitor() {
    PlacementInput input;
    input.outerWidth = 587;
    input.outerHeight = 441;
    input.titleHeight = 21;
    input.monitors = {{0, 0, 1280, 1024}};
    input.pointer = {640, 512};
    input.screenArea = {0, 0, 1280, 1024};
    return input;
}

// A stored position is kept as long as part of the title bar lies on a monitor; otherwise the
// dialog is centred. At x -586 the 587 wide bar still covers column 0, at -587 nothing. At y -20
// its 21 rows still reach row 0, at -21 they don't.
TEST(Placement, StoredPositionOrCentred) {
    const struct {
        const char* name;
        // Both coordinates zero stand for no stored position; a single zero is an ordinary
        // coordinate.
        ScreenPoint stored;
        ScreenPoint expected;
    } cases[] = {
        {"first start", {0, 0}, {346, 292}}, // 346.5 and 291.5 to even
        {"moved", {100, 200}, {100, 200}},
        {"only x zero", {0, 200}, {0, 200}},
        {"only y zero", {100, 0}, {100, 0}},
        {"partly off to the left", {-500, 10}, {-500, 10}},
        {"title bar's last column on screen", {-586, 10}, {-586, 10}},
        {"wholly left of the screen", {-587, 10}, {346, 292}},
        {"wholly right of the screen", {1280, 10}, {346, 292}},
        {"title bar's last row on screen", {100, -20}, {100, -20}},
        {"title bar above the screen", {100, -21}, {346, 292}},
        {"only the body below the title bar on screen", {100, -300}, {346, 292}},
        {"below the screen", {100, 1024}, {346, 292}},
        {"title bar on the bottom row", {100, 1023}, {100, 1023}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialogPosition(c.stored, oneMonitor()), c.expected);
    }
}

TEST(Placement, WithoutKnownMonitorsTheScreenAreaCounts) {
    PlacementInput input = oneMonitor();
    // With an empty list screenArea takes the monitors' place, for the visibility check as well as
    // for centring.
    input.monitors.clear();
    EXPECT_EQ(dialogPosition({0, 0}, input), (ScreenPoint{346, 292}));
    EXPECT_EQ(dialogPosition({2000, 10}, input), (ScreenPoint{346, 292}));
    input.titleHeight = 0; // an unknown title bar counts as one row
    EXPECT_EQ(dialogPosition({100, -1}, input), (ScreenPoint{346, 292}));
    EXPECT_EQ(dialogPosition({100, 0}, input), (ScreenPoint{100, 0}));
}

TEST(Placement, SeveralMonitorsCentreOnTheOneWithThePointer) {
    PlacementInput input = oneMonitor();
    input.monitors = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
    // Centring in the joint area would give x 986 (986.5 to even), so 346 and 1280 + 346 = 1626
    // prove that a single monitor is used.
    input.screenArea = {0, 0, 2560, 1024};
    const struct {
        const char* name;
        ScreenPoint pointer;
        ScreenPoint stored;
        ScreenPoint expected;
    } cases[] = {
        {"pointer on the left", {10, 10}, {0, 0}, {346, 292}},
        {"pointer on the right", {2000, 500}, {0, 0}, {1626, 292}},
        {"pointer on the seam's right side", {1280, 0}, {0, 0}, {1626, 292}},
        {"pointer nowhere: the first monitor", {-5, -5}, {0, 0}, {346, 292}},
        {"stored on the right monitor", {10, 10}, {1500, 100}, {1500, 100}},
        {"stored across the seam", {10, 10}, {1000, 100}, {1000, 100}},
        {"stored where a removed monitor was", {2000, 500}, {2700, 100}, {1626, 292}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the pointer changes between cases. It matters just when the dialog is centred, as a
        // visible stored position wins over it.
        input.pointer = c.pointer;
        EXPECT_EQ(dialogPosition(c.stored, input), c.expected);
    }
}

TEST(Placement, AGapBetweenMonitorsIsOffScreen) {
    PlacementInput input = oneMonitor();
    input.monitors = {{0, 0, 1280, 1024}, {1280, 0, 2560, 600}};
    // The pointer picks the left monitor for the fallback; on the right one the result would be
    // (1626, 80).
    input.pointer = {10, 10};
    // Right monitor is 600 high: a title bar at y 700 on its side lies in no monitor.
    EXPECT_EQ(dialogPosition({1700, 700}, input), (ScreenPoint{346, 292}));
    // Row 599 is the right monitor's last one, and one visible title row is enough.
    EXPECT_EQ(dialogPosition({1700, 599}, input), (ScreenPoint{1700, 599}));
}

// The second argument is the prefilled text. A text equal to it comes back whole, any other is cut
// to 255 characters.
TEST(FooterField, TypedTextsAreCutToTheFieldPrefilledOnesNot) {
    const std::string long300(300, 'x');
    EXPECT_EQ(footerFieldText(std::string(200, 'a'), "old"), std::string(200, 'a'));
    EXPECT_EQ(footerFieldText(long300, "old"), std::string(255, 'x'));
    EXPECT_EQ(footerFieldText(long300, long300), long300) << "the prefilled text as it was";
    // An emptied field stays empty and doesn't fall back to the prefilled text.
    EXPECT_EQ(footerFieldText("", "old"), "");
    std::string umlauts;
    for (int i = 0; i < 300; ++i)
        umlauts += "\xC3\xBC"; // ü
    const std::string cut = footerFieldText(umlauts, "");
    // A cut at 255 bytes would split a two-byte character, as 255 is odd.
    EXPECT_EQ(cut.size(), 510u) << "255 characters of two bytes each";
}

} // namespace
} // namespace kapturix

namespace kapturix::platform {
// GoogleTest finds this function through the namespace of its argument, so it has to stay in
// kapturix::platform.
void PrintTo(const ScreenPoint& p, std::ostream* out) {
    *out << "(" << p.x << ", " << p.y << ")";
}
} // namespace kapturix::platform

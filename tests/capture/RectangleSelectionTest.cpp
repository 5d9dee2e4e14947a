// The display-free rules of the rectangle selection: corners, label, outline, cut, prompts, delay.
#include "capture/RectangleSelection.h"

#include "picture/Picture.h"
#include "platform/System.h"
#include "platform/fake/ScriptedUi.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kapturix {
namespace {

using platform::ScopedService;
using platform::ScreenRect;
using platform::ScriptedUi;
using platform::UiEvent;

// The first corner pair is where the drag began, the second where the pointer is. Each axis is
// sorted by itself, so the four drags between the same two points all give left 100, top 200,
// right 220, bottom 280.
TEST(RectangleSelection, CornersInEveryDirectionGiveTheSameRectangle) {
    struct Case {
        const char* name;
        SelectionCorners corners;
    };
    const ScreenRect expected{100, 200, 220, 280};
    const Case cases[] = {
        {"down and right", {100, 200, 220, 280}},
        {"up and left", {220, 280, 100, 200}},
        {"down and left", {220, 200, 100, 280}},
        {"up and right", {100, 280, 220, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NormalisedRectangle(c.corners), expected);
    }
}

// The pointer is the second corner and the size is subtracted from it: 300 - 32 = 268 and 200 - 32
// = 168.
TEST(RectangleSelection, FixedSizeHangsUpAndLeftOfThePointer) {
    EXPECT_EQ(FixedSizeCorners(300, 200, {32, 32}), (SelectionCorners{268, 168, 300, 200}));
    // The corner is not held inside the screen: 10 - 16 = -6 and 5 - 16 = -11 stay negative, and
    // the cut later deals with the part beyond the edge.
    EXPECT_EQ(FixedSizeCorners(10, 5, {16, 16}), (SelectionCorners{-6, -11, 10, 5}));
    EXPECT_EQ(NormalisedRectangle(FixedSizeCorners(500, 400, {1014, 758})),
              (ScreenRect{-514, -358, 500, 400}));
    // Stored sizes of any 32-bit value: no wrap-round.
    EXPECT_EQ(FixedSizeCorners(-10, 10, {INT32_MAX, INT32_MIN}),
              (SelectionCorners{INT32_MIN, INT32_MAX, -10, 10}));
    // A negative size puts the first corner right of and below the pointer: 10 + 50 = 60 and 10 +
    // 40 = 50. Two lines above, -10 - INT32_MAX lies below the 32-bit range and stops at
    // INT32_MIN, and 10 - INT32_MIN stops at INT32_MAX.
    EXPECT_EQ(FixedSizeCorners(10, 10, {-50, -40}), (SelectionCorners{60, 50, 10, 10}));
}

TEST(RectangleSelection, CutTooLargeForAPictureIsAnError) {
    const Picture snapshot(8, 8, PixelFormat::Bits24);
    // This width is 2^32 - 1, which no int32_t holds, so the size must be worked out in a wider
    // type before it is judged.
    EXPECT_THROW(CutFromSnapshot(snapshot, {INT32_MIN, 0, INT32_MAX, 16}), PictureError);
    // Each side fits an int here, but the product is 10,000,000,000 pixels, so checking the sides
    // one at a time is not enough.
    EXPECT_THROW(CutFromSnapshot(snapshot, {0, 0, 100000, 100000}), PictureError);
}

// Both sides must reach 16, and the limit itself counts. This is a lower limit only: the widest
// rectangle passes here although its size is an error for CutFromSnapshot.
TEST(RectangleSelection, OnlyRectanglesOfSixteenBySixteenOrMoreAreCut) {
    struct Case {
        const char* name;
        ScreenRect rect;
        bool cut;
    };
    // The last two cases guard the subtraction. INT32_MAX - 10 to INT32_MAX is 10 wide and fails,
    // while INT32_MIN to INT32_MAX is 2^32 - 1 wide and would look like -1 if it wrapped in 32
    // bits.
    const Case cases[] = {
        {"16 x 16", {10, 10, 26, 26}, true},
        {"15 wide", {10, 10, 25, 26}, false},
        {"15 high", {10, 10, 26, 25}, false},
        {"never selected", {0, 0, 0, 0}, false},
        {"large", {0, 0, 1280, 1024}, true},
        {"past the top left", {-20, -20, 12, 12}, true},
        {"extreme coordinates", {INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX}, false},
        {"widest", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsLargeEnoughToCut(c.rect), c.cut);
    }
}

// Only the vertical direction decides the place: with the pointer level with the anchor or below
// it the label's offset is (2, -20), with the pointer above the anchor it is (2, 2). Either way
// the label stays out of the rectangle being dragged.
TEST(RectangleSelection, SizeLabelSitsAboveTheAnchorOrBelowItWhenDraggingUpward) {
    struct Case {
        const char* name;
        SelectionCorners corners;
        SizeLabel label;
    };
    // The text gives the size without sign, whichever way the drag went. A press without moving
    // counts as downward, and at the screen's top the offset stays -20 although the label then
    // starts above the edge.
    const Case cases[] = {
        {"down and right", {100, 200, 220, 280}, {100, 200, 2, -20, "120 x 80"}},
        {"up and left", {220, 280, 100, 200}, {220, 280, 2, 2, "120 x 80"}},
        {"down and left", {220, 200, 100, 280}, {220, 200, 2, -20, "120 x 80"}},
        {"up and right", {100, 280, 220, 200}, {100, 280, 2, 2, "120 x 80"}},
        {"a press without moving", {50, 60, 50, 60}, {50, 60, 2, -20, "0 x 0"}},
        {"at the screen's top", {0, 0, 16, 16}, {0, 0, 2, -20, "16 x 16"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SizeLabelFor(c.corners), c.label) << SizeLabelFor(c.corners).text;
    }
}

// The border pixels of a rectangle walked once round, clockwise from the top-left corner.
std::vector<std::pair<int, int>> borderWalk(const ScreenRect& r) {
    // The four runs share no pixel, since each corner belongs to exactly one of them. A 3 x 3
    // rectangle gives 3 + 2 + 2 + 1 = 8 pixels, its whole border without the centre.
    std::vector<std::pair<int, int>> walk;
    // The top row takes both top corners, so the right column starts one pixel lower.
    for (int x = r.left; x < r.right; ++x)
        walk.push_back({x, r.top});
    for (int y = r.top + 1; y < r.bottom; ++y)
        walk.push_back({r.right - 1, y});
    // A rectangle one pixel high has its top row as its bottom row; without this condition those
    // pixels would be walked twice.
    if (r.bottom - 1 > r.top)
        for (int x = r.right - 2; x >= r.left; --x)
            walk.push_back({x, r.bottom - 1});
    // The same holds for one pixel of width, where the left column is the right one. The loop
    // stops below r.top because the walk began at that corner.
    if (r.right - 1 > r.left)
        for (int y = r.bottom - 2; y > r.top; --y)
            walk.push_back({r.left, y});
    return walk;
}

TEST(RectangleSelection, OutlineCoversEachBorderPixelOnceWithEverySecondOneADot) {
    // The sizes run from a single pixel through one-pixel lines and 2 x 2, where strips overlap
    // most easily. The last rectangle starts at 3 + 4 = 7, the only odd sum here, so dots counted
    // from the screen's origin instead of the rectangle's corner would fail on it.
    const ScreenRect cases[] = {{5, 5, 6, 6}, {5, 5, 6, 10},  {5, 5, 10, 6},      {5, 5, 7, 7},
                                {5, 5, 8, 8}, {0, 0, 16, 16}, {-22, -22, 10, 10}, {3, 4, 123, 84}};
    for (const ScreenRect& r : cases) {
        SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                     std::to_string(r.width()) + " x " + std::to_string(r.height()));
        // A multiset keeps repeats, so a corner covered by two strips differs from the border
        // walk; a plain set would hide it.
        std::multiset<std::pair<int, int>> covered;
        for (const ScreenRect& strip : OutlineStrips(r)) {
            // Strips are one pixel thick, so the loops below can count each strip's pixels without
            // touching the inside of the rectangle.
            EXPECT_TRUE(strip.width() == 1 || strip.height() == 1);
            for (int y = strip.top; y < strip.bottom; ++y)
                for (int x = strip.left; x < strip.right; ++x)
                    covered.insert({x, y});
        }
        const std::vector<std::pair<int, int>> walk = borderWalk(r);
        const std::multiset<std::pair<int, int>> border(walk.begin(), walk.end());
        EXPECT_EQ(covered, border);
        // An empty walk would let the loop over its pixels pass without comparing anything.
        ASSERT_FALSE(walk.empty());
        EXPECT_TRUE(IsOutlineDot(r, r.left, r.top)) << "the top-left corner is a dot";
        // Along the walk dots and gaps take turns (the last step back to the corner closes an
        // even loop, so it alternates as well).
        for (size_t i = 1; i < walk.size(); ++i)
            EXPECT_NE(IsOutlineDot(r, walk[i].first, walk[i].second),
                      IsOutlineDot(r, walk[i - 1].first, walk[i - 1].second))
                << "at " << walk[i].first << ", " << walk[i].second;
    }
    // A rectangle without width or height has no border, so there is nothing to draw, not even a
    // line.
    EXPECT_TRUE(OutlineStrips({5, 5, 5, 9}).empty());
    EXPECT_TRUE(OutlineStrips({5, 5, 9, 5}).empty());
}

// A 24-bit picture whose every pixel tells its place.
Picture numberedPicture(int width, int height, PixelFormat format) {
    // Red alone gives the column and green alone the row before the format reduces them: 7 is odd,
    // so x * 7 does not repeat within 256 columns even though it wraps, as at x = 39, where 273
    // becomes 17. A 16-bit format keeps fewer bits, which is why the tests compare with the
    // snapshot's own pixels and not with this formula.
    Picture picture(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, rgbColor(uint8_t(x * 7), uint8_t(y * 5), uint8_t(x + y)));
    return picture;
}

TEST(RectangleSelection, CutTakesTheSnapshotsPixelsAndWhiteBeyondItsEdges) {
    // The cut must keep the snapshot's encoding, so the same rectangles are run in three formats.
    for (PixelFormat format : {PixelFormat::Display, PixelFormat::Bits24, PixelFormat::Bits16}) {
        SCOPED_TRACE(formatCode(format));
        const Picture snapshot = numberedPicture(40, 30, format);
        struct Case {
            const char* name;
            ScreenRect rect;
        };
        // Rectangles may reach past the snapshot on any side or miss it altogether. The one wholly
        // above covers rows -40 to -21 and must still give a full 20 x 20 picture, all white.
        const Case cases[] = {
            {"inside", {3, 4, 23, 20}},
            {"the whole snapshot", {0, 0, 40, 30}},
            {"past the top and left", {-10, -6, 22, 26}},
            {"past the right and bottom", {30, 20, 50, 40}},
            {"wholly above", {5, -40, 25, -20}},
            {"around the snapshot", {-2, -3, 44, 35}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Picture cut = CutFromSnapshot(snapshot, c.rect);
            // The sizes are asserted, not just expected, because the pixel loops below rely on
            // them.
            ASSERT_EQ(cut.width(), c.rect.width());
            ASSERT_EQ(cut.height(), c.rect.height());
            EXPECT_TRUE(cut.sameEncoding(snapshot));
            for (int y = 0; y < cut.height(); ++y)
                for (int x = 0; x < cut.width(); ++x) {
                    // Cut pixel (0, 0) lies at the rectangle's top-left corner. For {-10, -6, 22,
                    // 26} it is snapshot position (-10, -6) and so white, and the snapshot's first
                    // pixel appears at cut pixel (10, 6).
                    const int sx = c.rect.left + x;
                    const int sy = c.rect.top + y;
                    const bool inside =
                        sx >= 0 && sy >= 0 && sx < snapshot.width() && sy < snapshot.height();
                    ASSERT_EQ(cut.pixel(x, y), inside ? snapshot.pixel(sx, sy) : kWhite)
                        << "at " << x << ", " << y;
                }
        }
    }
}

// The union of all outputs is stretched over the whole snapshot. An edge becomes (edge - union's
// start) * snapshot size / union size, with width and height scaled separately, and the parts come
// back in the order of the outputs.
TEST(RectangleSelection, EachOutputShowsItsPlaceInTheSnapshotAtTheSnapshotsScale) {
    struct Case {
        const char* name;
        std::vector<ScreenRect> outputs; // layout units
        int32_t width, height;           // the snapshot's pixels
        std::vector<ScreenRect> parts;
    };
    // In the first case the union is 1920 units wide and the snapshot 3840 pixels, so the factor
    // is 2 for both outputs, whatever their own scales. In the third the union starts at -500,
    // which moves the output at 0 to pixel 500. In the fourth the shared edge 683 becomes 1024.5
    // and rounds to 1025 for both neighbours, leaving neither gap nor overlap. An empty union has
    // no size to divide by and gives no parts.
    const Case cases[] = {
        // 1280 x 800 at scale 2 beside 1920 x 1080 at 1.5, the snapshot at the highest scale.
        {"two scales side by side",
         {{0, 0, 640, 400}, {640, 0, 1920, 720}},
         3840,
         1440,
         {{0, 0, 1280, 800}, {1280, 0, 3840, 1440}}},
        {"one unscaled output", {{0, 0, 1920, 1080}}, 1920, 1080, {{0, 0, 1920, 1080}}},
        {"left of and below the origin, listed right to left",
         {{0, 0, 1000, 600}, {-500, 100, 0, 400}},
         1500,
         600,
         {{500, 0, 1500, 600}, {0, 100, 500, 400}}},
        {"fractional scale rounds each edge",
         {{0, 0, 683, 384}, {683, 0, 1366, 384}},
         2049,
         1152,
         {{0, 0, 1025, 1152}, {1025, 0, 2049, 1152}}},
        {"no outputs", {}, 100, 100, {}},
        {"an empty union", {{10, 10, 10, 10}}, 100, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SnapshotPartsOfOutputs(c.outputs, c.width, c.height), c.parts);
    }
}

// The upper limit is the screen size less 10, so 1024 gives 1014 and 768 gives 758. The lower
// limit 16 is the smallest side IsLargeEnoughToCut accepts.
TEST(RectangleSelection, SizePromptsNameTheScreenMinusTen) {
    EXPECT_EQ(WidthPrompt(1024), "Breite Eingeben ( 16 - 1014 )");
    EXPECT_EQ(HeightPrompt(768), "Höhe Eingeben ( 16 - 758 )");
    EXPECT_EQ(WidthPrompt(1280), "Breite Eingeben ( 16 - 1270 )");
    EXPECT_EQ(LargestCustomSize(1024), 1014);
    EXPECT_EQ(LastDefinedCaption(64, 64), "Zuletzt definiert = 64 x 64");
    EXPECT_EQ(LastDefinedCaption(1014, 16), "Zuletzt definiert = 1014 x 16");
}

// The whole answer must be one decimal number from 16 to the given limit, both ends included.
// Blanks around it, a plus sign and leading zeros are allowed, and 0100 is 100, not octal 64.
TEST(RectangleSelection, OnlyWholeNumbersInTheRangeAreAccepted) {
    struct Case {
        const char* answer;
        std::optional<int32_t> accepted;
    };
    // The long rows of digits fit no integer type, so the parser must report them as refused and
    // not throw or wrap into the range.
    const Case cases[] = {
        {"1014", 1014},
        {"1015", std::nullopt},
        {"16", 16},
        {"15", std::nullopt},
        {"0", std::nullopt},
        {"-20", std::nullopt},
        {"+20", 20},
        {" 100 ", 100},
        {"0100", 100},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"abc", std::nullopt},
        {"12.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x20", std::nullopt},
        {"20 30", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"-99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.answer + "\"");
        EXPECT_EQ(AcceptedCustomSize(c.answer, 1014), c.accepted);
    }
}

// 1015 is one above the limit and "viel" is no number, so two answers are refused and the third is
// returned.
TEST(RectangleSelection, SizePromptAsksAgainUntilTheAnswerFits) {
    ScriptedUi ui;
    ScopedService<platform::Ui> installed(ui);
    ui.answerInput("1015");
    ui.answerInput("viel");
    ui.answerInput("1014");
    EXPECT_EQ(AskCustomSize(WidthPrompt(1024), 64, LargestCustomSize(1024)), 1014);
    ASSERT_EQ(ui.events().size(), 3u);
    // Each repeat is the same question: the default stays 64 and does not turn into the refused
    // answer.
    for (const UiEvent& event : ui.events()) {
        EXPECT_EQ(event.kind, UiEvent::Kind::Input);
        EXPECT_EQ(event.title, "Selbst definierter Rechteck");
        EXPECT_EQ(event.text, "Breite Eingeben ( 16 - 1014 )");
        EXPECT_EQ(event.defaultText, "64");
    }
}

// An empty optional stands for a cancelled prompt. The default then goes through the same range
// check as a typed answer, so a cancel ends the loop only when the default fits.
TEST(RectangleSelection, CancelledPromptTakesItsDefault) {
    ScriptedUi ui;
    ScopedService<platform::Ui> installed(ui);
    ui.answerInput(std::nullopt);
    EXPECT_EQ(AskCustomSize(HeightPrompt(768), 64, LargestCustomSize(768)), 64);
    EXPECT_EQ(ui.events().size(), 1u);

    // A default out of range (kept from a larger screen) is asked for again.
    ui.clearEvents();
    // Cancelling yields 900, above the limit of 758, so a second prompt follows and its answer
    // counts.
    ui.answerInput(std::nullopt);
    ui.answerInput("758");
    EXPECT_EQ(AskCustomSize(HeightPrompt(768), 900, LargestCustomSize(768)), 758);
    EXPECT_EQ(ui.events().size(), 2u);
}

// The entry's steps, waits and warnings in one log.
class EntryLog : public platform::System, public ScriptedUi {
public:
    // One object serves as both System and Ui, so waits, warnings and steps land here in the order
    // they really happened.
    std::vector<std::string> log;

    std::string userName() override { return {}; }
    std::string computerName() override { return {}; }
    std::string systemText() override { return {}; }
    std::optional<platform::MemoryStatus> memoryStatus() override { return std::nullopt; }
    // The wait is recorded, not slept, so the long delays cost the test no time.
    void sleep(int milliseconds) override { log.push_back("wait " + std::to_string(milliseconds)); }
    void beep(platform::Beep which) override {
        log.push_back(which == platform::Beep::Stop ? "stop warning" : "other beep");
        ScriptedUi::beep(which);
    }
};

// The lambdas keep references, so the log and the flag must outlive the returned steps. The flag
// is read when the rebuild runs, which shows whether it was already set by then.
RectangleEntrySteps loggedSteps(std::vector<std::string>& log, const bool& live) {
    RectangleEntrySteps steps;
    steps.hideDialog = [&] { log.push_back("hide"); };
    steps.grabRectangle = [&] { log.push_back("grab"); };
    steps.autoCopyPicture = [&] { log.push_back("copy"); };
    steps.rebuildPicture = [&] { log.push_back(live ? "rebuild" : "rebuild while not live"); };
    steps.showDialog = [&] { log.push_back("show"); };
    return steps;
}

// A delay of n steps waits n * 900 ms in all. Above two, the warning sounds 900 ms before the
// grab: 3 gives 2 * 900 = 1800, the warning, then 900. One and two wait step by step without a
// warning, and values below one count as one.
TEST(RectangleSelection, EntryWaitsNineHundredMillisecondsPerStepAndWarnsAboveTwo) {
    struct Case {
        int32_t delay;
        std::vector<std::string> waits; // between "hide" and "grab"
    };
    const Case cases[] = {
        {1, {"wait 900"}},
        {2, {"wait 900", "wait 900"}},
        {3, {"wait 1800", "stop warning", "wait 900"}},
        {4, {"wait 2700", "stop warning", "wait 900"}},
        {10, {"wait 8100", "stop warning", "wait 900"}},
        // Stored values outside the menu's: no negative wait.
        {0, {"wait 900"}},
        {-5, {"wait 900"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        EntryLog services;
        ScopedService<platform::System> system(services);
        ScopedService<platform::Ui> ui(services);
        bool live = false;
        RunRectangleEntry(c.delay, live, loggedSteps(services.log, live));
        // The dialog must be hidden before the waits and the grab, and it comes back last, after
        // the picture has been copied and rebuilt.
        std::vector<std::string> expected = {"hide"};
        expected.insert(expected.end(), c.waits.begin(), c.waits.end());
        expected.insert(expected.end(), {"grab", "copy", "rebuild", "show"});
        EXPECT_EQ(services.log, expected);
        EXPECT_TRUE(live);
    }
}

// INT32_MAX steps are about 1.9 * 10^12 ms, far more than one sleep call's int can hold, so the
// wait must be split into at least 900 calls. Only the sum is checked, not the size of the parts.
TEST(RectangleSelection, EntryWaitsLongDelaysInPartsTheSystemCanWait) {
    EntryLog services;
    ScopedService<platform::System> system(services);
    ScopedService<platform::Ui> ui(services);
    bool live = false;
    RunRectangleEntry(INT32_MAX, live, loggedSteps(services.log, live));
    int64_t waited = 0;
    for (const std::string& entry : services.log)
        if (entry.rfind("wait ", 0) == 0)
            waited += std::stoll(entry.substr(5));
    // The cast comes before the multiplication, which would overflow in 32 bits.
    EXPECT_EQ(waited, int64_t(INT32_MAX) * 900);
}

// An exception from the grab skips the copy and the rebuild and leaves the flag false, but the
// dialog is shown before the exception reaches the caller. Otherwise the user would be left with a
// hidden window.
TEST(RectangleSelection, EntryShowsTheDialogAgainWhenTheGrabFails) {
    EntryLog services;
    ScopedService<platform::System> system(services);
    ScopedService<platform::Ui> ui(services);
    bool live = false;
    RectangleEntrySteps steps = loggedSteps(services.log, live);
    steps.grabRectangle = [] { throw std::runtime_error("no screen"); };
    EXPECT_THROW(RunRectangleEntry(2, live, steps), std::runtime_error);
    EXPECT_EQ(services.log, (std::vector<std::string>{"hide", "wait 900", "wait 900", "show"}));
    EXPECT_FALSE(live);
}

// The empty starting rectangle fails the size check, so a cut is not offered a selection that was
// never made.
TEST(RectangleSelection, MemoryStartsWithThirtyTwoAndNothingSelected) {
    const RectangleSelectionMemory fresh;
    EXPECT_EQ(fresh.fixedSize, (FixedSize{32, 32}));
    EXPECT_EQ(fresh.lastSelected, (ScreenRect{0, 0, 0, 0}));
    EXPECT_FALSE(IsLargeEnoughToCut(fresh.lastSelected));
}

} // namespace
} // namespace kapturix

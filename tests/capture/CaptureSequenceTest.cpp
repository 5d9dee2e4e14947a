// The capture at the capture dialog's creation and the grab of the dialog's own window.
#include "capture/CaptureSequence.h"

#include "picture/Picture.h"
#include "platform/fake/FakeScreen.h"
#include "platform/fake/NullServices.h"

#include <gtest/gtest.h>
#include <limits>

#include <string>
#include <vector>

namespace kapturix {
namespace {

using platform::FakeScreen;
using platform::PointerImage;
using platform::ScopedService;
using platform::Screen;
using platform::ScreenPoint;
using platform::ScreenRect;

// Screen and arrow differ in colour, so a single pixel tells whether the pointer was drawn there.
constexpr Color kScreenColor = rgbColor(0, 0, 255);
constexpr Color kArrowColor = rgbColor(255, 255, 0);
constexpr platform::WindowId kWindow = 42;
// The outer rectangle measures 200 × 100 and the client area 198 × 75, with all four edges
// different, so the logged sizes and copied areas show which of the two was grabbed.
constexpr ScreenRect kOuter{100, 50, 300, 150};
constexpr ScreenRect kClient{101, 70, 299, 145};
constexpr ScreenRect kSelected{20, 30, 80, 70};

// Readable choices: Choices().function(5).fromTray().
struct Choices : CaptureChoices {
    // Each setter changes the object and returns it. In a chain that begins with Choices() the
    // reference points to a temporary, so the chain has to be copied or used within the same
    // expression, as the table rows and the calls of capture() do.
    Choices& function(int f) {
        hotkeyFunction = f;
        return *this;
    }
    Choices& withCursor() {
        cursor = true;
        return *this;
    }
    Choices& windowKey() {
        captureWindow = true;
        return *this;
    }
    Choices& onlyClientArea() {
        clientArea = true;
        return *this;
    }
    Choices& fromTray() {
        openedFromTray = true;
        return *this;
    }
    Choices& inBlackAndWhite() {
        blackAndWhite = true;
        return *this;
    }
    Choices& savingAs(const std::string& name) {
        autoSaveName = name;
        return *this;
    }
};

// Gives left, top, right, bottom, so kOuter becomes "100,50,300,150". Right and bottom are edges,
// not sizes.
std::string describe(const ScreenRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Runs the capture against a fake screen and records what the hooks were asked to do.
class CaptureRun {
public:
    // The members are built in the order of their declaration, so the fake screen exists before it
    // is installed as the service, and the installation ends before the screen is destroyed.
    CaptureRun() : fake_(400, 300), installed_(fake_) {
        fake_.pixels().fill(kScreenColor);
        fake_.setWindow(kWindow, {kOuter, kClient});
        fake_.setForegroundWindow(kWindow);
        // Lies inside kOuter, 30 pixels from its left and 30 from its top edge.
        fake_.setPointer({130, 80});
        PointerImage arrow;
        // A 2 × 2 arrow in a margin of one pixel, its tip the hotspot.
        arrow.width = 3;
        arrow.height = 3;
        arrow.hotspotX = 1;
        arrow.hotspotY = 1;
        // Row by row: the first row is transparent, the second has yellow at x 1 and 2, the third
        // has yellow at x 1 only. The hotspot (1, 1) is therefore yellow, and the pixel diagonally
        // below it stays clear.
        arrow.pixels = {0, 0, 0, 0, 0xFFFFFF00, 0xFFFFFF00, 0, 0xFFFFFF00, 0};
        fake_.setArrow(arrow);

        hooks_.grabRectangle = [this]() -> std::optional<ScreenRect> {
            log_.push_back("rectangle");
            // Moves the pointer away during the selection, so a position read only afterwards
            // would put the arrow in the wrong place.
            fake_.setPointer({0, 0}); // where the selection ended
            if (!cutRectangle_)
                return std::nullopt;
            source_ = Picture(kSelected.width(), kSelected.height(), PixelFormat::Display);
            source_.fill(kScreenColor);
            return kSelected;
        };
        // Keeps the picture as it is at this moment. Anything drawn later would make it differ
        // from source_.
        hooks_.autoCopyPicture = [this] {
            log_.push_back("copy");
            copiedPicture_ = source_;
        };
        hooks_.setPictureDimensions = [this](int w, int h) {
            log_.push_back("dimensions " + std::to_string(w) + "x" + std::to_string(h));
        };
        hooks_.setColorDepth = [this](PixelFormat f) {
            log_.push_back("depth " + std::to_string(formatCode(f)));
        };
        // Records whether the adjustments were already live when the rebuild was asked for, since
        // the order of the two matters and the final value alone would not show it.
        hooks_.rebuildPicture = [this] {
            log_.push_back(std::string("rebuild") + (adjustmentsLive_ ? " live" : " idle"));
        };
        // Returns the number the file really got, which may be higher than the one asked for. The
        // sequence has to continue from this return value, not from its own request.
        hooks_.savePictureFile = [this](const std::string& name, int32_t number) {
            log_.push_back("save " + name + " " + std::to_string(number));
            return number + numbersTaken_;
        };
    }

    // The hooks hold the address of this object, so those of a copy would still write into the
    // original.
    CaptureRun(const CaptureRun&) = delete;
    CaptureRun& operator=(const CaptureRun&) = delete;

    std::optional<ScreenRect> capture(const CaptureChoices& choices) {
        // The state refers to the members, not to copies of them: the tests read the picture, the
        // flag and the number from the members after this local state is gone.
        CaptureState state{source_, {0, 0, 400, 300}, adjustmentsLive_, autoSaveNumber_};
        return CaptureAtDialogCreation(choices, state, hooks_);
    }

    // The areas read from the screen, in order. A cut rectangle adds none, because the hook
    // delivers its picture itself.
    std::vector<std::string> copies() const {
        std::vector<std::string> areas;
        for (const ScreenRect& r : fake_.copiedAreas())
            areas.push_back(describe(r));
        return areas;
    }

    platform::NullServices nullServices_; // a clipboard that holds nothing
    FakeScreen fake_;
    ScopedService<Screen> installed_;
    CaptureHooks hooks_;
    Picture source_;
    Picture copiedPicture_;
    bool adjustmentsLive_ = false;
    int32_t autoSaveNumber_ = 3;
    int32_t numbersTaken_ = 0; ///< files already there that the save skips
    bool cutRectangle_ = true;
    std::vector<std::string> log_;
};

// Gives a test one ready run whose members it can use directly. The table test below builds its
// own run for each row instead.
class CaptureTest : public ::testing::Test, protected CaptureRun {};

struct BranchCase {
    const char* name;
    Choices choices;
    std::vector<std::string> copies;
    std::vector<std::string> log;
    int32_t autoSaveNumberAfter;
};

// Covers which area is taken and whether it is saved. The window key beats function 4, and
// functions 4 and 5 cut a rectangle unless the capture was opened from the tray, which grabs the
// desktop. Saving needs function 2, 3 or 5 and no tray. The steps after the grab keep one order:
// copy, dimensions, depth, rebuild, save.
TEST(CaptureAtDialogCreation, ChoosesTheGrabAndTheSaveByKeyFunctionAndOrigin) {
    const std::string desktop = "0,0,400,300";
    const std::string outer = describe(kOuter);
    const std::string client = describe(kClient);
    const std::vector<std::string> desktopSteps = {"copy", "dimensions 400x300", "depth 0",
                                                   "rebuild live"};
    // Takes both lists by value, so desktopSteps and rectangleSteps stay unchanged for the other
    // rows.
    auto with = [](std::vector<std::string> steps, std::vector<std::string> more) {
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    const std::vector<std::string> rectangleSteps =
        with({"rectangle"}, {"copy", "dimensions 60x40", "depth 0", "rebuild live"});
    const BranchCase cases[] = {
        {"desktop key, function 0", Choices(), {desktop}, desktopSteps, 3},
        {"desktop key, function 2 saves",
         Choices().function(2).savingAs("/pics/a.bmp"),
         {desktop},
         with(desktopSteps, {"save /pics/a.bmp 3"}),
         4},
        {"desktop key, function 3 saves",
         Choices().function(3).savingAs("b.gif"),
         {desktop},
         with(desktopSteps, {"save b.gif 3"}),
         4},
        {"function 4 cuts a rectangle at once", Choices().function(4), {}, rectangleSteps, 3},
        {"function 5 cuts a rectangle and saves",
         Choices().function(5).savingAs("c.jpg"),
         {},
         with(rectangleSteps, {"save c.jpg 3"}),
         4},
        {"tray open with function 5 grabs the desktop and never saves",
         Choices().function(5).savingAs("c.jpg").fromTray(),
         {desktop},
         desktopSteps,
         3},
        {"tray open with function 2 never saves",
         Choices().function(2).savingAs("c.jpg").fromTray(),
         {desktop},
         desktopSteps,
         3},
        {"window key grabs the outer rectangle",
         Choices().windowKey(),
         {outer},
         {"copy", "dimensions 200x100", "depth 0", "rebuild live"},
         3},
        {"window key with client area",
         Choices().windowKey().onlyClientArea(),
         {client},
         {"copy", "dimensions 198x75", "depth 0", "rebuild live"},
         3},
        {"window key with function 4 still grabs the window",
         Choices().function(4).windowKey(),
         {outer},
         {"copy", "dimensions 200x100", "depth 0", "rebuild live"},
         3},
        {"black and white sets the 1-bit depth",
         Choices().inBlackAndWhite(),
         {desktop},
         {"copy", "dimensions 400x300", "depth 1", "rebuild live"},
         3},
    };
    for (const BranchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run for each row, because the log, the picture and the running number would
        // otherwise carry over.
        CaptureRun run;
        run.capture(c.choices);
        EXPECT_EQ(run.copies(), c.copies);
        EXPECT_EQ(run.log_, c.log);
        EXPECT_TRUE(run.adjustmentsLive_);
        // The number moves only when a file was saved, from 3 to 4.
        EXPECT_EQ(run.autoSaveNumber_, c.autoSaveNumberAfter);
        // No row asks for the cursor, so the pointer must not even be read.
        EXPECT_EQ(run.fake_.pointerReads(), 0);
    }
}

TEST_F(CaptureTest, DrawsThePointerRelativeToTheWindowsCorner) {
    const auto captured = capture(Choices().withCursor().windowKey());
    ASSERT_EQ(captured, kOuter);
    EXPECT_EQ(fake_.pointerReads(), 1);
    EXPECT_EQ(fake_.arrowReads(), 1);
    // Pointer (130, 80) in the window whose corner is (100, 50).
    EXPECT_EQ(source_.pixel(30, 30), kArrowColor);
    // The pixel diagonally below the tip is transparent in the arrow, and (29, 30) falls on its
    // empty margin, so both keep the colour of the screen.
    EXPECT_EQ(source_.pixel(31, 31), kScreenColor);
    EXPECT_EQ(source_.pixel(29, 30), kScreenColor);
    EXPECT_EQ(copiedPicture_, source_) << "the clipboard copy sees the pointer";
}

TEST_F(CaptureTest, DrawsThePointerOfTheKeyPressIntoTheSelectedRectangle) {
    // The pointer stands at (25, 36) when the key is pressed, which is (5, 6) in the selection.
    // The hook then moves it to (0, 0), so the position has to be read before the rectangle is
    // cut.
    fake_.setPointer({kSelected.left + 5, kSelected.top + 6});
    const auto captured = capture(Choices().withCursor().function(4));
    ASSERT_EQ(captured, kSelected);
    EXPECT_EQ(source_.pixel(5, 6), kArrowColor);
    EXPECT_EQ(source_.pixel(0, 0), kScreenColor) << "not where the selection ended";
}

TEST_F(CaptureTest, PointerOnTheScreenEdgeIsPartlyDrawnIntoAWindowOffTheLeftEdge) {
    // The window begins 50 pixels left of the screen, and the grab is clipped to it, so the
    // picture's corner is (0, 10). The pointer at (-1, 20) lies at (-1, 10) in the picture. Its
    // tip falls outside, and only the arrow's yellow pixel right of the tip lands at x 0.
    fake_.setWindow(kWindow, {{-50, 10, 100, 60}, {-49, 30, 99, 59}});
    fake_.setPointer({-1, 20});
    const auto captured = capture(Choices().withCursor().windowKey());
    ASSERT_EQ(captured, (ScreenRect{0, 10, 100, 60}));
    EXPECT_EQ(source_.pixel(0, 10), kArrowColor);
    // One row lower, the arrow's pixel in this column is transparent.
    EXPECT_EQ(source_.pixel(0, 11), kScreenColor);
}

// An empty selection does not end the sequence: the copy, the size of 0x0, the depth, the rebuild
// and the save still run, and the running number still advances.
TEST_F(CaptureTest, AnEmptySelectionLeavesTheEmptyPictureAndDrawsNothing) {
    cutRectangle_ = false;
    const auto captured = capture(Choices().withCursor().function(5).savingAs("d.bmp"));
    EXPECT_FALSE(captured);
    EXPECT_TRUE(source_.isEmpty());
    EXPECT_EQ(source_.width(), 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"rectangle", "copy", "dimensions 0x0", "depth 0",
                                              "rebuild live", "save d.bmp 3"}));
    EXPECT_EQ(autoSaveNumber_, 4);
}

TEST_F(CaptureTest, TheRunningNumberContinuesAfterTheNumberTheSaveUsed) {
    numbersTaken_ = 2; // MeinBild3 and MeinBild4 exist, so the save takes 5
    capture(Choices().function(2).savingAs("MeinBild.gif"));
    // The save was asked for 3 and reported 5, so the next number is 6, not 4.
    EXPECT_EQ(autoSaveNumber_, 6);
}

TEST_F(CaptureTest, TheRunningNumberStartsAgainAt1AfterTheLargestNumber) {
    autoSaveNumber_ = std::numeric_limits<int32_t>::max();
    capture(Choices().function(2).savingAs("MeinBild.gif"));
    EXPECT_EQ(log_.back(), "save MeinBild.gif 2147483647");
    // Adding 1 to the largest int32_t would overflow, which is undefined for signed numbers, so
    // the count has to wrap explicitly. The save itself still gets the largest number.
    EXPECT_EQ(autoSaveNumber_, 1);
}

// The grab comes first, so when it throws, no hook has run, the adjustments are not live and the
// number is not used up.
TEST_F(CaptureTest, AScreenFailurePropagatesBeforeAnyLaterStep) {
    fake_.failCopies(true);
    EXPECT_THROW(capture(Choices().function(2)), std::runtime_error);
    EXPECT_TRUE(log_.empty());
    EXPECT_FALSE(adjustmentsLive_);
    EXPECT_EQ(autoSaveNumber_, 3);
}

TEST_F(CaptureTest, PictureOfKapturixGrabsTheForegroundWindowWithoutPointerOrDepth) {
    // Built by hand because capture() calls the other entry point. The window is the one the
    // constructor put in the foreground.
    CaptureState state{source_, {0, 0, 400, 300}, adjustmentsLive_, autoSaveNumber_};
    EXPECT_EQ(GetPictureOfKapturix(state, hooks_), kOuter);
    EXPECT_EQ(copies(), std::vector<std::string>{describe(kOuter)});
    // Here the dimensions come before the copy, the reverse of the dialog's capture, and no depth
    // is set.
    EXPECT_EQ(log_, (std::vector<std::string>{"dimensions 200x100", "copy", "rebuild live"}));
    EXPECT_EQ(fake_.pointerReads(), 0);
    EXPECT_EQ(source_.width(), 200);
    // The pointer stands over this very spot, so the screen's colour shows that no arrow was
    // drawn.
    EXPECT_EQ(source_.pixel(30, 30), kScreenColor);
}

} // namespace
} // namespace kapturix

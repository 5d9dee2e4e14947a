// The display and the window manager of the headless desktop: MIT-SHM, frames, the active window.
#include "tests/support/Desktop.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>

using namespace kapturix::test;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Checks what the headless desktop provides: screen size and depth, MIT-SHM, window frames, the
// active window and pointer moves. The fixture requires the desktop and gets the application
// object before a test creates widgets. The window manager works in a process of its own, so its
// results are awaited with waitFor.
class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        KAPTURIX_REQUIRE_DESKTOP();
        desktopApplication();
    }

    static void showProbe(QWidget& window, const QString& title) {
        window.setWindowTitle(title);
        window.resize(320, 200);
        window.show();
    }
};

} // namespace

TEST_F(DesktopWindow, ScreenHasTheRequestedSizeAndSharedMemory) {
    auto info = runCommand({"xdpyinfo", "-queryExtensions"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("MIT-SHM"));
    const char* screen = std::getenv("KAPTURIX_DESKTOP_SCREEN");
    std::string size = screen ? screen : "1280x1024x24";
    // The last 'x' separates the depth: "1280x1024x24" gives "1280x1024" and "24".
    std::string width_height = size.substr(0, size.rfind('x'));
    std::string depth = size.substr(size.rfind('x') + 1);
    EXPECT_THAT(info.out, HasSubstr("dimensions:    " + width_height + " pixels"));
    EXPECT_THAT(info.out, HasSubstr("depth of root window:    " + depth + " planes"));
}

TEST_F(DesktopWindow, ShownWindowGetsAFrameAndBecomesActive) {
    QWidget window;
    showProbe(window, "Kapturix frame probe");
    const WindowId id = window.winId();

    ASSERT_TRUE(waitFor([&] { return activeWindow() == id; }, 10s))
        << "active window: " << activeWindow().value_or(0) << ", probe: " << id;
    // Activation and frame extents are separate window properties, so one being there does not
    // promise the other.
    ASSERT_TRUE(waitFor([&] { return frameExtents(id) && !frameExtents(id)->isZero(); }, 10s));
    FrameExtents frame = *frameExtents(id);
    EXPECT_GE(frame.left, 1);
    EXPECT_GE(frame.right, 1);
    EXPECT_GE(frame.bottom, 1);
    EXPECT_GT(frame.top, frame.bottom) << "a title bar is on top";

    EXPECT_THAT(findWindows("Kapturix frame probe"), Contains(id));
    EXPECT_THAT(findWindows("", "kapturix-test"), Contains(id));
    EXPECT_EQ(windowName(id), "Kapturix frame probe");
    auto frameWindow = parentWindow(id);
    ASSERT_TRUE(frameWindow);
    // The root window has no parent. That the parent has one itself shows that a frame lies
    // between the window and the root.
    EXPECT_TRUE(parentWindow(*frameWindow)) << "the window was not reparented into a frame";

    auto geometry = rootGeometry(id);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 320);
    EXPECT_EQ(geometry->height, 200);
    // The position is that of the client area, which begins behind the left border and below the
    // title bar.
    EXPECT_GE(geometry->x, frame.left);
    EXPECT_GE(geometry->y, frame.top);
}

TEST_F(DesktopWindow, ActiveWindowFollowsTheWindowShownLast) {
    QWidget first;
    QWidget second;
    showProbe(first, "Kapturix first probe");
    ASSERT_TRUE(waitFor([&] { return activeWindow() == first.winId(); }, 10s));
    showProbe(second, "Kapturix second probe");
    EXPECT_TRUE(waitFor([&] { return activeWindow() == second.winId(); }, 10s));
    second.hide();
    EXPECT_TRUE(waitFor([&] { return activeWindow() == first.winId(); }, 10s));
}

TEST_F(DesktopWindow, PointerMovesAlsoToWhereItAlreadyIs) {
    // The second round asks for the place where the pointer already is, which must succeed
    // although nothing moves.
    for (int repeat = 0; repeat < 2; ++repeat) {
        EXPECT_TRUE(movePointer(101, 203));
        EXPECT_EQ(pointerPosition(), std::make_pair(101, 203));
    }
}

// The capture follows the screen when its resolution changes or a monitor is added while the
// program runs: the grab, the kept shared segment, the dialog's centring and the selection
// window all take the screen as it is now. The check runs this program again on a headless
// desktop of its own whose X server can change its size.
#include "capture/GetRectangle.h"
#include "dialog/Main.h"
#include "dialog/MainRules.h"
#include "picture/Picture.h"
#include "settings/SetupOptions.h"
#include "tests/desktop/DialogFixture.h"
#include "tests/support/Desktop.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace kapturix;
using namespace kapturix::test;

namespace {

constexpr const char* kChildVariable = "KAPTURIX_RESIZED_SCREEN_CHILD";

std::string thisProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

TEST(ResizedScreen, OnAResizableDesktopOfItsOwn) {
    KAPTURIX_REQUIRE_DESKTOP();
    if (std::getenv(kChildVariable))
        GTEST_SKIP() << "the check run itself";
    const CommandResult run = runCommand(
        {KAPTURIX_SOURCE_DIR "/scripts/headless-desktop", "run", "--no-printer", "--no-sound",
         "--resizable", "--screen", "1280x1024x24", "--", "env", std::string(kChildVariable) + "=1",
         thisProgram(), "--gtest_also_run_disabled_tests",
         "--gtest_filter=DISABLED_ResizedScreenChild.*"},
        180s);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out << run.err;
}

// Runs only in the program started on the resizable desktop.
class DISABLED_ResizedScreenChild : public DialogFixture {
protected:
    void SetUp() override {
        if (!std::getenv(kChildVariable))
            GTEST_SKIP() << "runs on a desktop of its own";
        KAPTURIX_REQUIRE_DESKTOP();
        setUpServices();
    }

    // Changes the screen with xrandr and waits until the toolkit has seen the change, as the
    // resident's event loop would by the next hotkey.
    void changeScreen(const std::vector<std::string>& xrandr, const QSize& whole, int monitors) {
        for (const std::string& arguments : xrandr) {
            const CommandResult r = runCommand({"sh", "-c", "xrandr " + arguments});
            ASSERT_EQ(r.exitCode, 0) << arguments << ": " << r.err;
        }
        const auto seen = [&] {
            return QGuiApplication::primaryScreen()->virtualSize() == whole &&
                   QGuiApplication::screens().size() == monitors;
        };
        if (waitFor(seen, 10s))
            return;
        std::string screens;
        for (const QScreen* s : QGuiApplication::screens())
            screens += " " + s->name().toStdString() + " " + std::to_string(s->geometry().x()) +
                       "," + std::to_string(s->geometry().y()) + " " +
                       std::to_string(s->geometry().width()) + "x" +
                       std::to_string(s->geometry().height());
        FAIL() << "the toolkit does not see " << whole.width() << " x " << whole.height() << " on "
               << monitors << " monitors but:" << screens;
    }

    // A new cycle's dialog, the pointer on (x, y) and no place stored, checked to take the
    // whole screen of `whole` and to be centred on `monitor`.
    void expectCycleOn(const QSize& whole, const QRect& monitor, QPoint pointer) {
        ASSERT_TRUE(movePointer(pointer.x(), pointer.y()));
        ASSERT_TRUE(waitFor([&] { return QCursor::pos() == pointer; }, 3s));
        setupOptions().PositionX = 0;
        setupOptions().PositionY = 0;
        TMain1& dialog = createDialog();
        const QPoint asked = dialog.pos();
        EXPECT_EQ(dialog.screenArea(), (platform::ScreenRect{0, 0, whole.width(), whole.height()}));
        const Picture& source = dialog.workingPictures().source();
        EXPECT_EQ(QSize(source.width(), source.height()), whole);
        // The kept segment is made anew for the screen's new size: the whole screen, or as many
        // of its rows as 1920 x 1080 pixels fill.
        const size_t rowBytes = size_t(whole.width()) * 4;
        const size_t rows = std::min(size_t(whole.height()), size_t(1920 * 1080 * 4) / rowBytes);
        EXPECT_EQ(screen_->keptSegmentBytes(), rows * rowBytes);
        ASSERT_TRUE(showDialog());
        const FrameExtents f = *frameExtents(WindowId(dialog.winId()));
        const int outerWidth = dialog.width() + f.left + f.right;
        const int outerHeight = dialog.height() + f.top + f.bottom;
        EXPECT_EQ(asked, QPoint(monitor.left() + centredOffset(monitor.width(), outerWidth),
                                monitor.top() + centredOffset(monitor.height(), outerHeight)));
        // The selection window covers the whole screen as it is now.
        TGetRectangleForm1 selection(dialog.screenArea());
        EXPECT_EQ(selection.geometry(), QRect(QPoint(0, 0), whole));
    }
};

TEST_F(DISABLED_ResizedScreenChild, FollowsResolutionAndMonitorChanges) {
    ASSERT_EQ(screen_->size().width, 1280);
    ASSERT_NO_FATAL_FAILURE(expectCycleOn({1280, 1024}, {0, 0, 1280, 1024}, {640, 500}));

    SCOPED_TRACE("a lower resolution");
    ASSERT_NO_FATAL_FAILURE(changeScreen({"-s 1024x768"}, {1024, 768}, 1));
    ASSERT_NO_FATAL_FAILURE(expectCycleOn({1024, 768}, {0, 0, 1024, 768}, {500, 400}));

    SCOPED_TRACE("a higher resolution, then a second monitor to its right");
    ASSERT_NO_FATAL_FAILURE(changeScreen({"-s 1600x1200"}, {1600, 1200}, 1));
    ASSERT_NO_FATAL_FAILURE(changeScreen(
        {"--fb 2560x1200", "--setmonitor RIGHT 960/254x1200/317+1600+0 none"}, {2560, 1200}, 2));
    // Something to see on the new monitor, as a window there would show.
    QWidget marker;
    marker.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    marker.setAutoFillBackground(true);
    QPalette red = marker.palette();
    red.setColor(QPalette::Window, Qt::red);
    marker.setPalette(red);
    marker.setGeometry(2300, 1000, 120, 80);
    marker.show();
    ASSERT_TRUE(waitFor([&] { return isViewable(WindowId(marker.winId())); }, 5s));
    Picture probe;
    ASSERT_TRUE(waitFor(
        [&] {
            platform::screen().copyArea({2350, 1040, 2351, 1041}, probe);
            return probe.pixel(0, 0) == rgbColor(255, 0, 0);
        },
        5s))
        << "the new monitor's pixels cannot be grabbed";
    // The server keeps the pointer on its one output, the first monitor: the dialog is
    // centred there.
    ASSERT_NO_FATAL_FAILURE(expectCycleOn({2560, 1200}, {0, 0, 1600, 1200}, {800, 600}));
    const Picture& source = dialog_->workingPictures().source();
    EXPECT_EQ(source.pixel(2350, 1040), rgbColor(255, 0, 0)) << "the capture misses the new part";

    SCOPED_TRACE("the second monitor unplugged and the screen smaller while the dialog is open");
    ASSERT_NO_FATAL_FAILURE(changeScreen({"--delmonitor RIGHT", "-s 1024x768"}, {1024, 768}, 1));
    dialog_->form.GetPictureofKapturix1->trigger(); // grabs the dialog itself
    EXPECT_EQ(dialog_->screenArea(), (platform::ScreenRect{0, 0, 1024, 768}));
    const Picture& itself = dialog_->workingPictures().source();
    EXPECT_GT(itself.width(), 100);
    EXPECT_LE(itself.width(), 1024);
}

} // namespace

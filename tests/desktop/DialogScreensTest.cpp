// The capture dialog on screens of other kinds: a 16-bit display, scaled desktops (factor 2
// and 1.5) and two monitors on one X screen. Each check runs this program again on a
// headless desktop of its own, set up before the program starts.
#include "adjust/DepthAndDimensions.h"
#include "dialog/Main.h"
#include "dialog/MainRules.h"
#include "picture/Picture.h"
#include "platform/fake/ScriptedUi.h"
#include "platform/x11/X11Screen.h"
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "tests/desktop/DialogFixture.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace kapturix;
using namespace kapturix::test;
using platform::ScopedService;

namespace {

// Names the check a run of this program is to make on the desktop it was started on.
constexpr const char* kCheckVariable = "KAPTURIX_SCREEN_CHECK";

struct ScreenCase {
    const char* check;   // the test of the ScreenChild suite to run
    const char* screen;  // Xvfb's WxHxD
    const char* prepare; // shell commands run on the new desktop before the program
};

// This test program's own file.
std::string thisProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Runs the check `c` in this program on a new headless desktop; its output on failure.
::testing::AssertionResult runOnOwnDesktop(const ScreenCase& c) {
    const std::string script =
        std::string(c.prepare) + " && exec env " + kCheckVariable + "=" + c.check +
        " \"$0\" --gtest_also_run_disabled_tests --gtest_filter=DISABLED_ScreenChild." + c.check;
    const CommandResult run =
        runCommand({KAPTURIX_SOURCE_DIR "/scripts/headless-desktop", "run", "--no-printer",
                    "--no-sound", "--screen", c.screen, "--", "sh", "-c", script, thisProgram()},
                   120s);
    const bool ran = run.out.find("[  PASSED  ] 1 test") != std::string::npos;
    if (run.exitCode == 0 && ran)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit " << run.exitCode << "\n" << run.out << run.err;
}

const ScreenCase kCases[] = {
    {"SixteenBitDisplay", "1280x1024x16", "true"},
    {"ScaledByTwo", "1280x1024x24", "echo 'Xft.dpi: 192' | xrdb -merge"},
    {"ScaledByOneAndAHalf", "1280x1024x24", "echo 'Xft.dpi: 144' | xrdb -merge"},
    {"TwoMonitors", "2560x1024x24",
     "xrandr --setmonitor LEFT 1280/338x1024/270+0+0 screen && "
     "xrandr --setmonitor RIGHT 1280/338x1024/270+1280+0 none"},
};

class DialogScreens : public ::testing::TestWithParam<ScreenCase> {};

void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.check;
}

TEST_P(DialogScreens, OnItsOwnDesktop) {
    KAPTURIX_REQUIRE_DESKTOP();
    if (std::getenv(kCheckVariable))
        GTEST_SKIP() << "a check run itself";
    EXPECT_TRUE(runOnOwnDesktop(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Screens, DialogScreens, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.check); });

// The checks, each run only by the program started for it on its own desktop (disabled in the
// program's own run, so that they neither run nor count as skipped there).
class DISABLED_ScreenChild : public DialogFixture {
protected:
    void SetUp() override {
        const char* check = std::getenv(kCheckVariable);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (!check || name != check)
            GTEST_SKIP() << "runs on a desktop of its own";
        setUpServices();
    }

    // In actual size the preview shows the shown picture one pixel per device pixel: the
    // screen under the preview's visible part equals the picture's top-left corner.
    void expectPreviewPixelForPixel() {
        TMain1& dialog = *dialog_;
        const qreal ratio = dialog.devicePixelRatioF();
        const Picture& shown = dialog.workingPictures().shown();
        const QWidget& viewport = *dialog.form.ScrollBox1->viewport();
        ASSERT_EQ(dialog.form.Image1->pos(), QPoint(0, 0)) << "the picture is larger than the box";
        const Rect client = *rootGeometry(WindowId(dialog.winId()));
        const QPoint offset = viewport.mapTo(&dialog, QPoint(0, 0));
        const int left = client.x + int(std::lround(offset.x() * ratio));
        const int top = client.y + int(std::lround(offset.y() * ratio));
        // Inside the viewport, clear of its edges.
        const int width = std::min(int(viewport.width() * ratio), shown.width()) - 2;
        const int height = std::min(int(viewport.height() * ratio), shown.height()) - 2;
        ASSERT_GT(width, 100);
        Picture onScreen(width, height, PixelFormat::Display);
        std::vector<uint8_t> want(size_t(shown.width()) * 3), got(size_t(width) * 3);
        const auto sameAt = [&](int x, int y) {
            platform::screen().copyArea({x, y, x + width, y + height}, onScreen);
            for (int row = 0; row < height; ++row) {
                shown.readRow24(row, want.data());
                onScreen.readRow24(row, got.data());
                if (!std::equal(got.begin(), got.end(), want.begin()))
                    return false;
            }
            return true;
        };
        // Where a logical place falls between device pixels it may round either way: one of
        // the neighbouring origins matches exactly.
        bool matched = false;
        for (int dy = -1; dy <= 1 && !matched; ++dy)
            for (int dx = -1; dx <= 1 && !matched; ++dx)
                matched = sameAt(left + dx, top + dy);
        EXPECT_TRUE(matched) << "ratio " << ratio << ": the preview is not pixel for pixel";
    }

    // A dialog built ahead asks for its place by its client area: its frame still lands on
    // the stored place, and closing it stores that place again.
    void expectBuiltAheadDialogKeepsItsPlace() {
        dialog_.reset();
        std::unique_ptr<TMain1> ahead = TMain1::buildAhead(host_);
        // Odd, to fall between device pixels, and near the corner, as the window manager
        // moves a window that would stick out of the screen.
        const QPoint stored(31, 41);
        setupOptions().PositionX = stored.x();
        setupOptions().PositionY = stored.y();
        TMain1& dialog = createDialog(std::move(ahead), TMain1::Showing::WhenAsked);
        ASSERT_TRUE(showDialog());
        EXPECT_TRUE(waitFor([&] { return dialog.pos() == stored; }, 3s))
            << "ratio " << dialog.devicePixelRatioF() << ": at " << dialog.x() << ", "
            << dialog.y();
        dialog.form.Exit1->trigger();
        EXPECT_EQ(QPoint(setupOptions().PositionX, setupOptions().PositionY), stored);
    }
};

TEST_F(DISABLED_ScreenChild, SixteenBitDisplay) {
    ASSERT_EQ(displayFormat().depth, 16);
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    EXPECT_TRUE(dialog.form.Panel2->text().endsWith(" KB mit 64K Farben"))
        << dialog.form.Panel2->text().toStdString();
    const QPoint at = dialog.form.Button1->mapToGlobal(dialog.form.Button1->rect().center());
    ASSERT_TRUE(clickAt(at.x(), at.y()));
    ASSERT_TRUE(waitFor([&] { return dialog.PopupMenu1->isVisible(); }, 3s));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(dialog.ColorDepthItems[i]->isEnabled(), i < 5) << kColorDepthItems[i].name;
    dialog.PopupMenu1->hide();
    dialog.ColorDepthItems[4]->trigger(); // 16 bits is offered
    EXPECT_EQ(dialog.workingPictures().shown().format(), PixelFormat::Bits16);
}

TEST_F(DISABLED_ScreenChild, ScaledByTwo) {
    TMain1& dialog = createDialog();
    ASSERT_DOUBLE_EQ(dialog.devicePixelRatioF(), 2.0);
    ASSERT_TRUE(showDialog());
    dialog.form.GetPictureofKapturix1->trigger(); // the dialog itself: a picture with detail
    ASSERT_GT(dialog.workingPictures().shown().width(), 1000) << "grabbed in device pixels";
    ASSERT_TRUE(runPostedEvents());
    ASSERT_TRUE(paintedOnScreen(dialog));
    EXPECT_EQ(dialog.form.Image1->size(),
              QSize((dialog.workingPictures().shown().width() + 1) / 2,
                    (dialog.workingPictures().shown().height() + 1) / 2));
    expectPreviewPixelForPixel();
    // Fit mode stretches to the box in device pixels.
    dialog.Image1Click();
    EXPECT_EQ(dialog.form.Image1->size(), dialog.form.ScrollBox1->viewport()->size());
    expectBuiltAheadDialogKeepsItsPlace();
}

TEST_F(DISABLED_ScreenChild, ScaledByOneAndAHalf) {
    TMain1& dialog = createDialog();
    ASSERT_DOUBLE_EQ(dialog.devicePixelRatioF(), 1.5);
    ASSERT_TRUE(showDialog());
    dialog.form.GetPictureofKapturix1->trigger();
    ASSERT_TRUE(runPostedEvents());
    ASSERT_TRUE(paintedOnScreen(dialog));
    const Picture& shown = dialog.workingPictures().shown();
    EXPECT_EQ(dialog.form.Image1->size(),
              QSize(int(std::ceil(shown.width() / 1.5)), int(std::ceil(shown.height() / 1.5))));
    expectPreviewPixelForPixel();
    expectBuiltAheadDialogKeepsItsPlace();
}

TEST_F(DISABLED_ScreenChild, TwoMonitors) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const struct {
        const char* name;
        QPoint pointer;
        int monitorLeft;
    } cases[] = {{"pointer on the right monitor", {2000, 500}, 1280},
                 {"pointer on the left monitor", {300, 300}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(movePointer(c.pointer.x(), c.pointer.y()));
        ASSERT_TRUE(waitFor([&] { return QCursor::pos() == c.pointer; }, 3s));
        setupOptions().PositionX = 0;
        setupOptions().PositionY = 0;
        TMain1& dialog = createDialog();
        const QPoint asked = dialog.pos();
        EXPECT_EQ(dialog.screenArea().width(), 2560) << "the capture takes every monitor";
        EXPECT_EQ(dialog.workingPictures().shown().width(), 2560);
        ASSERT_TRUE(showDialog());
        const FrameExtents f = *frameExtents(WindowId(dialog.winId()));
        const int outerWidth = dialog.width() + f.left + f.right;
        const int outerHeight = dialog.height() + f.top + f.bottom;
        EXPECT_EQ(asked, QPoint(c.monitorLeft + centredOffset(1280, outerWidth),
                                centredOffset(1024, outerHeight)));
    }
    // A place stored on the right monitor is kept whatever the pointer does.
    setupOptions().PositionX = 1500;
    setupOptions().PositionY = 100;
    EXPECT_EQ(createDialog().pos(), QPoint(1500, 100));
}

} // namespace

// The clipboard service on sway, without a window of its own: the copy reaches other programs
// through wl-copy, and a missing wl-copy is said once.
#include "platform/wayland/WaylandClipboard.h"
#include "picture/Picture.h"
#include "picture/PictureImage.h"
#include "tests/wayland/WaylandDesktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include <algorithm>

#include <gtest/gtest.h>

using namespace kapturix;
using namespace kapturix::test;
using kapturix::fromQImage;
using kapturix::toQImage;

namespace {

// The colour of a pixel follows from its position, so a shifted, mirrored or cropped copy compares
// unequal: (100, 50) gets red 300 % 256 = 44, green 350 % 256 = 94 and blue 150.
Picture numberedPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 3 % 256, y * 7 % 256, (x + y) % 256));
    return fromQImage(image);
}

// Asks wl-paste, a process of its own, so the answer is what other programs get and not what Qt
// holds here. A timeout or a failing exit code gives a null image, which equals no expected
// picture. Both sides of a comparison are converted to RGB32, as QImage's equality also compares
// formats.
QImage pasted() {
    QProcess paste;
    paste.start("wl-paste", {"--no-newline", "-t", "image/png"});
    if (!paste.waitForFinished(10000) || paste.exitCode() != 0)
        return {};
    return QImage::fromData(paste.readAllStandardOutput()).convertToFormat(QImage::Format_RGB32);
}

TEST(WaylandClipboard, APictureCopiedWithoutAWindowReachesOtherProgramsPixelForPixel) {
    waylandApplication();
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    platform::WaylandClipboard clipboard;
    for (const QSize size : {QSize(123, 45), QSize(1, 1), QSize(2000, 900)}) {
        SCOPED_TRACE(size.width());
        const Picture picture = numberedPicture(size.width(), size.height());
        clipboard.setPicture(picture);
        EXPECT_TRUE(clipboard.copying()) << "the copy is made apart from the caller";
        ASSERT_TRUE(waitUntil([&] { return !clipboard.copying(); }));
        // Only valid after the wait: earlier, wl-paste could still return the picture of the
        // previous round.
        EXPECT_EQ(pasted(), toQImage(picture).convertToFormat(QImage::Format_RGB32));
    }
}

TEST(WaylandClipboard, AfterACopyThroughWlCopyItNeverReadsWhatTheToolkitHeldBefore) {
    waylandApplication();
    platform::WaylandClipboard clipboard;
    // Qt believes it holds this one: the compositor refused it, having no input of this process.
    QGuiApplication::clipboard()->setImage(toQImage(numberedPicture(40, 40)));
    const Picture copied = numberedPicture(50, 20);
    clipboard.setPicture(copied);
    EXPECT_EQ(clipboard.picture(), std::nullopt) << "read while the copy is on its way";
    ASSERT_TRUE(waitUntil([&] { return !clipboard.copying(); }));
    // Shows that the copy has arrived before the clipboard's own answer is judged.
    ASSERT_EQ(pasted(), toQImage(copied).convertToFormat(QImage::Format_RGB32));
    const std::optional<Picture> read = clipboard.picture();
    // No picture or one of 50 x 20 passes; the 40 x 40 one fails. The message may dereference the
    // optional, as it is evaluated only on failure, when there is a value.
    EXPECT_TRUE(!read || (read->width() == 50 && read->height() == 20))
        << "the toolkit's former picture, " << read->width() << " x " << read->height();
}

TEST(WaylandClipboard, WithoutWlCopyItSaysOnceWhyTheCopyMayNotArrive) {
    waylandApplication();
    platform::WaylandClipboard clipboard(QStringLiteral("/nonexistent/wl-copy"));
    testing::internal::CaptureStderr();
    // Two failing copies, each waited for, so that a repeated message would be in the captured
    // text.
    for (int width : {20, 30}) {
        clipboard.setPicture(numberedPicture(width, 10));
        ASSERT_TRUE(waitUntil([&] { return !clipboard.copying(); }));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("/nonexistent/wl-copy cannot be started"), std::string::npos) << said;
    EXPECT_NE(said.find("package wl-clipboard"), std::string::npos) << said;
    // Counts lines, so any other output to stderr during the capture fails this too.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST(WaylandClipboard, ALaterCopyReplacesOneStillOnItsWay) {
    waylandApplication();
    platform::WaylandClipboard clipboard;
    const Picture later = numberedPicture(70, 30);
    // The large picture goes first, with no wait after it, so the small one is set while the large
    // one is likely still being copied. Were the large one to arrive last, the sizes would differ
    // below.
    clipboard.setPicture(numberedPicture(2000, 900));
    clipboard.setPicture(later);
    ASSERT_TRUE(waitUntil([&] { return !clipboard.copying(); }));
    EXPECT_EQ(pasted(), toQImage(later).convertToFormat(QImage::Format_RGB32));
}

} // namespace

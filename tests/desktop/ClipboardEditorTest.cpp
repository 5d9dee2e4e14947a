// The capture dialog's clipboard and external editor on the headless desktop, with xclip and a
// registered opener as the other programs.
#include "dialog/Main.h"
#include "files/BMPFile.h"
#include "picture/Picture.h"
#include "picture/PictureImage.h"
#include "platform/fake/ScriptedUi.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtShell.h"
#include "platform/x11/X11Screen.h"
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "tests/desktop/DialogFixture.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace kapturix;
using namespace kapturix::test;
using platform::ScopedService;
using platform::UiEvent;

namespace {

// The colours of a picture against those of an image of the same size.
::testing::AssertionResult sameColors(const Picture& picture, const QImage& image) {
    // The sizes are settled first, because the comparison below reads rows of the picture's width
    // and height out of the image.
    if (image.width() != picture.width() || image.height() != picture.height())
        return ::testing::AssertionFailure()
               << picture.width() << " x " << picture.height() << " against " << image.width()
               << " x " << image.height();
    // readRow24() delivers blue, green and red in that order, and this format lays its bytes out
    // the same way.
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    std::vector<uint8_t> row(size_t(picture.width()) * 3);
    for (int y = 0; y < picture.height(); ++y) {
        picture.readRow24(y, row.data());
        // Compared row by row, because QImage pads each line to a multiple of four bytes: 301
        // pixels take 903 bytes and a line of 904. Only the bytes of the pixels are compared.
        if (std::memcmp(row.data(), bgr.constScanLine(y), row.size()) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    }
    return ::testing::AssertionSuccess();
}

// Runs `argv` while this process goes on serving the clipboard; its standard output.
std::optional<std::string> runBesideTheEventLoop(const std::vector<std::string>& argv) {
    // A program that reads the clipboard asks this process for the data, so a blocking wait would
    // leave both sides waiting for each other. waitFor() keeps the event loop running until the
    // child has ended. A failed start, more than 10 seconds or an exit code other than 0 gives no
    // value.
    ChildProcess child;
    if (!child.start(argv) || !waitFor([&] { return !child.running(); }, 10s))
        return std::nullopt;
    if (child.waitForExit(1s) != 0)
        return std::nullopt;
    return child.standardOutput();
}

// A program for BMP files in the test's own desktop folders that copies what it was given.
class RecordingBitmapHandler {
public:
    explicit RecordingBitmapHandler(const TestEnvironment& environment)
        : opened_(environment.root() + "/opened.txt"), copy_(environment.root() + "/copy.bmp") {
        const std::string script = environment.root() + "/record-bitmap";
        // The script first adds the path to a list and then copies the file. Once a copy exists,
        // the path is therefore already listed, and a second opening would show as a second line.
        writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_ + "'\ncp \"$1\" '" +
                              copy_ + "'\n");
        // The desktop entry starts the script directly, so it has to be executable.
        chmod(script.c_str(), 0755);
        // In a desktop entry, %f stands for a single file path, which reaches the script as its
        // first argument.
        writeFile(environment.dataHome() + "/applications/record-bitmap.desktop",
                  "[Desktop Entry]\nType=Application\nName=Record bitmap\nExec=" + script +
                      " %f\nMimeType=image/bmp;image/x-bmp;image/x-ms-bmp;\n");
        // The handler is made the default under all three type names for bitmaps, so it is found
        // whichever of them the system reports for the file.
        writeFile(environment.configHome() + "/mimeapps.list",
                  "[Default Applications]\nimage/bmp=record-bitmap.desktop\n"
                  "image/x-bmp=record-bitmap.desktop\nimage/x-ms-bmp=record-bitmap.desktop\n");
    }
    // Empty as long as nothing was opened, whereas copy() has no value then. That lets a test wait
    // for the copy.
    std::string opened() const { return readFile(opened_).value_or(""); }
    std::optional<std::string> copy() const { return readFile(copy_); }

private:
    std::string opened_;
    std::string copy_;
};

// Runs the dialog with the Qt clipboard and shell services in place, so other processes can really
// exchange data with it. The base fixture still records messages and beeps in ui_.
class ClipboardEditor : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        install<platform::Clipboard>(clipboard_);
        install<platform::Shell>(shell_);
    }
    std::string clipboardPng() const { return environment_->root() + "/clip.png"; }
    // Reads through xclip in a process of its own, so the result is what another program would get
    // and not what this process still has in memory. No value means that xclip failed or that its
    // output was not a readable PNG.
    std::optional<QImage> clipboardImage() const {
        const auto png =
            runBesideTheEventLoop({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
        if (!png)
            return std::nullopt;
        QImage image;
        if (!image.loadFromData(reinterpret_cast<const uchar*>(png->data()), int(png->size()),
                                "PNG"))
            return std::nullopt;
        return image;
    }

    platform::QtClipboard clipboard_;
    platform::QtShell shell_;
};

TEST_F(ClipboardEditor, ACopyPutsTheAdjustedPictureOnTheClipboard) {
    // With the automatic copy off, the picture on the clipboard can only come from the button.
    setupOptions().AutoCopy = false;
    TMain1& dialog = createDialog();
    dialog.form.CheckBox3->setChecked(true); // inverted
    dialog.SpeedButton3Click();
    const auto image = clipboardImage();
    ASSERT_TRUE(image) << "nothing on the clipboard for another program";
    EXPECT_TRUE(sameColors(dialog.workingPictures().shown(), *image));
}

TEST_F(ClipboardEditor, AutomaticCopyLeavesTheUnadjustedCaptureOrTheClipboardAlone) {
    writeFile(environment_->root() + "/text.txt", "earlier");
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        ChildProcess offering;
        // With -quiet, xclip stays in the foreground, so the child process is the one that offers
        // the text, and it goes on offering for as long as it runs.
        ASSERT_TRUE(offering.start({"xclip", "-quiet", "-selection", "clipboard", "-i",
                                    environment_->root() + "/text.txt"}));
        // The text has to be on the clipboard before the dialog is created, or it could arrive
        // later and replace the automatic copy.
        ASSERT_TRUE(waitFor([] { return QGuiApplication::clipboard()->text() == "earlier"; }, 5s));
        setupOptions().AutoCopy = automatic;
        // Makes the source and the shown picture differ, so a match with the source proves that
        // the copy was made without the adjustments.
        setupOptions().Inverted = true;
        TMain1& dialog = createDialog();
        if (automatic) {
            const auto image = clipboardImage();
            ASSERT_TRUE(image);
            EXPECT_TRUE(sameColors(dialog.workingPictures().source(), *image));
        } else {
            EXPECT_EQ(runBesideTheEventLoop({"xclip", "-selection", "clipboard", "-o"}), "earlier");
        }
        dialog_.reset();
    }
}

TEST_F(ClipboardEditor, AfterTheCycleTheCompactedCaptureIsOfferedInEveryFormatAsBefore) {
    // A picture of many colours, so the compressed form has something to keep exactly.
    Picture capture(301, 203, PixelFormat::Display);
    for (int y = 0; y < capture.height(); ++y)
        for (int x = 0; x < capture.width(); ++x)
            capture.setPixel(x, y, rgbColor(x * 7 + y, y * 5 ^ x, (x * y) & 0xFF));
    clipboard_.setPicture(capture);
    // TARGETS is the X selection's list of offered formats. It is fetched before and after
    // compacting, and the two must be identical, including their order.
    const auto targetsBefore =
        runBesideTheEventLoop({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"});
    ASSERT_TRUE(targetsBefore);

    clipboard_.compact();
    // Compacting need not be finished when the call returns, so the test waits for it with the
    // event loop running.
    ASSERT_TRUE(waitFor([&] { return clipboard_.holdsCompactPicture(); }, 10s));
    EXPECT_EQ(runBesideTheEventLoop({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}),
              targetsBefore);
    for (const char* target : {"image/png", "image/bmp"}) {
        SCOPED_TRACE(target);
        const auto bytes =
            runBesideTheEventLoop({"xclip", "-selection", "clipboard", "-t", target, "-o"});
        ASSERT_TRUE(bytes);
        QImage image;
        // No format is named, so Qt recognises it from the bytes and the same line serves for both
        // PNG and BMP.
        ASSERT_TRUE(
            image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), int(bytes->size())));
        EXPECT_TRUE(sameColors(capture, image));
    }
    EXPECT_EQ(clipboard_.picture(), capture) << "read back by this process";
    // The next copy of that size after a compacted one still replaces it.
    capture.fill(rgbColor(1, 2, 3));
    clipboard_.setPicture(capture);
    EXPECT_FALSE(clipboard_.holdsCompactPicture());
    const auto image = clipboardImage();
    ASSERT_TRUE(image);
    EXPECT_TRUE(sameColors(capture, *image));
}

TEST_F(ClipboardEditor, AClosedDialogsCaptureStaysOnTheClipboardCompacted) {
    TMain1& dialog = createDialog(); // the automatic copy is on by default
    // Taken before the dialog is destroyed. The automatic copy is made without adjustments, so the
    // source is the right picture to compare with.
    const Picture capture = dialog.workingPictures().source();
    dialog_.reset();
    clipboard_.compact();
    ASSERT_TRUE(waitFor([&] { return clipboard_.holdsCompactPicture(); }, 10s));
    const auto image = clipboardImage();
    ASSERT_TRUE(image);
    EXPECT_TRUE(sameColors(capture, *image));
}

TEST_F(ClipboardEditor, ACaptureInTheScreensMemoryIsReadThereUntilTheCycleEndsThenCopiedOut) {
    // Memory lent as the screen service lends its segment, written over by each grab.
    constexpr int kWidth = 97;
    constexpr int kHeight = 61;
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    // The number of owners of this memory tells whether someone still reads it: 1 means that only
    // the test holds it. The deleter is given because the memory comes from an array new.
    std::shared_ptr<uint8_t> segment(new uint8_t[bytes], std::default_delete<uint8_t[]>());
    // Writes a pattern that depends on the seed straight into the segment, as a new capture would.
    // Whoever still reads the segment sees its picture change.
    const auto grab = [&](int seed) {
        Picture lent = Picture::overLentStorage(kWidth, kHeight, PixelFormat::Display, segment);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                lent.setPixel(x, y, rgbColor(x * 3 + seed, y * 4 ^ seed, (x + y + seed) & 0xFF));
        return lent;
    };
    // The ways in which the clipboard lets go of the segment: compacting at the end of the cycle,
    // a copy of its own before the next grab, or losing the clipboard to another program.
    enum class End { CycleEnds, GrabInTheCycle, AnotherProgramCopies };
    for (const End end : {End::CycleEnds, End::GrabInTheCycle, End::CycleEnds,
                          End::AnotherProgramCopies}) {
        SCOPED_TRACE(int(end));
        Picture capture = grab(int(end) * 50 + int(segment.use_count()));
        // This copy has pixels of its own. The count of 1 checked further down could not be
        // reached if it still held the segment.
        const Picture expected = capture;
        clipboard_.setPicture(capture);
        // Drops the test's picture, so an owner beyond the test itself can only be the clipboard.
        capture = Picture(); // the dialog closes
        EXPECT_GT(segment.use_count(), 1) << "copied while the user waits";
        if (end == End::AnotherProgramCopies) {
            ChildProcess offering;
            writeFile(environment_->root() + "/text.txt", "other");
            ASSERT_TRUE(offering.start({"xclip", "-quiet", "-selection", "clipboard", "-i",
                                        environment_->root() + "/text.txt"}));
            ASSERT_TRUE(
                waitFor([] { return QGuiApplication::clipboard()->text() == "other"; }, 5s));
            clipboard_.compact();
            EXPECT_EQ(segment.use_count(), 1);
            // The clipboard belongs to the other program now, so there is no picture left to
            // compare.
            continue;
        }
        const auto whileShared = clipboardImage();
        ASSERT_TRUE(whileShared);
        EXPECT_TRUE(sameColors(expected, *whileShared));
        if (end == End::CycleEnds)
            clipboard_.compact();
        else
            clipboard_.takeOwnCopy();
        // This has to hold before the next line, which overwrites the segment. A clipboard that
        // still read there would hand out the wrong picture.
        ASSERT_EQ(segment.use_count(), 1) << "the segment is still read";
        // The returned picture is not needed, only the overwriting. The check that follows passes
        // only if the clipboard kept pixels of its own.
        grab(200); // the next grab writes over the segment
        const auto image = clipboardImage();
        ASSERT_TRUE(image);
        EXPECT_TRUE(sameColors(expected, *image));
        EXPECT_EQ(clipboard_.picture(), expected) << "read back by this process";
    }
}

TEST_F(ClipboardEditor, EachCopyOfTheSameSizeReplacesTheOneBefore) {
    // Copies of one size follow each other into the same memory: every program that reads
    // gets the latest, whether the one before was read or not.
    const auto solid = [](Color c) {
        Picture p(64, 48, PixelFormat::Display);
        p.fill(c);
        return p;
    };
    const Color colours[] = {rgbColor(200, 10, 10), rgbColor(10, 200, 10), rgbColor(10, 10, 200)};
    for (size_t i = 0; i < std::size(colours); ++i) {
        SCOPED_TRACE(i);
        clipboard_.setPicture(solid(colours[i]));
        // Leaves the second colour unread, so the third pass shows that a copy nobody fetched is
        // replaced like any other.
        if (i == 1)
            continue; // this one nobody reads
        const auto image = clipboardImage();
        ASSERT_TRUE(image);
        EXPECT_TRUE(sameColors(solid(colours[i]), *image));
        EXPECT_EQ(clipboard_.picture(), solid(colours[i])) << "read back by this process";
    }
}

TEST_F(ClipboardEditor, APictureOfAnotherProgramPastesWithItsSizeAndTheDepthStays) {
    TMain1& dialog = createDialog();
    const PixelFormat depth = dialog.workingPictures().parameters().colorDepth;
    QImage offered(37, 21, QImage::Format_RGB888);
    // The factors keep the values within a byte: x reaches 36 and gives 216, y reaches 20 and
    // gives 240. No two pixels have the same colour, so a shifted or flipped paste would not
    // match.
    for (int y = 0; y < offered.height(); ++y)
        for (int x = 0; x < offered.width(); ++x)
            offered.setPixelColor(x, y, QColor(x * 6, y * 12, 200));
    ASSERT_TRUE(offered.save(QString::fromStdString(clipboardPng())));
    // Another program offers it, for as long as it runs.
    ChildProcess offering;
    ASSERT_TRUE(offering.start(
        {"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", clipboardPng()}));
    // The dialog's automatic copy made this process the owner; it learns of the new one
    // through the event loop, as it does between two clicks.
    ASSERT_TRUE(waitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, 5s));
    // The picture comes in with 24 bits, but only its size is taken over into the parameters,
    // while the colour depth stays as the dialog had it.
    dialog.SpeedButton4Click();
    const Picture& source = dialog.workingPictures().source();
    EXPECT_TRUE(sameColors(source, offered));
    EXPECT_EQ(dialog.workingPictures().parameters().width, 37);
    EXPECT_EQ(dialog.workingPictures().parameters().height, 21);
    EXPECT_EQ(dialog.workingPictures().parameters().colorDepth, depth);
    EXPECT_TRUE(ui_.events().empty());
}

TEST_F(ClipboardEditor, TextOnTheClipboardBeepsAndSaysThereIsNoPicture) {
    TMain1& dialog = createDialog();
    writeFile(environment_->root() + "/text.txt", "Hallo");
    ChildProcess offering;
    ASSERT_TRUE(offering.start(
        {"xclip", "-quiet", "-selection", "clipboard", "-i", environment_->root() + "/text.txt"}));
    // The automatic copy has made this process the owner. If the paste ran before the change was
    // noticed, it would find the dialog's own capture instead of the text.
    ASSERT_TRUE(waitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, 5s));
    ASSERT_TRUE(waitFor([] { return QGuiApplication::clipboard()->text() == "Hallo"; }, 5s));
    const Picture before = dialog.workingPictures().source();
    dialog.PastePicturefromClipboard1Click();
    // The entries are read by index below, so the number has to be right first. The beep comes
    // before the message.
    ASSERT_EQ(ui_.events().size(), 2u);
    EXPECT_EQ(ui_.events()[0].kind, UiEvent::Kind::Beep);
    EXPECT_EQ(ui_.events()[0].beep, platform::Beep::Exclamation);
    EXPECT_EQ(ui_.events()[1].kind, UiEvent::Kind::Information);
    EXPECT_EQ(ui_.events()[1].text, "Kein Bild in der Zwischenablage");
    EXPECT_TRUE(dialog.workingPictures().source() == before);
}

TEST_F(ClipboardEditor, APictureThatCannotBePastedBeepsAndSaysWhy) {
    const struct {
        const char* fixture;
        const char* message;
    } cases[] = {
        {"own-damaged-data.png", "Bild in der Zwischenablage fehlerhaft"},
        {"own-20000x20000.png", "Bild in der Zwischenablage zu gross"},
    };
    TMain1& dialog = createDialog();
    const Picture before = dialog.workingPictures().source();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ChildProcess offering;
        ASSERT_TRUE(
            offering.start({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i",
                            std::string(KAPTURIX_CLIPBOARD_FIXTURES "/") + c.fixture}));
        // Waits until the other program owns the clipboard and offers an image. The data pointer
        // is tested before use, since it may be null.
        ASSERT_TRUE(waitFor(
            [] {
                const QMimeData* data = QGuiApplication::clipboard()->mimeData();
                return !QGuiApplication::clipboard()->ownsClipboard() && data && data->hasImage();
            },
            5s));
        // Each case must cause exactly one beep and one message, so those of the case before are
        // dropped.
        ui_.clearEvents();
        dialog.PastePicturefromClipboard1Click();
        ASSERT_EQ(ui_.events().size(), 2u);
        EXPECT_EQ(ui_.events()[0].kind, UiEvent::Kind::Beep);
        EXPECT_EQ(ui_.events()[0].beep, platform::Beep::Exclamation);
        EXPECT_EQ(ui_.events()[1].kind, UiEvent::Kind::Information);
        EXPECT_EQ(ui_.events()[1].text, c.message);
        EXPECT_TRUE(dialog.workingPictures().source() == before);
        // Ends this offer before the next pass. Otherwise the wait there could be satisfied by the
        // old image.
        offering.stop();
    }
}

TEST_F(ClipboardEditor, TheEditorGetsTheShownPictureAsABitmapAndAPlantedLinkIsReplaced) {
    RecordingBitmapHandler handler(*environment_);
    const std::string folder = environment_->runtimeDir() + "/kapturix";
    const std::string file = folder + "/~MyBitmap.Bmp";
    const std::string victim = environment_->root() + "/victim";
    ASSERT_TRUE(writeFile(victim, "precious"));
    // The folder and the link have to be there before the picture is edited, so the dialog finds
    // its file name already taken.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Writing through the link would change the file it points to. The check at the end that this
    // file still reads "precious" shows that the link was replaced and not followed.
    ASSERT_EQ(symlink(victim.c_str(), file.c_str()), 0);
    TMain1& dialog = createDialog();
    // Makes the shown picture differ from the source, so the comparison tells which of the two was
    // handed over.
    dialog.form.CheckBox5->setChecked(true); // mirrored
    dialog.SpeedButton5Click();
    ASSERT_TRUE(waitFor([&] { return handler.copy().has_value(); }, 10s)) << handler.opened();
    // The list holds this one path and nothing else, so the program was started once.
    EXPECT_EQ(handler.opened(), file + "\n");
    const std::string bytes = *handler.copy();
    const Picture opened = files::readBitmapFile(
        files::ByteSource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(sameColors(opened, toQImage(dialog.workingPictures().shown())));
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_TRUE(ui_.events().empty());
}

TEST_F(ClipboardEditor, WithoutAProgramForBitmapsTheEditorIsNotFound) {
    TMain1& dialog = createDialog();
    // No handler is registered in this test, so the search for a program finds none.
    dialog.EditPicture1Click();
    ASSERT_EQ(ui_.events().size(), 2u);
    EXPECT_EQ(ui_.events()[0].kind, UiEvent::Kind::Beep);
    EXPECT_EQ(ui_.events()[0].beep, platform::Beep::Exclamation);
    EXPECT_EQ(ui_.events()[1].text, "Bild Bearbeiter nicht gefunden !");
    struct stat info {};
    // The picture is written before a program is looked for, and a failed search does not remove
    // it.
    EXPECT_EQ(stat((environment_->runtimeDir() + "/kapturix/~MyBitmap.Bmp").c_str(), &info), 0)
        << "the file stays written";
}

} // namespace

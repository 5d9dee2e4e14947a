// The capture dialog on the headless desktop: its capture, its picture options and their rebuilds.
#include "capture/CaptureSequence.h"
#include "capture/GetRectangle.h"
#include "capture/ScreenGrab.h"
#include "dialog/Main.h"
#include "picture/Picture.h"
#include "picture/PictureImage.h"
#include "platform/fake/ScriptedUi.h"
#include "platform/x11/X11Screen.h"
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "tests/desktop/DialogFixture.h"
#include "tests/support/Desktop.h"
#include "tests/support/PictureChecks.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace kapturix;
using namespace kapturix::test;
using platform::ScopedService;
using platform::ScreenRect;

namespace {

// The three channels differ, so a mix-up of red and blue would show. Inversion turns this colour
// into (35, 225, 215), and a brightness of 50 into (255, 80, 90), where red stops at 255 instead
// of reaching 270.
constexpr Color kProbeColor = rgbColor(220, 30, 40);
// The client area covers x 60 to 259 and y 80 to 229, so the probe point at (150, 150) lies at
// least 70 pixels inside each edge. The frame comes on top of this area.
const QRect kProbeGeometry(60, 80, 200, 150);
// A point well inside the probe window, in screen (and so in source picture) coordinates.
constexpr int kProbeX = 150;
constexpr int kProbeY = 150;

// A top-level window of one colour, out of the way of the centred dialog.
class ProbeWindow : public QWidget {
public:
    // The colour goes in through the palette's Window role, which Qt fills the background from.
    // Tests can therefore look for exactly kProbeColor on the screen.
    ProbeWindow() {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(colorRed(kProbeColor), colorGreen(kProbeColor),
                                                  colorBlue(kProbeColor)));
        setPalette(palette);
        setAutoFillBackground(true);
        setWindowTitle("Kapturix dialog probe");
        setGeometry(kProbeGeometry);
    }
};

// Reads one pixel of the live screen by copying an area of one by one into a small picture. The
// right and bottom edges of the area are exclusive, hence the x + 1 and y + 1.
Color screenPixel(int x, int y) {
    Picture probe(1, 1, PixelFormat::Display);
    platform::screen().copyArea({x, y, x + 1, y + 1}, probe);
    return probe.pixel(0, 0);
}

// The result is in screen coordinates, as clickAt() takes them, and holds only as long as the
// window stays where it is.
QPoint centreOf(const QWidget& widget) {
    return widget.mapToGlobal(widget.rect().center());
}

// Answers the next colour dialog: with `chosen` (OK) or, without one, with Cancel; `seen` is
// called on the dialog first.
void answerColorDialog(std::optional<QColor> chosen,
                       std::function<void(QColorDialog&)> seen = nullptr) {
    // The dialog runs modally inside the click that opens it, so the answer has to be scheduled
    // before that click and fires from the dialog's own event loop. The function sits on the heap
    // because it outlives this call and hands itself to the next timer.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        // The cast gives null both when nothing modal is open and when the modal widget is of
        // another class. In either case it looks again 20 ms later, with no limit on the number of
        // tries.
        if (!dialog) {
            QTimer::singleShot(20, *poll);
            return;
        }
        // This runs while the dialog is still untouched, so the callback sees the preset colour
        // and the custom colours as the program gave them.
        if (seen)
            seen(*dialog);
        if (chosen) {
            // The colour has to be set before accept(), because accepting takes whatever colour is
            // current at that moment.
            dialog->setCurrentColor(*chosen);
            dialog->accept();
        } else {
            dialog->reject();
        }
    };
    QTimer::singleShot(20, *poll);
}

// Closes the rectangle selection window, as a user may, once it is shown: nothing is cut.
void closeTheSelectionWindowWhenItShows() {
    // Polls as answerColorDialog() does. It has to be called before the dialog is created, since
    // the creation does not return while the selection window is open.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll] {
        if (auto* selection = qobject_cast<TGetRectangleForm1*>(QApplication::activeModalWidget()))
            selection->close();
        else
            QTimer::singleShot(20, *poll);
    };
    QTimer::singleShot(20, *poll);
}

// Puts a window of known colour on the desktop before a test creates the dialog, so each desktop
// capture has a pixel whose value is known beforehand. The tests then compare that pixel in the
// shown picture and count the rebuilds it took to get there.
class CaptureDialog : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // A failed ASSERT in the base SetUp() only leaves that function, so without this check the
        // probe would be shown on a desktop that was not set up.
        if (HasFatalFailure())
            return;
        probe_ = std::make_unique<ProbeWindow>();
        probe_->show();
        // Framed, activated and painted where it asked to be: the window manager activates a
        // window last, once it has framed and placed it.
        const auto probe = WindowId(probe_->winId());
        // The optional results are tested before they are dereferenced. The pixel is compared
        // last, so the screen is read only once the window is active, framed and in place.
        const auto settled = [&] {
            const auto geometry = rootGeometry(probe);
            const auto frame = frameExtents(probe);
            return activeWindow() == probe && frame && !frame->isZero() && geometry &&
                   geometry->x == kProbeGeometry.x() && geometry->y == kProbeGeometry.y() &&
                   screenPixel(kProbeX, kProbeY) == kProbeColor;
        };
        ASSERT_TRUE(waitFor(settled, 10s)) << "the probe window did not settle";
    }
    // Reads the picture after the adjustments, not the source. With a frame of n pixels the
    // capture's (x, y) is found at (x + n, y + n).
    Color shownPixel(int x, int y) const { return dialog_->workingPictures().shown().pixel(x, y); }
    // Counts from the dialog's creation, so after a creation without errors the first user action
    // brings it to 2.
    int rebuilds() const { return dialog_->rebuildCount(); }

    std::unique_ptr<ProbeWindow> probe_;
};

} // namespace

TEST_F(CaptureDialog, CreationCapturesTheDesktopAndShowsItUnchanged) {
    // The desktop is grabbed a second time right after the creation and serves as the reference.
    // The comparison holds only if nothing on the screen changes between the two grabs.
    TMain1& dialog = createDialog();
    Picture screenNow;
    const ScreenRect area = GrabDesktop(ReadScreenArea(), screenNow);

    EXPECT_EQ(dialog.screenArea(), area);
    EXPECT_TRUE(host_.cycle().AdjustmentsLive);
    EXPECT_EQ(rebuilds(), 1);
    // The busy pointer came up once for the whole creation and is down again by the time the
    // creation returns.
    EXPECT_EQ(ui_.busyPointerShownCount(), 1);
    EXPECT_FALSE(ui_.busyPointerShown());
    const WorkingPictures& pictures = dialog.workingPictures();
    EXPECT_EQ(pictures.parameters().width, area.width());
    EXPECT_EQ(pictures.parameters().height, area.height());
    EXPECT_EQ(pictures.parameters().colorDepth, PixelFormat::Display);
    EXPECT_TRUE(sameColors(pictures.source(), screenNow));
    EXPECT_TRUE(sameColors(pictures.shown(), screenNow));
    EXPECT_EQ(shownPixel(kProbeX, kProbeY), kProbeColor);

    // The preview holds the shown picture at its own size, scrolled to its corner.
    const QImage shown = dialog.form.Image1->picture();
    EXPECT_EQ(dialog.form.Image1->size(), QSize(area.width(), area.height()));
    // QImage counts pictures of different formats as unequal even when their colours agree, so
    // both sides are brought to the same format first.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32),
              toQImage(pictures.shown()).convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(dialog.form.Image1->pos(), QPoint(0, 0));
    EXPECT_EQ(dialog.form.ScrollBox1->horizontalScrollBar()->value(), 0);
}

TEST_F(CaptureDialog, ADialogShownOnceCapturedIsNotInItsOwnPicture) {
    Picture before;
    // Grabbed while no dialog exists. If the dialog got into its own capture, the shown picture
    // would differ from this one.
    GrabDesktop(ReadScreenArea(), before);
    // Made at the cycle, as the resident's first cycle makes it, and built ahead with its
    // native window, as later cycles find it, before the options it is created from changed.
    const struct {
        const char* name;
        bool builtAhead;
        QPoint stored; // (0, 0): centred
        int32_t copies;
    } cases[] = {{"made at the cycle", false, {0, 0}, 1}, {"built ahead", true, {600, 300}, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog of the previous pass has to be gone from the screen before the next capture,
        // which is compared with the same reference.
        dialog_.reset();
        // The window is built before the three options below change. Position and number of copies
        // must therefore be taken from the options when the dialog is put to use, not when it was
        // built.
        std::unique_ptr<TMain1> ahead = c.builtAhead ? TMain1::buildAhead(host_) : nullptr;
        setupOptions().PositionX = c.stored.x();
        setupOptions().PositionY = c.stored.y();
        setupOptions().Copies = c.copies;
        TMain1& dialog = ahead ? createDialog(std::move(ahead), TMain1::Showing::OnceCaptured)
                               : createDialog(TMain1::Showing::OnceCaptured);
        bool drawn = false;
        // Connected only after the creation, so the flag stands for a painting that happens later,
        // in the event loop.
        QObject::connect(dialog.form.Image1, &PreviewImage::pictureDrawn, [&] { drawn = true; });
        EXPECT_TRUE(dialog.isVisible()) << "showing while the picture was built";
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        EXPECT_TRUE(sameColors(dialog.workingPictures().shown(), before));
        EXPECT_EQ(rebuilds(), 1);
        EXPECT_EQ(dialog.form.StaticText2->text(), QString::number(c.copies));
        // Its frame where the program asked, as for a dialog shown after its creation.
        const QPoint asked(setupOptions().PositionX, setupOptions().PositionY);
        if (!c.stored.isNull()) {
            EXPECT_EQ(asked, c.stored);
        }
        const auto window = WindowId(dialog.winId());
        // Works out the corner of the frame from the client area: a client at (605, 325) inside a
        // frame with 5 pixels on the left and 25 on top gives (600, 300). Until the frame is known
        // the answer is (-1, -1), which keeps the wait below going.
        const auto placed = [&] {
            const auto client = rootGeometry(window);
            const auto frame = frameExtents(window);
            return client && frame && !frame->isZero()
                       ? QPoint(client->x - frame->left, client->y - frame->top)
                       : QPoint(-1, -1);
        };
        // Both views have to agree: where the X server has the framed window, and where Qt
        // believes it to be. Qt's pos() of a top-level window includes the frame, so the two can
        // be compared directly.
        EXPECT_TRUE(waitFor([&] { return placed() == asked && dialog.pos() == asked; }, 3s))
            << placed().x() << ", " << placed().y() << " asked " << asked.x() << ", " << asked.y()
            << " dialog at " << dialog.x() << ", " << dialog.y();
        // Its window painted, the preview with the capture: the probe window's colour where
        // the probe was, at the preview's place on the screen.
        EXPECT_TRUE(waitFor([&] { return drawn; }, 3s));
        // The preview shows the picture at its own size, so a picture coordinate is also a
        // coordinate inside the preview widget and needs no scaling.
        const QPoint probeInPreview = dialog.form.Image1->mapToGlobal(QPoint(kProbeX, kProbeY));
        const QRect previewBox(dialog.form.ScrollBox1->viewport()->mapToGlobal(QPoint(0, 0)),
                               dialog.form.ScrollBox1->viewport()->size());
        // Outside the visible part of the scroll box the screen pixel would belong to something
        // else, and the colour check below would say nothing about the preview.
        ASSERT_TRUE(previewBox.contains(probeInPreview));
        // The drawing signal alone does not prove that the pixels have reached the screen, so the
        // screen itself is polled as well.
        EXPECT_TRUE(waitFor(
            [&] { return screenPixel(probeInPreview.x(), probeInPreview.y()) == kProbeColor; },
            3s));
    }
    dialog_.reset();

    // An error of the creation comes first; the dialog goes until the cycle shows it.
    setupOptions().Framed = true;
    // With 10000 pixels on each side the framed picture is 20000 wider and higher than the screen,
    // and building it fails.
    setupOptions().FrameSize = 10000;
    TMain1& failed = createDialog(TMain1::Showing::OnceCaptured);
    EXPECT_FALSE(failed.isVisible());
    EXPECT_EQ(eventsOf(platform::UiEvent::Kind::Error).size(), 1u);
    failed.showForCycle();
    EXPECT_TRUE(failed.isVisible());
}

// One way of starting a cycle and the picture it must lead to. The first three values go into the
// cycle and the options before the dialog is created.
struct GrabCase {
    const char* name;
    bool captureWindow;
    bool openedFromTray;
    int32_t hotkeyFunction;
    // ProbeWindowFrame means the window together with its title bar and borders, and Nothing an
    // empty picture of 0 x 0.
    enum { Desktop, ProbeWindowFrame, Nothing } picture;
};

class CaptureDialogGrabs : public CaptureDialog, public ::testing::WithParamInterface<GrabCase> {};

// Lets a failing test print the name of its case, where GoogleTest would otherwise list the bytes
// of the struct. The other case types below do the same.
void PrintTo(const GrabCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(CaptureDialogGrabs, TheCycleDecidesWhatIsGrabbed) {
    const GrabCase& c = GetParam();
    host_.cycle().CaptureWindow = c.captureWindow;
    host_.cycle().OpenedFromTray = c.openedFromTray;
    setupOptions().Hotkeyfunction = c.hotkeyFunction;
    const auto probe = WindowId(probe_->winId());
    // SetUp() has waited until the probe had both a geometry and a frame, so the two optionals can
    // be dereferenced here.
    const Rect client = *rootGeometry(probe);
    const FrameExtents frame = *frameExtents(probe);
    QSize expected(0, 0);
    // The size is taken from the live desktop, so the test does not depend on a resolution. For a
    // window with borders of 1 and a title bar of 20, the client of 200 x 150 would give 202 x
    // 171. For Nothing the size stays 0 x 0.
    if (c.picture == GrabCase::Desktop)
        expected = QSize(ReadScreenArea().width(), ReadScreenArea().height());
    else if (c.picture == GrabCase::ProbeWindowFrame)
        expected = QSize(client.width + frame.left + frame.right,
                         client.height + frame.top + frame.bottom);

    // A rectangle function opens the selection window only when the cycle did not come from the
    // tray. Without the scheduled close, createDialog() would wait there for a user.
    if (IsRectangleFunction(c.hotkeyFunction) && !c.openedFromTray)
        closeTheSelectionWindowWhenItShows();
    TMain1& dialog = createDialog();
    const WorkingPictures& pictures = dialog.workingPictures();
    EXPECT_EQ(QSize(pictures.source().width(), pictures.source().height()), expected);
    EXPECT_EQ(QSize(pictures.shown().width(), pictures.shown().height()), expected);
    EXPECT_EQ(pictures.parameters().width, expected.width());
    // One rebuild runs even when the selection was closed and the picture is empty, and the
    // adjustments go live all the same.
    EXPECT_EQ(rebuilds(), 1);
    EXPECT_TRUE(host_.cycle().AdjustmentsLive);
    if (c.picture == GrabCase::ProbeWindowFrame) {
        // The picture begins at the corner of the frame, so the frame's extents are added to get
        // 10 pixels into the client area.
        EXPECT_EQ(shownPixel(frame.left + 10, frame.top + 10), kProbeColor);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, CaptureDialogGrabs,
    ::testing::Values(GrabCase{"DesktopKey", false, false, 0, GrabCase::Desktop},
                      GrabCase{"WindowKey", true, false, 0, GrabCase::ProbeWindowFrame},
                      // The selection window closed without a cut yields no picture.
                      GrabCase{"RectangleKey", false, false, 4, GrabCase::Nothing},
                      GrabCase{"RectangleFunctionFromTheTray", false, true, 5, GrabCase::Desktop}),
    [](const auto& info) { return std::string(info.param.name); });

// Options stored before the dialog exists, and what its first rebuild must make of them.
struct StoredCase {
    const char* name;
    std::function<void(SetupOptions&)> store;
    Color probe;            // the probe's colour in the first shown picture
    QString brightnessText; // StaticText4
    int brightnessBar;      // ScrollBar1's position
    int extra;              // frame pixels added on each side
};

class CaptureDialogStored : public CaptureDialog,
                            public ::testing::WithParamInterface<StoredCase> {};

void PrintTo(const StoredCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(CaptureDialogStored, StoredOptionsTakeEffectInTheFirstRebuildOnly) {
    const StoredCase& c = GetParam();
    c.store(setupOptions());
    // Kept as a copy, because setting the controls fires their handlers, which write to the same
    // options. The checks at the end compare against this state.
    const SetupOptions stored = setupOptions();
    TMain1& dialog = createDialog();

    EXPECT_EQ(rebuilds(), 1) << "nothing is rebuilt before the adjustments are live";
    EXPECT_EQ(ui_.busyPointerShownCount(), 1);
    // A frame of three moves the capture to the right and down, so the probe is looked up at (153,
    // 153), and the picture is 6 pixels wider than the screen.
    EXPECT_EQ(shownPixel(kProbeX + c.extra, kProbeY + c.extra), c.probe);
    EXPECT_EQ(dialog.workingPictures().shown().width(), dialog.screenArea().width() + 2 * c.extra);
    EXPECT_EQ(dialog.form.StaticText4->text(), c.brightnessText);
    EXPECT_EQ(dialog.form.ScrollBar1->value(), c.brightnessBar);
    EXPECT_EQ(dialog.form.CheckBox3->isChecked(), stored.Inverted);
    // Black and white switches off the grey box and the brightness bar, though the bar still shows
    // the stored value.
    EXPECT_EQ(dialog.form.CheckBox1->isEnabled(), !stored.Monochrom);
    EXPECT_EQ(dialog.form.ScrollBar1->isEnabled(), !stored.Monochrom);
    EXPECT_TRUE(dialog.form.CheckBox7->isChecked() && dialog.form.CheckBox8->isChecked() &&
                dialog.form.CheckBox9->isChecked());
    // The handlers that fired wrote back what they were set from.
    EXPECT_EQ(setupOptions().Inverted, stored.Inverted);
    EXPECT_EQ(setupOptions().Monochrom, stored.Monochrom);
    EXPECT_EQ(setupOptions().Brightness, stored.Brightness);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CaptureDialogStored,
    ::testing::Values(StoredCase{"Inverted", [](SetupOptions& o) { o.Inverted = true; },
                                 rgbColor(35, 225, 215), "0", 0, 0},
                      StoredCase{"Brightness", [](SetupOptions& o) { o.Brightness = 50; },
                                 rgbColor(255, 80, 90), "50", 50, 0},
                      StoredCase{"BrightnessThenInversion",
                                 [](SetupOptions& o) {
                                     // The order matters to the result: brightness first gives
                                     // (255, 80, 90) and then (0, 175, 165) after inversion. The
                                     // other way round, red would become 35 and then 85.
                                     o.Inverted = true;
                                     o.Brightness = 50;
                                 },
                                 rgbColor(0, 175, 165), "50", 50, 0},
                      // The bar keeps to its range, the number shows what is stored.
                      StoredCase{"BrightnessBeyondTheRange",
                                 [](SetupOptions& o) { o.Brightness = 200; },
                                 rgbColor(255, 157, 167), "200", 127, 0},
                      // Black and white ignores the brightness: the probe's red is nearer to black.
                      StoredCase{"BlackAndWhiteIgnoresBrightness",
                                 [](SetupOptions& o) {
                                     // With the brightness applied, the probe would be (255, 80,
                                     // 90), whose squared distance is 79525 to black and 57850 to
                                     // white. It would then turn white, so a black result shows
                                     // that the brightness was left out.
                                     o.Monochrom = true;
                                     o.Brightness = 50;
                                 },
                                 kBlack, "50", 50, 0},
                      StoredCase{"FrameOfThree",
                                 [](SetupOptions& o) {
                                     // The probe keeps its colour, since a frame adds pixels
                                     // around the capture without touching those inside.
                                     o.Framed = true;
                                     o.FrameSize = 3;
                                 },
                                 kProbeColor, "0", 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureDialog, TickingInvertedThroughTheCheckBoxInvertsTheShownPicture) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    const QPoint box = centreOf(*dialog.form.CheckBox3);
    // The box's caption starts a few pixels right of its left edge; click on the indicator.
    ASSERT_TRUE(clickAt(dialog.form.CheckBox3->mapToGlobal(QPoint(8, 8)).x(), box.y()));
    // The click travels through the X server and arrives in the event loop, so the rebuild has to
    // be waited for. The click() further down runs its handlers before it returns and can be
    // checked at once.
    ASSERT_TRUE(waitFor([&] { return rebuilds() == 2; }, 5s));
    EXPECT_TRUE(dialog.form.CheckBox3->isChecked());
    EXPECT_TRUE(setupOptions().Inverted);
    EXPECT_EQ(shownPixel(kProbeX, kProbeY), rgbColor(35, 225, 215));

    dialog.form.CheckBox3->click();
    EXPECT_EQ(rebuilds(), 3);
    EXPECT_EQ(shownPixel(kProbeX, kProbeY), kProbeColor);
}

TEST_F(CaptureDialog, DraggingTheBrightnessBarRebuildsOnceAtTheEnd) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    QScrollBar& bar = *dialog.form.ScrollBar1;
    // The style needs a filled option to say where the thumb is. QScrollBar's own
    // initStyleOption() is protected, so the fields the style works from are copied by hand.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    const QRect handle = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, &bar);
    const QPoint start = bar.mapToGlobal(handle.center());

    ASSERT_TRUE(movePointer(start.x(), start.y()));
    ASSERT_EQ(runCommand({"xdotool", "mousedown", "1"}).exitCode, 0);
    // The press has to be taken by the thumb before the pointer moves, otherwise the first
    // movement would not count as a drag.
    ASSERT_TRUE(waitFor([&] { return bar.isSliderDown(); }, 3s));
    // Moves in four steps of 10 pixels and gives the bar up to 2 seconds to follow each. A step
    // that does not change the position is no failure in itself, as only the end position is
    // checked.
    for (int dx = 10; dx <= 40; dx += 10) {
        ASSERT_TRUE(movePointer(start.x() + dx, start.y()));
        const int before = bar.sliderPosition();
        waitFor([&] { return bar.sliderPosition() != before; }, 2s);
    }
    const int dragged = bar.sliderPosition();
    // A drag that went nowhere would let the checks on the text, the option and the colour pass
    // without showing anything.
    EXPECT_GT(dragged, 0);
    EXPECT_EQ(rebuilds(), 1) << "no rebuild while the thumb is held";
    EXPECT_EQ(dialog.form.StaticText4->text(), QString::number(dragged));
    // Text and option follow the thumb during the drag, while the picture waits for the release.
    EXPECT_EQ(setupOptions().Brightness, dragged);

    ASSERT_EQ(runCommand({"xdotool", "mouseup", "1"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return !bar.isSliderDown(); }, 3s));
    // The release rebuilds at once; what it may have queued has run after this.
    ASSERT_TRUE(runPostedEvents());
    EXPECT_EQ(rebuilds(), 2);
    EXPECT_EQ(setupOptions().Brightness, dragged);
    // Only red can run over: a drag to 20 gives (240, 50, 60), one to 50 gives (255, 80, 90).
    // Green and blue reach at most 157 and 167 at the bar's maximum of 127 and need no limit.
    const int raised = std::min(255, 220 + dragged);
    EXPECT_EQ(shownPixel(kProbeX, kProbeY),
              rgbColor(uint8_t(raised), uint8_t(30 + dragged), uint8_t(40 + dragged)));
}

// A single slider action, with the bar's value before and after it.
struct StepCase {
    const char* name;
    QAbstractSlider::SliderAction action;
    int start;
    int position;
};

class CaptureDialogSteps : public CaptureDialog, public ::testing::WithParamInterface<StepCase> {};

void PrintTo(const StepCase& c, std::ostream* out) {
    *out << c.name;
}

// Arrows, page clicks and keys trigger these actions one at a time; each is a whole scroll.
TEST_P(CaptureDialogSteps, EachStepOfTheContrastBarIsAWholeScroll) {
    const StepCase& c = GetParam();
    // Stored before the creation, so the starting value is part of the first rebuild and the
    // action alone accounts for the second.
    setupOptions().Contrast = c.start;
    TMain1& dialog = createDialog();
    dialog.form.ScrollBar2->triggerAction(c.action);
    // This holds at the limit too, where the value stays at -127. The rebuild therefore has to
    // come from the end of the scroll and not from a changed value.
    EXPECT_EQ(rebuilds(), 2);
    EXPECT_EQ(dialog.form.ScrollBar2->value(), c.position);
    EXPECT_EQ(dialog.form.StaticText5->text(), QString::number(c.position));
    EXPECT_EQ(setupOptions().Contrast, c.position);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, CaptureDialogSteps,
    ::testing::Values(StepCase{"ArrowUp", QAbstractSlider::SliderSingleStepAdd, 0, 1},
                      StepCase{"ArrowDown", QAbstractSlider::SliderSingleStepSub, 0, -1},
                      StepCase{"PageUp", QAbstractSlider::SliderPageStepAdd, 5, 6},
                      StepCase{"ToMaximum", QAbstractSlider::SliderToMaximum, 0, 127},
                      // A step at the end of the range stays there, and still ends a scroll.
                      StepCase{"AtTheLimit", QAbstractSlider::SliderSingleStepSub, -127, -127}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureDialog, ColorDialogOffersTheSixteenCustomColours) {
    // As the form gives them: blue in the high byte.
    const char* const given[16] = {"EEEEEE", "DDDDEE", "DDEEDD", "EEDDDD", "DDDDDD", "99EEEE",
                                   "EEEEAA", "AAAAEE", "E0E0E0", "D0D0D0", "C0C0C0", "B0B0B0",
                                   "A0A0A0", "909090", "808080", "707070"};
    TMain1& dialog = createDialog();
    std::vector<QColor> offered;
    // The callback runs inside Panel3Click(), so the colours are collected by the time that call
    // returns, and the references it holds are still valid.
    answerColorDialog(std::nullopt, [&](QColorDialog& shown) {
        EXPECT_EQ(&shown, dialog.ColorDialog1);
        EXPECT_TRUE(shown.testOption(QColorDialog::DontUseNativeDialog));
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            offered.push_back(QColorDialog::customColor(i));
    });
    dialog.Panel3Click();
    // The loop below indexes sixteen entries, so a shorter list has to stop the test here.
    ASSERT_EQ(offered.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        // Taken apart from the low byte up: DDDDEE gives red EE, green DD and blue DD, and 99EEEE
        // gives red EE, green EE and blue 99.
        const uint32_t bgr = QString(given[i]).toUInt(nullptr, 16);
        EXPECT_EQ(offered[size_t(i)], QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, bgr >> 16))
            << "Color" << char('A' + i);
    }
}

TEST_F(CaptureDialog, AnErrorOfTheCreationIsShownAndTheDialogGoesOnUsable) {
    setupOptions().Framed = true;
    setupOptions().FrameSize = 10000; // a framed screen far beyond what a picture may take
    TMain1& dialog = createDialog();

    const ScreenRect screen = dialog.screenArea();
    ASSERT_EQ(ui_.events().size(), 1u);
    const platform::UiEvent& shown = ui_.events().front();
    EXPECT_EQ(shown.kind, platform::UiEvent::Kind::Error);
    EXPECT_EQ(shown.title, "Kapturix");
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with the message. What follows the size is left open. A screen 1280 wide
    // would be reported as 21280.
    EXPECT_EQ(shown.text.rfind(
                  "Bild zu gross für den Speicher: " + std::to_string(screen.width() + 20000) +
                      " x " + std::to_string(screen.height() + 20000) + " Pixel",
                  0),
              0u)
        << shown.text;
    // The capture was done and the adjustments are live: taking the frame off shows it.
    EXPECT_TRUE(host_.cycle().AdjustmentsLive);
    // The rebuild that failed is not counted, so the first one that succeeds brings the count to
    // 1.
    EXPECT_EQ(rebuilds(), 0);
    dialog.form.CheckBox6->setChecked(false);
    EXPECT_EQ(rebuilds(), 1);
    EXPECT_EQ(dialog.workingPictures().shown().width(), screen.width());
    EXPECT_EQ(dialog.workingPictures().shown().height(), screen.height());
    EXPECT_FALSE(setupOptions().Framed);
    EXPECT_EQ(ui_.events().size(), 1u);
}

TEST_F(CaptureDialog, TheColourDialogKeepsNoSettingsFileOfItsOwn) {
    // Two passes, so that a dialog created after a colour was added and taken in the same process
    // is covered as well.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        TMain1& dialog = createDialog();
        // The user adds a custom colour and takes it.
        answerColorDialog(QColor(1, 2, 3),
                          [](QColorDialog&) { QColorDialog::setCustomColor(2, QColor(1, 2, 3)); });
        dialog.Panel3Click();
        // The dialog is destroyed before the files are looked for, so anything written on closing
        // would be found too.
        dialog_.reset();
        EXPECT_FALSE(readFile(environment_->configHome() + "/QtProject.conf"));
        // Wherever Qt's own settings of this process would go.
        const QString qtSettings = QSettings(QSettings::UserScope, "QtProject").fileName();
        EXPECT_FALSE(QFileInfo::exists(qtSettings)) << qtSettings.toStdString();
    }
}

TEST_F(CaptureDialog, ASwatchChangeAloneLeavesTheShownPictureUnchanged) {
    setupOptions().ColorSwap = true; // black and white trade places
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    // Held for the comparison after the colour choice. With the swap of black and white in effect,
    // this picture depends on Color1, so an unwanted rebuild could change it.
    const Picture before = dialog.workingPictures().shown();
    const QColor probe(colorRed(kProbeColor), colorGreen(kProbeColor), colorBlue(kProbeColor));

    // Cancel changes nothing; the dialog opens preset to the swatch's colour.
    QColor preset;
    // A default QColor is invalid, so preset.isValid() also tells when the dialog has been seen.
    answerColorDialog(std::nullopt, [&](QColorDialog& d) { preset = d.currentColor(); });
    const QPoint swatch = centreOf(*dialog.form.Panel3);
    ASSERT_TRUE(clickAt(swatch.x(), swatch.y()));
    ASSERT_TRUE(waitFor([&] { return preset.isValid(); }, 5s));
    // While the first dialog is still up it blocks input to the window below, so the second click
    // on the swatch has to wait until it is gone.
    waitFor([] { return QApplication::activeModalWidget() == nullptr; }, 2s);
    EXPECT_EQ(preset, QColor(Qt::black));
    EXPECT_EQ(setupOptions().Color1, int32_t(kBlack));

    // A confirmed choice changes the swatch and Color1, and rebuilds nothing.
    bool answered = false;
    answerColorDialog(probe, [&](QColorDialog&) { answered = true; });
    ASSERT_TRUE(clickAt(swatch.x(), swatch.y()));
    // Both conditions are needed, because before the dialog opens there is no modal widget either.
    ASSERT_TRUE(waitFor([&] { return answered && !QApplication::activeModalWidget(); }, 5s));
    EXPECT_EQ(setupOptions().Color1, int32_t(kProbeColor));
    EXPECT_EQ(dialog.form.Panel3->palette().color(QPalette::Window), probe);
    EXPECT_EQ(rebuilds(), 1);
    EXPECT_TRUE(dialog.workingPictures().shown() == before);

    // The next rebuild swaps the new first colour with white.
    dialog.form.CheckBox9->click();
    dialog.form.CheckBox9->click();
    EXPECT_EQ(rebuilds(), 3);
    EXPECT_EQ(shownPixel(kProbeX, kProbeY), kWhite);
}

// Each mask that is off costs one rebuild when it is ticked again, and the reset itself adds one:
// none off gives 1, red off gives 2, all three off give 4.
struct ResetCase {
    const char* name;
    bool red, green, blue; // mask states before "Zurück"
    int rebuilds;          // rebuilds "Zurück" runs
};

class CaptureDialogReset : public CaptureDialog, public ::testing::WithParamInterface<ResetCase> {};

void PrintTo(const ResetCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(CaptureDialogReset, ZurueckResetsBarsAndMasksAndKeepsTheRest) {
    const ResetCase& c = GetParam();
    setupOptions().Brightness = 40;
    setupOptions().Contrast = -30;
    setupOptions().Inverted = true;
    setupOptions().Monochrom = true;
    TMain1& dialog = createDialog();
    dialog.form.CheckBox7->setChecked(c.red);
    dialog.form.CheckBox8->setChecked(c.green);
    dialog.form.CheckBox9->setChecked(c.blue);
    // Counted after the masks were set, because unticking them runs rebuilds of its own. The
    // difference then belongs to the button alone.
    const int before = rebuilds();

    dialog.form.BitBtn1->click();
    EXPECT_EQ(rebuilds() - before, c.rebuilds);
    for (QScrollBar* bar : {dialog.form.ScrollBar1, dialog.form.ScrollBar2})
        EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(dialog.form.StaticText4->text(), "0");
    EXPECT_EQ(dialog.form.StaticText5->text(), "0");
    EXPECT_EQ(setupOptions().Brightness, 0);
    EXPECT_EQ(setupOptions().Contrast, 0);
    EXPECT_TRUE(dialog.form.CheckBox7->isChecked() && dialog.form.CheckBox8->isChecked() &&
                dialog.form.CheckBox9->isChecked());
    // Inversion and black and white stay, and so does the colour depth of black and white.
    EXPECT_TRUE(dialog.form.CheckBox3->isChecked());
    EXPECT_TRUE(dialog.form.CheckBox2->isChecked());
    // The reset keeps the 1-bit depth as long as the black and white box is ticked.
    EXPECT_EQ(dialog.workingPictures().parameters().colorDepth, PixelFormat::Bits1);
    EXPECT_EQ(dialog.workingPictures().parameters().width, dialog.screenArea().width());
    EXPECT_EQ(shownPixel(kProbeX, kProbeY), kWhite) << "black, inverted";
}

INSTANTIATE_TEST_SUITE_P(Masks, CaptureDialogReset,
                         ::testing::Values(ResetCase{"AllChecked", true, true, true, 1},
                                           ResetCase{"RedOff", false, true, true, 2},
                                           ResetCase{"AllOff", false, false, false, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureDialog, ZurueckTakesTheSourcesOwnDepthUnlessBlackAndWhite) {
    TMain1& dialog = createDialog();
    dialog.form.CheckBox2->click();
    EXPECT_EQ(dialog.workingPictures().parameters().colorDepth, PixelFormat::Bits1);
    // Unticking black and white brings back the depth of the source, which for a screen capture is
    // the display's.
    dialog.form.CheckBox2->click();
    EXPECT_EQ(dialog.workingPictures().parameters().colorDepth, PixelFormat::Display);
    dialog.form.BitBtn1->click();
    EXPECT_EQ(dialog.workingPictures().parameters().colorDepth, PixelFormat::Display);
    EXPECT_EQ(shownPixel(kProbeX, kProbeY), kProbeColor);
}

TEST_F(CaptureDialog, FrameWidthRebuildsOnlyWithTheFrame) {
    TMain1& dialog = createDialog();
    // The width starts at 1, so one click makes it 2. With the frame switched off this changes the
    // option and the label but not the picture.
    dialog.form.UpDown1->upButton()->click();
    EXPECT_EQ(setupOptions().FrameSize, 2);
    EXPECT_EQ(dialog.form.StaticText1->text(), "2");
    EXPECT_EQ(rebuilds(), 1);

    dialog.form.CheckBox6->click();
    EXPECT_EQ(rebuilds(), 2);
    EXPECT_EQ(dialog.workingPictures().shown().width(), dialog.screenArea().width() + 4);
    // Starting from 2, eight clicks reach the limit of 10 and the last four change nothing. Each
    // of the twelve still rebuilds, which takes the count from 2 to 14.
    for (int i = 0; i < 12; ++i)
        dialog.form.UpDown1->upButton()->click();
    EXPECT_EQ(setupOptions().FrameSize, 10) << "the up-down stops at 10";
    EXPECT_EQ(rebuilds(), 14);
    EXPECT_EQ(dialog.workingPictures().shown().width(), dialog.screenArea().width() + 20);

    // A press followed by a release on the label makes a click, which puts the width back to 1.
    // sendEvent() delivers both before it returns, so no waiting is needed.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.form.StaticText1, &press);
    QApplication::sendEvent(dialog.form.StaticText1, &release);
    EXPECT_EQ(setupOptions().FrameSize, 1);
    EXPECT_EQ(dialog.form.UpDown1->position(), 1);
    EXPECT_EQ(dialog.form.StaticText1->text(), "1");
    EXPECT_EQ(rebuilds(), 15);
    EXPECT_EQ(dialog.workingPictures().shown().width(), dialog.screenArea().width() + 2);
}

TEST_F(CaptureDialog, GetPictureOfKapturixGrabsTheDialogsOwnWindow) {
    setupOptions().Monochrom = true; // the colour depth must stay at 1 bit
    TMain1& dialog = createDialog();
    EXPECT_EQ(dialog.form.GetPictureofKapturix1->shortcut(), QKeySequence("Ctrl+G"));
    EXPECT_TRUE(dialog.form.File1->actions().contains(dialog.form.GetPictureofKapturix1));
    ASSERT_TRUE(showDialog());

    const auto id = WindowId(dialog.winId());
    const Rect client = *rootGeometry(id);
    const FrameExtents frame = *frameExtents(id);
    // The frame's extents are added around the client area, since the grab has to include the
    // title bar and the borders.
    const ScreenRect outer{client.x - frame.left, client.y - frame.top,
                           client.x + client.width + frame.right,
                           client.y + client.height + frame.bottom};
    Picture onScreen;
    // Grabbed before the key is pressed, as the reference. The window must look the same when the
    // dialog grabs itself, or the comparison below fails.
    GrabScreenArea(outer, dialog.screenArea(), onScreen);

    ASSERT_EQ(runCommand({"xdotool", "key", "ctrl+g"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return rebuilds() == 2; }, 5s));
    const WorkingPictures& pictures = dialog.workingPictures();
    EXPECT_EQ(pictures.source().width(), outer.width());
    EXPECT_EQ(pictures.source().height(), outer.height());
    EXPECT_TRUE(sameColors(pictures.source(), onScreen));
    EXPECT_EQ(pictures.parameters().width, outer.width());
    EXPECT_EQ(pictures.parameters().colorDepth, PixelFormat::Bits1);
    EXPECT_EQ(pictures.shown().format(), PixelFormat::Bits1);
    EXPECT_EQ(dialog.form.Image1->size(), QSize(outer.width(), outer.height()));
}

// A cut whose pixels come in a format of none of the codes (as a loaded file may have) makes
// the rebuilds use 24 bits; black and white stays 1 bit.
TEST(CaptureColourDepth, ASourceOfAnUnusualFormatIsRebuiltAt24Bits) {
    // The masks take bits 20 to 29, 10 to 19 and 0 to 9, and the top two bits stay unused.
    const ChannelLayout unusual{32, 0x3FF00000, 0x000FFC00, 0x000003FF}; // 10 bits a channel
    for (const bool blackAndWhite : {false, true}) {
        Picture source;
        bool live = false;
        int32_t number = 1;
        CaptureState state{source, {0, 0, 64, 64}, live, number};
        // Empty until the hook is called, so a depth that was never set fails the comparison as
        // well.
        std::optional<PixelFormat> depth;
        CaptureHooks hooks;
        // Plays the part of the selection window: it puts the cut into the source and returns its
        // area. No dialog or desktop takes part in this test.
        hooks.grabRectangle = [&] {
            source = Picture(8, 8, unusual);
            return std::optional<ScreenRect>(ScreenRect{0, 0, 8, 8});
        };
        hooks.autoCopyPicture = [] {};
        hooks.setPictureDimensions = [](int, int) {};
        hooks.setColorDepth = [&](PixelFormat d) { depth = d; };
        hooks.rebuildPicture = [] {};
        hooks.savePictureFile = [](const std::string&, int32_t number) { return number; };
        CaptureChoices choices;
        // One of the rectangle functions, so the capture goes through grabRectangle and not
        // through a grab of the screen.
        choices.hotkeyFunction = 4;
        choices.blackAndWhite = blackAndWhite;
        CaptureAtDialogCreation(choices, state, hooks);
        // Confirms that the layout matches none of the known formats. Otherwise a depth of 24 bits
        // would not show that the fallback was taken.
        ASSERT_EQ(source.format(), PixelFormat::Custom);
        EXPECT_EQ(depth, blackAndWhite ? PixelFormat::Bits1 : PixelFormat::Bits24);
    }
}

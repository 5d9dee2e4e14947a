// Grabs of the real X screen under a window manager: clamping, client areas, pointer, depths.
#include "capture/CaptureSequence.h"
#include "capture/ScreenGrab.h"
#include "picture/Picture.h"
#include "platform/fake/NullServices.h"
#include "platform/qt/QtClipboard.h"
#include "platform/x11/X11Screen.h"
#include "tests/support/Desktop.h"

#include <QApplication>
#include <QWidget>

// Xlib only for the second server; its `Screen` is not the service.
#include <X11/Xlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

using namespace kapturix;
using namespace kapturix::test;
using platform::GrabMethod;
using platform::PointerImage;
using platform::ScopedService;
using platform::ScreenRect;
using platform::X11Screen;

namespace {

// Within each colour the three channels differ, so a grab that exchanged red and blue could not
// pass: kGreen would read 60, 200, 20.
constexpr Color kRed = rgbColor(220, 30, 40);
constexpr Color kGreen = rgbColor(20, 200, 60);
constexpr Color kBlue = rgbColor(30, 60, 210);

// A top-level window of one colour at a place of its own choosing.
class SolidWindow : public QWidget {
public:
    SolidWindow(Color color, const QRect& geometry) {
        QPalette palette;
        palette.setColor(QPalette::Window,
                         QColor(colorRed(color), colorGreen(color), colorBlue(color)));
        setPalette(palette);
        setAutoFillBackground(true);
        setWindowTitle("Kapturix capture probe");
        // Qt's geometry leaves out the window manager's frame, so this rectangle is the client
        // area's. showAndSettle compares it with what the desktop reports once the window is
        // framed.
        setGeometry(geometry);
    }
    // winId() creates the native window if there is none yet, which lets showAndSettle take the id
    // before it calls show().
    platform::WindowId id() { return platform::WindowId(winId()); }
};

// A rectangle of `picture` (in its own coordinates) holds nothing but `color`.
::testing::AssertionResult isSolid(const Picture& picture, const ScreenRect& r, Color color) {
    // Right and bottom are exclusive. An empty rectangle passes without a pixel being looked at,
    // so a caller that computes one has to make sure that it covers something.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (picture.pixel(x, y) != color)
                return ::testing::AssertionFailure()
                       << "pixel " << x << ", " << y << " is " << std::hex << picture.pixel(x, y)
                       << " instead of " << color;
    return ::testing::AssertionSuccess();
}

// Rectangles that do not overlap are not caught: the result then has its left beyond its right or
// its top below its bottom. The caller passes a window that is partly on the screen.
ScreenRect intersect(const ScreenRect& a, const ScreenRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Used to go from screen to picture coordinates. With a title bar of 20 rows, a client area from
// row 150 to 350 in a grab starting at row 130 moves by -130 to rows 20 to 350 - 130 = 220.
ScreenRect shifted(const ScreenRect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The part of `picture` at `area` (in picture coordinates) as a picture of its own.
Picture cut(const Picture& picture, const ScreenRect& area) {
    // Both sides of a comparison go through here, so they reach it in one format and size,
    // whatever format the two grabs had.
    Picture part(area.width(), area.height(), PixelFormat::Bits24);
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            part.setPixel(x, y, picture.pixel(area.left + x, area.top + y));
    return part;
}

// Compares the arrow drawn with its top-left corner at `corner` of `picture`, over `below`:
// opaque arrow pixels show the arrow, transparent ones the colour below.
::testing::AssertionResult showsArrow(const Picture& picture, const PointerImage& arrow,
                                      int cornerX, int cornerY, Color below) {
    // Counts the opaque pixels that were really compared, for the check after the loops.
    int opaqueSeen = 0;
    for (int y = 0; y < arrow.height; ++y)
        for (int x = 0; x < arrow.width; ++x) {
            const int px = cornerX + x;
            const int py = cornerY + y;
            // The arrow may hang over an edge of the picture. Its pixels out there have nothing to
            // be compared with, and a negative corner is allowed.
            if (px < 0 || py < 0 || px >= picture.width() || py >= picture.height())
                continue;
            const uint32_t argb = arrow.pixels[size_t(y * arrow.width + x)];
            // Alpha is the top byte: 0xFF000000 is opaque black and must show as black, 0x00000000
            // must show `below`. Pixels in between are skipped, because the blend they should give
            // is not worked out here.
            const uint32_t alpha = argb >> 24;
            Color expected = below;
            if (alpha == 255)
                expected = rgbColor(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
            else if (alpha != 0)
                continue;
            if (picture.pixel(px, py) != expected)
                return ::testing::AssertionFailure()
                       << "arrow pixel " << x << ", " << y << " at " << px << ", " << py << " is "
                       << std::hex << picture.pixel(px, py) << " instead of " << expected;
            opaqueSeen += alpha == 255;
        }
    // Without this an arrow lying wholly outside the picture, or one with no opaque pixel, would
    // pass with nothing compared to the arrow's own colours.
    if (opaqueSeen == 0)
        return ::testing::AssertionFailure() << "no opaque arrow pixel inside the picture";
    return ::testing::AssertionSuccess();
}

// The capture of the dialog's creation for the window key with the pointer drawn in; the other
// steps' work is not needed here.
std::optional<ScreenRect> captureActiveWindowWithPointer(bool clientArea, ScreenRect screenArea,
                                                         Picture& source) {
    bool live = false;
    int32_t number = 1;
    CaptureState state{source, screenArea, live, number};
    CaptureHooks hooks;
    // The hooks do nothing or hand back what they got. An empty rectangle stands for no selection,
    // and savePictureFile returns the number unchanged, so nothing is written and no count moves
    // on.
    hooks.grabRectangle = [] { return std::optional<ScreenRect>(); };
    hooks.autoCopyPicture = [] {};
    hooks.setPictureDimensions = [](int, int) {};
    hooks.setColorDepth = [](PixelFormat) {};
    hooks.rebuildPicture = [] {};
    hooks.savePictureFile = [](const std::string&, int32_t number) { return number; };
    CaptureChoices choices;
    choices.cursor = true;
    choices.captureWindow = true;
    // Chooses between the window with its frame (false) and its client area (true). The rectangle
    // returned is the part of the screen captured, whose corner the callers subtract to find where
    // the arrow must be.
    choices.clientArea = clientArea;
    return CaptureAtDialogCreation(choices, state, hooks);
}

class ScreenCapture : public ::testing::Test {
protected:
    // The order matters: the QApplication comes first, then the service, then its installation.
    // ReadScreenArea goes last because it answers from the installed service, as the tests with a
    // second server show when they get that server's size.
    void SetUp() override {
        KAPTURIX_REQUIRE_DESKTOP();
        desktopApplication();
        screen_ = std::make_unique<X11Screen>();
        installed_ = std::make_unique<ScopedService<platform::Screen>>(*screen_);
        screenArea_ = ReadScreenArea();
    }
    void TearDown() override {
        // The installation refers to *screen_, so it has to go before the service it names is
        // destroyed.
        installed_.reset();
        screen_.reset();
    }

    // Shows the window and waits until the window manager has framed and activated it where
    // it was asked to be and its colour is on the screen at `visiblePoint`; then the service's
    // rectangles must be the ones the desktop reports.
    ::testing::AssertionResult showAndSettle(SolidWindow& window, Color color,
                                             QPoint visiblePoint) {
        // Taken before show(), since afterwards geometry() follows whatever the window manager
        // does with the window and would no longer be the place asked for.
        const QRect wanted = window.geometry();
        const WindowId id = WindowId(window.id());
        window.show();
        const bool settled = waitFor(
            [&] {
                const auto geometry = rootGeometry(id);
                const auto frame = frameExtents(id);
                // A window just mapped can still be without its frame, so a zero frame counts as
                // not settled. An unmanaged window therefore never settles here, and the test that
                // uses one waits on clientRect instead.
                if (activeWindow() != id || !geometry || geometry->x != wanted.x() ||
                    geometry->y != wanted.y() || !frame || frame->isZero())
                    return false;
                // The window can be framed and active before its content is painted. Reading one
                // pixel back through the service shows that the colour has reached the screen.
                Picture probe(1, 1, PixelFormat::Display);
                screen_->copyArea({visiblePoint.x(), visiblePoint.y(), visiblePoint.x() + 1,
                                   visiblePoint.y() + 1},
                                  probe);
                return probe.pixel(0, 0) == color;
            },
            10s);
        if (!settled)
            return ::testing::AssertionFailure()
                   << "window " << id << " did not settle at " << wanted.x() << ", " << wanted.y()
                   << "; active " << activeWindow().value_or(0);
        // Both optionals can be dereferenced because the wait above has just seen them filled for
        // this window.
        const Rect g = *rootGeometry(id);
        const FrameExtents f = *frameExtents(id);
        // For a client area at 200, 150 of 320 x 240 and a frame of 1 left, 1 right, 20 top and 5
        // bottom, client is {200, 150, 520, 390} and outer is {199, 130, 521, 395}.
        const ScreenRect client{g.x, g.y, g.x + g.width, g.y + g.height};
        const ScreenRect outer{client.left - f.left, client.top - f.top, client.right + f.right,
                               client.bottom + f.bottom};
        if (screen_->foregroundWindow() != window.id() ||
            screen_->clientRect(window.id()) != client || screen_->outerRect(window.id()) != outer)
            return ::testing::AssertionFailure() << "the service names other rectangles";
        return ::testing::AssertionSuccess();
    }

    platform::NullClipboard clipboard_; // the grabs' captures go nowhere
    // Declared after clipboard_, so it is destroyed first and the installed service outlives its
    // installation.
    ScopedService<platform::Clipboard> installedClipboard_{clipboard_};
    std::unique_ptr<X11Screen> screen_;
    std::unique_ptr<ScopedService<platform::Screen>> installed_;
    ScreenRect screenArea_;
};

TEST_F(ScreenCapture, DisplayFormatIsTheScreensAndBothGrabMethodsAgree) {
    EXPECT_EQ(displayFormat(), screen_->pixelFormat());
    EXPECT_EQ(screen_->pixelFormat().depth, 24);
    EXPECT_EQ(screen_->pixelFormat().layout, layoutOf32Bit()) << "blue, green, red, unused";
    EXPECT_TRUE(screen_->sharedMemoryUsable());

    // A window of known colour gives the comparison content: two grabs that both failed to a blank
    // picture would be equal too, but would not pass the check for green.
    SolidWindow window(kGreen, QRect(300, 200, 160, 120));
    ASSERT_TRUE(showAndSettle(window, kGreen, {310, 210}));
    Picture shared;
    screen_->setGrabMethod(GrabMethod::SharedMemory);
    const ScreenRect area = GrabDesktop(screenArea_, shared);
    Picture plain;
    // The same service is switched over, so both pictures come from one connection and one
    // unchanged screen and may be compared pixel for pixel.
    screen_->setGrabMethod(GrabMethod::GetImage);
    GrabDesktop(screenArea_, plain);
    EXPECT_EQ(area, screenArea_);
    EXPECT_EQ(shared.bitsPerPixel(), 32);
    EXPECT_TRUE(shared == plain);
    EXPECT_TRUE(isSolid(shared, {300, 200, 460, 320}, kGreen));
}

// A shared-memory segment this process created, as /proc/sysvipc/shm lists it.
struct OurSegment {
    long id = 0;
    unsigned mode = 0; ///< permissions and state bits (SHM_DEST once marked for removal)
    long bytes = 0;
    long attached = 0;
};

// Selects the rows by the creator's process id, so segments of the X server or of other programs
// do not count. If the table cannot be opened the result is empty, the same as when there are no
// segments.
std::vector<OurSegment> segmentsOfOurs() {
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line); // header
    std::vector<OurSegment> ours;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key, cpid, lpid, uid;
        OurSegment s;
        // The fields are read in the table's column order, and the permissions are written in
        // octal. A mode of 1600 thus becomes 01600: the rights 0600 plus the removal bit 01000. A
        // line that does not parse is left out.
        if (fields >> key >> s.id >> std::oct >> s.mode >> std::dec >> s.bytes >> cpid >> lpid >>
                s.attached >> uid &&
            cpid == long(getpid()))
            ours.push_back(s);
    }
    return ours;
}

constexpr unsigned kMarkedForRemoval = 01000; // SHM_DEST

TEST_F(ScreenCapture, OneSegmentOfOneScreenIsKeptForEveryGrabAndFreedAtTheEnd) {
    // The fixture's service is not the one looked at here.
    installed_.reset();
    // The fixture's service may hold a segment of its own, which would spoil the counts below.
    // TearDown resets both pointers again, which does nothing on empty ones.
    screen_.reset();
    ASSERT_TRUE(segmentsOfOurs().empty());
    // The screen area starts at 0, 0, so right and bottom are its width and height; a pixel takes
    // 4 bytes. A screen of 1280 x 1024 gives 5,242,880 bytes.
    const long screenBytes = long(screenArea_.right) * screenArea_.bottom * 4;
    {
        X11Screen screen(GrabMethod::SharedMemory);
        ScopedService<platform::Screen> installed(screen);
        const std::vector<OurSegment> atStart = segmentsOfOurs();
        ASSERT_EQ(atStart.size(), 1u) << "the segment is made when the service starts";
        EXPECT_EQ(atStart[0].bytes, screenBytes) << "one screen's worth";
        EXPECT_EQ(screen.keptSegmentBytes(), size_t(screenBytes));
        EXPECT_EQ(atStart[0].mode & 0777, 0600u);
        // Linux keeps a segment marked for removal until the last process detaches and then frees
        // it. Marking it this early means that it does not stay behind even if the program dies.
        EXPECT_TRUE(atStart[0].mode & kMarkedForRemoval);
        EXPECT_EQ(atStart[0].attached, 2) << "we and the server";

        struct Grab {
            const char* name;
            ScreenRect rect;
        };
        // The sizes go down and back up to the whole screen. A service that made its segment to
        // fit each grab would show another id on the way.
        const Grab grabs[] = {
            {"desktop", screenArea_},
            {"window-sized", {100, 80, 500, 380}},
            {"one pixel", {5, 5, 6, 6}},
            {"desktop again", screenArea_},
        };
        // Each grab goes on the clipboard as the automatic copy puts it there, which reads
        // the segment until the next grab.
        platform::QtClipboard clipboard;
        // The clipboard, this installation and the pictures are declared after the service, so
        // they are gone before it when the block ends. The count of zero after the block relies on
        // none of them still holding the segment.
        ScopedService<platform::Clipboard> copying(clipboard);
        Picture picture;
        for (const Grab& g : grabs) {
            SCOPED_TRACE(g.name);
            GrabScreenArea(g.rect, screenArea_, picture);
            const std::vector<OurSegment> now = segmentsOfOurs();
            ASSERT_EQ(now.size(), 1u);
            EXPECT_EQ(now[0].id, atStart[0].id) << "the same segment serves every grab";
            clipboard.setPicture(picture);
        }
        const Picture last = picture;
        // The picture that was put on the clipboard is dropped before compact(), so the clipboard
        // must be able to give the pixels without it.
        picture = Picture();
        clipboard.compact();
        EXPECT_EQ(clipboard.picture(), last);
    }
    EXPECT_TRUE(segmentsOfOurs().empty()) << "released with the service";
}

TEST_F(ScreenCapture, APictureThatHoldsTheSegmentKeepsItsPixelsThroughLaterGrabs) {
    screen_->setGrabMethod(GrabMethod::SharedMemory);
    SolidWindow window(kRed, QRect(300, 200, 160, 120));
    ASSERT_TRUE(showAndSettle(window, kRed, {310, 210}));
    Picture first;
    GrabDesktop(screenArea_, first);
    // This copy has pixels of its own and does not keep the segment: it is still alive further
    // down, where dropping `first` alone has to bring the count back to one.
    const Picture firstCopy = first;
    ASSERT_TRUE(isSolid(first, {300, 200, 460, 320}, kRed));

    window.hide();
    // The same rectangle in another colour: had the second grab written into the segment that
    // `first` reads, red would have turned to blue there.
    SolidWindow other(kBlue, QRect(300, 200, 160, 120));
    ASSERT_TRUE(showAndSettle(other, kBlue, {310, 210}));
    Picture second;
    GrabDesktop(screenArea_, second);
    EXPECT_TRUE(isSolid(second, {300, 200, 460, 320}, kBlue));
    EXPECT_TRUE(first == firstCopy) << "the second grab went into memory of its own";
    EXPECT_EQ(segmentsOfOurs().size(), 2u) << "the held one and its replacement";

    first = Picture();
    EXPECT_EQ(segmentsOfOurs().size(), 1u) << "a lent segment goes with its last picture";
    Picture plain;
    screen_->setGrabMethod(GrabMethod::GetImage);
    GrabDesktop(screenArea_, plain);
    // The screen has not changed since, so a fresh grab by the other method shows that `second` is
    // still whole after the first segment was freed.
    EXPECT_TRUE(plain == second);
}

TEST_F(ScreenCapture, WindowPartlyOffTheLeftEdgeIsGrabbedFromColumnZero) {
    // The client area runs from column -60 to 240, so 240 of its 300 columns are on the screen.
    SolidWindow window(kRed, QRect(-60, 150, 300, 200));
    ASSERT_TRUE(showAndSettle(window, kRed, {10, 160}));
    const ScreenRect outer = screen_->outerRect(window.id());
    const ScreenRect client = screen_->clientRect(window.id());
    Picture picture;
    const ScreenRect area = GrabWindow(window.id(), screenArea_, picture);
    // Just the left side is clamped. The picture begins at the screen's column 0, so its width
    // equals outer.right and columns need no shift; rows are counted from outer.top.
    EXPECT_EQ(area, (ScreenRect{0, outer.top, outer.right, outer.bottom}));
    ASSERT_EQ(picture.width(), outer.right);
    ASSERT_EQ(picture.height(), outer.height());
    EXPECT_TRUE(isSolid(picture, shifted(intersect(client, screenArea_), 0, -area.top), kRed));

    const ScreenRect clientArea = GrabClientArea(window.id(), screenArea_, picture);
    EXPECT_EQ(clientArea, (ScreenRect{0, 150, 240, 350}));
    EXPECT_TRUE(isSolid(picture, {0, 0, 240, 200}, kRed));
}

TEST_F(ScreenCapture, WindowBeyondEveryEdgeIsGrabbedAsTheScreenArea) {
    // Starting at -8 and 16 wider than the screen, the client area sticks out by 8 on the left and
    // on the right; likewise by 6 at the top and at the bottom. The frame lies further out still.
    const QRect beyond(-8, -6, screenArea_.right + 16, screenArea_.bottom + 12);
    SolidWindow window(kBlue, beyond);
    ASSERT_TRUE(showAndSettle(window, kBlue, {1, 1}));
    const ScreenRect outer = screen_->outerRect(window.id());
    EXPECT_LT(outer.left, 0);
    EXPECT_LT(outer.top, 0);
    EXPECT_GT(outer.right, screenArea_.right);
    EXPECT_GT(outer.bottom, screenArea_.bottom);
    Picture picture;
    EXPECT_EQ(GrabWindow(window.id(), screenArea_, picture), screenArea_);
    // The size is asserted before the pixels are read, because isSolid does not check its
    // rectangle against the picture.
    ASSERT_EQ(picture.width(), screenArea_.right);
    ASSERT_EQ(picture.height(), screenArea_.bottom);
    // The tray host keeps the bottom strip; everything above is the window.
    EXPECT_TRUE(isSolid(picture, {0, 0, screenArea_.right, screenArea_.bottom - 40}, kBlue));

    // The pointer lands where it was on the screen, the picture's corner being the screen's.
    const PointerImage arrow = screen_->arrowImage();
    ASSERT_TRUE(movePointer(640, 500));
    const auto area = captureActiveWindowWithPointer(false, screenArea_, picture);
    ASSERT_EQ(area, screenArea_);
    EXPECT_TRUE(showsArrow(picture, arrow, 640 - arrow.hotspotX, 500 - arrow.hotspotY, kBlue));
}

TEST_F(ScreenCapture, WindowWhollyRightOfTheScreenSpansTheWholeWidth) {
    // The window manager keeps every window it manages partly on the screen, so this one is
    // unmanaged: without a frame its outer rectangle is its own.
    const int left = screenArea_.right + 100;
    SolidWindow window(kGreen, QRect(left, 300, 200, 100));
    window.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    window.setGeometry(left, 300, 200, 100);
    window.show();
    const ScreenRect placed{left, 300, left + 200, 400};
    // showAndSettle cannot be used: it waits for a frame and for activation, and this window gets
    // no frame.
    ASSERT_TRUE(waitFor([&] { return screen_->clientRect(window.id()) == placed; }, 10s));
    EXPECT_EQ(screen_->outerRect(window.id()), placed);
    Picture picture;
    const ScreenRect area = GrabWindow(window.id(), screenArea_, picture);
    // With no column on the screen, the left and right sides become the full width instead of an
    // empty range, while rows 300 to 400 stay as they are.
    EXPECT_EQ(area, (ScreenRect{0, 300, screenArea_.right, 400}));
    Picture desktop;
    GrabDesktop(screenArea_, desktop);
    // The window itself cannot be seen, so there is no colour to test for. The grab must equal
    // those rows of a desktop grab.
    EXPECT_TRUE(cut(picture, {0, 0, area.width(), area.height()}) == cut(desktop, area));
}

TEST_F(ScreenCapture, ClientAreaLeavesTheFrameOut) {
    SolidWindow window(kBlue, QRect(200, 150, 320, 240));
    ASSERT_TRUE(showAndSettle(window, kBlue, {210, 160}));
    Picture client;
    EXPECT_EQ(GrabClientArea(window.id(), screenArea_, client), (ScreenRect{200, 150, 520, 390}));
    ASSERT_EQ(client.width(), 320);
    ASSERT_EQ(client.height(), 240);
    EXPECT_TRUE(isSolid(client, {0, 0, 320, 240}, kBlue));

    Picture outer;
    const ScreenRect area = GrabWindow(window.id(), screenArea_, outer);
    // The window manager's frame: 1, 1, 20, 5 with openbox's default theme.
    EXPECT_EQ(area, (ScreenRect{199, 130, 521, 395}));
    // The client area's place inside the framed grab is 200 - 199 = 1 and 150 - 130 = 20, which
    // gives 321 and 260 as its far sides.
    EXPECT_TRUE(isSolid(outer, {1, 20, 321, 260}, kBlue));
    // The corner belongs to the frame, and so does row 10, half way down the 20 rows above the
    // client area.
    EXPECT_NE(outer.pixel(0, 0), kBlue);
    EXPECT_NE(outer.pixel(160, 10), kBlue);
}

TEST_F(ScreenCapture, AWindowThatIsGoneYieldsTheWholeScreen) {
    platform::WindowId gone = 0;
    {
        SolidWindow window(kRed, QRect(100, 100, 50, 50));
        ASSERT_TRUE(showAndSettle(window, kRed, {110, 110}));
        gone = window.id();
    }
    // Destroying the widget reaches the server and the window manager with a delay. Until the
    // window has really gone, the service could still answer with its old rectangle.
    ASSERT_TRUE(waitFor([&] { return !rootGeometry(WindowId(gone)); }, 5s));
    EXPECT_EQ(screen_->outerRect(gone), screenArea_);
    EXPECT_EQ(screen_->clientRect(gone), screenArea_);
    EXPECT_NE(screen_->foregroundWindow(), gone);
}

TEST_F(ScreenCapture, ArrowIsDrawnAtThePointerRelativeToTheCapturedCorner) {
    SolidWindow window(kGreen, QRect(400, 300, 200, 160));
    ASSERT_TRUE(showAndSettle(window, kGreen, {410, 310}));
    const PointerImage arrow = screen_->arrowImage();
    ASSERT_FALSE(arrow.isEmpty());

    struct Case {
        const char* name;
        QPoint pointer;
    };
    // The pointer is set from where the arrow's corner should land. In the second case that corner
    // is at -3, -4 of the picture, so 3 columns and 4 rows are cut off; in the last two about half
    // of the arrow lies beyond the right or bottom edge.
    const Case cases[] = {
        {"inside", {450, 340}},
        {"just above and left of the client area",
         {400 + arrow.hotspotX - 3, 300 + arrow.hotspotY - 4}},
        {"near the right edge", {600 + arrow.hotspotX - arrow.width / 2, 400}},
        {"near the bottom edge", {420, 460 + arrow.hotspotY - arrow.height / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(movePointer(c.pointer.x(), c.pointer.y()));
        EXPECT_EQ(screen_->pointerPosition(),
                  (platform::ScreenPoint{c.pointer.x(), c.pointer.y()}));
        Picture source;
        const auto area = captureActiveWindowWithPointer(true, screenArea_, source);
        ASSERT_TRUE(area);
        EXPECT_EQ(*area, (ScreenRect{400, 300, 600, 460}));
        // The corner in the picture is the pointer less the hotspot less the captured corner: for
        // the pointer at 450, 340 this is 50 - hotspotX, 40 - hotspotY.
        EXPECT_TRUE(showsArrow(source, arrow, c.pointer.x() - arrow.hotspotX - 400,
                               c.pointer.y() - arrow.hotspotY - 300, kGreen));
    }
}

// A second X server of our own, for depths and extensions the desktop does not have.
class SecondServer {
public:
    explicit SecondServer(const std::string& screen, std::vector<std::string> options = {}) {
        // With -displayfd 1 Xvfb picks a free display number itself and writes it to its standard
        // output once it is ready, so no number has to be agreed on and the line also tells when
        // to connect.
        std::vector<std::string> argv = {"Xvfb", "-displayfd", "1",         "-screen",
                                         "0",    screen,       "-nolisten", "tcp"};
        argv.insert(argv.end(), options.begin(), options.end());
        if (!server_.start(argv))
            return;
        waitFor(
            [&] {
                const std::string out = server_.standardOutput();
                // Waits for the line's end, as output read half way could turn display 12 into
                // display 1. If the server does not start or says nothing in time, name_ stays
                // empty, which the tests check first.
                if (out.find('\n') == std::string::npos)
                    return false;
                name_ = ":" + out.substr(0, out.find('\n'));
                return true;
            },
            10s);
    }
    ~SecondServer() {
        // The connection is closed while the server still runs: Xlib ends the whole program when
        // it uses a connection that has broken.
        if (display_)
            XCloseDisplay(display_);
        server_.stop();
    }

    const std::string& name() const { return name_; }

    /// Shows an unmanaged window of the pixel value `pixel` at (x, y, w, h); false when it
    /// cannot.
    bool showWindow(unsigned long pixel, int x, int y, int w, int h) {
        // The connection stays open until the destructor, because the server destroys a client's
        // windows when the client disconnects.
        display_ = XOpenDisplay(name_.c_str());
        if (!display_)
            return false;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        // The server paints the background by itself when the window is mapped, so no drawing and
        // no event loop are needed. Depth and visual come from the root window, so `pixel` is a
        // raw value in this server's own format.
        attributes.background_pixel = pixel;
        Window window = XCreateWindow(display_, DefaultRootWindow(display_), x, y, unsigned(w),
                                      unsigned(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel, &attributes);
        XMapWindow(display_, window);
        // Returns after the server has carried out the requests. The service grabs over another
        // connection, which would otherwise have no guarantee of finding the window there.
        XSync(display_, False);
        return true;
    }

private:
    ChildProcess server_;
    std::string name_;
    Display* display_ = nullptr;
};

TEST(ScreenCaptureSixteenBit, FormatZeroIsTheServersSixteenBits) {
    KAPTURIX_REQUIRE_DESKTOP();
    platform::NullClipboard clipboard;
    ScopedService<platform::Clipboard> installedClipboard(clipboard);
    SecondServer server("640x480x16");
    ASSERT_FALSE(server.name().empty()) << "the second X server did not start";
    // In 16 bits 0xF800 sets the five red bits and nothing else, which must come out of the
    // picture model as the full red 255, 0, 0.
    ASSERT_TRUE(server.showWindow(0xF800, 100, 50, 64, 32));
    // The display format belongs to the whole program, and a service for another server changes
    // it. It is kept here and put back at the end, so that later tests do not read the desktop in
    // this server's format.
    const DisplayFormat before = displayFormat();
    {
        X11Screen screen(GrabMethod::Automatic, server.name());
        ScopedService<platform::Screen> installed(screen);
        EXPECT_EQ(screen.pixelFormat().depth, 16);
        EXPECT_EQ(screen.pixelFormat().layout, layoutOf16Bit());
        EXPECT_EQ(displayFormat(), screen.pixelFormat()) << "the picture model was told";
        const ScreenRect area = ReadScreenArea();
        EXPECT_EQ(area, (ScreenRect{0, 0, 640, 480}));
        for (GrabMethod method : {GrabMethod::SharedMemory, GrabMethod::GetImage}) {
            screen.setGrabMethod(method);
            Picture picture;
            EXPECT_EQ(GrabScreenArea({90, 40, 200, 100}, area, picture),
                      (ScreenRect{90, 40, 200, 100}));
            EXPECT_EQ(picture.format(), PixelFormat::Display);
            EXPECT_EQ(picture.bitsPerPixel(), 16);
            EXPECT_EQ(picture.colorBits(), 16);
            // The window covers 100 to 163 by 50 to 81 on the screen. Less the grab's corner 90,
            // 40 that is 10 to 73 by 10 to 41, so the two inner corners are tested here and the
            // pixels diagonally outside them below.
            EXPECT_EQ(picture.rawPixel(10, 10), 0xF800u);
            EXPECT_EQ(picture.rawPixel(73, 41), 0xF800u);
            EXPECT_EQ(picture.pixel(20, 20), rgbColor(255, 0, 0));
            EXPECT_NE(picture.rawPixel(9, 9), 0xF800u);
            EXPECT_NE(picture.rawPixel(74, 42), 0xF800u);

            // The whole screen (big enough to be lent the segment) and an odd width, whose
            // image rows are padded to 32 bits and must be copied row by row.
            Picture whole;
            EXPECT_EQ(GrabDesktop(area, whole), area);
            EXPECT_EQ(whole.rawPixel(100, 50), 0xF800u);
            EXPECT_EQ(whole.rawPixel(163, 81), 0xF800u);
            EXPECT_NE(whole.rawPixel(99, 49), 0xF800u);
            Picture odd;
            EXPECT_EQ(GrabScreenArea({91, 41, 202, 90}, area, odd), (ScreenRect{91, 41, 202, 90}));
            // 111 pixels of 2 bytes make 222 bytes, padded to 224 in the image. Taking the rows as
            // unpadded would shift each one further, which the far corner of the window at 163 -
            // 91 = 72, 81 - 41 = 40 would show.
            ASSERT_EQ(odd.width(), 111);
            EXPECT_EQ(odd.rawPixel(9, 9), 0xF800u);
            EXPECT_EQ(odd.rawPixel(72, 40), 0xF800u);
            EXPECT_NE(odd.rawPixel(8, 8), 0xF800u);
            EXPECT_NE(odd.rawPixel(110, 48), 0xF800u);
        }
    }
    setDisplayFormat(before);
}

TEST(ScreenCaptureOfALargeScreen, ComesThroughTheKeptSegmentInBands) {
    KAPTURIX_REQUIRE_DESKTOP();
    platform::NullClipboard clipboard;
    ScopedService<platform::Clipboard> installedClipboard(clipboard);
    // Rows of 10,400 bytes: a band holds fewer rows than the screen has, the last one less.
    SecondServer server("2600x1500x24");
    ASSERT_FALSE(server.name().empty()) << "the second X server did not start";
    ASSERT_TRUE(server.showWindow(0x00FF8000, 1200, 700, 300, 200));
    const DisplayFormat before = displayFormat();
    {
        X11Screen screen(GrabMethod::SharedMemory, server.name());
        ScopedService<platform::Screen> installed(screen);
        const ScreenRect whole = ReadScreenArea();
        ASSERT_EQ(whole, (ScreenRect{0, 0, 2600, 1500}));
        // By the rule in ResizedScreenTest.cpp the segment holds as many rows as 1920 x 1080
        // pixels of 4 bytes fill: 8,294,400 / 10,400 gives 797 whole rows. The 1500 rows then come
        // in bands of 797 and 703.
        EXPECT_GT(screen.keptSegmentBytes(), 0u);
        EXPECT_LT(screen.keptSegmentBytes(), size_t(2600) * 1500 * 4) << "less than the screen";
        EXPECT_EQ(screen.keptSegmentBytes() % (2600 * 4), 0u) << "whole rows";
        // The whole screen, an area of 2592 x 1496 whose rows are shorter than the screen's and
        // start off its corner, and one of 320 x 260 that has fewer rows than a band.
        for (const ScreenRect& rect :
             {whole, ScreenRect{7, 3, 2599, 1499}, ScreenRect{1190, 650, 1510, 910}}) {
            SCOPED_TRACE(std::to_string(rect.left) + "," + std::to_string(rect.top));
            screen.setGrabMethod(GrabMethod::SharedMemory);
            Picture banded;
            GrabScreenArea(rect, whole, banded);
            screen.setGrabMethod(GrabMethod::GetImage);
            Picture plain;
            GrabScreenArea(rect, whole, plain);
            EXPECT_TRUE(banded == plain);
            // A segment that is filled again for the next band cannot be lent to the picture, so
            // the bands have to be copied out.
            EXPECT_FALSE(banded.readsLentStorage()) << "the grab's own memory";
            // The window's rectangle less the grab's corner: for the third area it is {10, 50,
            // 310, 250}.
            EXPECT_TRUE(isSolid(
                banded, {1200 - rect.left, 700 - rect.top, 1500 - rect.left, 900 - rect.top},
                rgbColor(255, 128, 0)));
            EXPECT_EQ(segmentsOfOurs().size(), 1u) << "the one kept segment serves every band";
        }
    }
    setDisplayFormat(before);
}

TEST(ScreenCaptureWithoutSharedMemory, GrabsThroughXGetImage) {
    KAPTURIX_REQUIRE_DESKTOP();
    platform::NullClipboard clipboard;
    ScopedService<platform::Clipboard> installedClipboard(clipboard);
    // The server is started without the shared memory extension, so the automatic choice has to
    // find that out and fall back to XGetImage.
    SecondServer server("320x240x24", {"-extension", "MIT-SHM"});
    ASSERT_FALSE(server.name().empty()) << "the second X server did not start";
    ASSERT_TRUE(server.showWindow(0x00FF8000, 10, 20, 30, 40));
    const DisplayFormat before = displayFormat();
    {
        X11Screen screen(GrabMethod::Automatic, server.name());
        ScopedService<platform::Screen> installed(screen);
        EXPECT_FALSE(screen.sharedMemoryUsable());
        Picture picture;
        EXPECT_EQ(GrabScreenArea({10, 20, 40, 60}, ReadScreenArea(), picture),
                  (ScreenRect{10, 20, 40, 60}));
        EXPECT_TRUE(isSolid(picture, {0, 0, 30, 40}, rgbColor(255, 128, 0)));
        screen.setGrabMethod(GrabMethod::SharedMemory);
        // A method asked for by name is not replaced by the other one: where it cannot work, the
        // grab throws.
        EXPECT_THROW(GrabDesktop(ReadScreenArea(), picture), std::runtime_error);
    }
    // Comes after the block, when the service for the second server is gone and can no longer set
    // the format.
    setDisplayFormat(before);
}

} // namespace

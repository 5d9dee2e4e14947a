// The rectangle selection window driven with xdotool on real desktops at ratios 1, 1.5 and 2.
#include "capture/GetRectangle.h"

#include "adjust/WorkingPictures.h"
#include "capture/CaptureCycle.h"
#include "capture/CaptureSequence.h"
#include "capture/RectangleSelection.h"
#include "capture/ScreenGrab.h"
#include "picture/Picture.h"
#include "platform/fake/ScriptedUi.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/qt/QtUi.h"
#include "platform/x11/X11Screen.h"
#include "settings/SetupOptions.h"
#include "tests/support/Desktop.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

// Xlib after Qt: its macros clash with Qt's names. Only for the root window's pattern here.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace kapturix;
using namespace kapturix::test;
using platform::ScopedService;
using platform::ScreenRect;
using platform::UiEvent;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kHint = "Mit rechter Maustaste bitte selbst definieren";
/// Set in the child processes: the device pixel ratio their desktop must give.
constexpr const char* kExpectedRatioVariable = "KAPTURIX_TEST_EXPECTED_RATIO";
/// Set in the child processes: the screen size their desktop must have, "WxH".
constexpr const char* kExpectedScreenVariable = "KAPTURIX_TEST_EXPECTED_SCREEN";

// --- the pattern on the screen -------------------------------------------------------------

// Every pixel of the pattern tells where it is: red and green the low bytes of x and y, blue
// their high bits. `variant` changes every pixel, for a screen that differs from a snapshot.
Color patternColor(int x, int y, uint8_t variant = 0) {
    return rgbColor(uint8_t(x) ^ variant, uint8_t(y),
                    uint8_t((((x >> 8) & 15) << 4) | ((y >> 8) & 15)));
}

unsigned long pixelValue(uint8_t value, unsigned long mask) {
    int shift = 0;
    while (mask && !((mask >> shift) & 1))
        ++shift;
    const unsigned long max = mask >> shift;
    return ((value * max + 127) / 255) << shift;
}

// The root window's background, on a connection of its own: the pattern shows wherever no
// window covers the screen. The default background comes back at the end.
class RootPattern {
public:
    RootPattern() : display_(XOpenDisplay(nullptr)) {}
    ~RootPattern() {
        if (!display_)
            return;
        XSetWindowBackgroundPixmap(display_, DefaultRootWindow(display_), None);
        XClearWindow(display_, DefaultRootWindow(display_));
        XCloseDisplay(display_);
    }
    RootPattern(const RootPattern&) = delete;
    RootPattern& operator=(const RootPattern&) = delete;

    bool paint(uint8_t variant) {
        if (!display_)
            return false;
        const int screen = DefaultScreen(display_);
        const Window root = RootWindow(display_, screen);
        Visual* visual = DefaultVisual(display_, screen);
        const unsigned depth = unsigned(DefaultDepth(display_, screen));
        const int width = DisplayWidth(display_, screen);
        const int height = DisplayHeight(display_, screen);
        XImage* image = XCreateImage(display_, visual, depth, ZPixmap, 0, nullptr, unsigned(width),
                                     unsigned(height), 32, 0);
        if (!image)
            return false;
        image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Color c = patternColor(x, y, variant);
                XPutPixel(image, x, y,
                          pixelValue(colorRed(c), visual->red_mask) |
                              pixelValue(colorGreen(c), visual->green_mask) |
                              pixelValue(colorBlue(c), visual->blue_mask));
            }
        const Pixmap pixmap =
            XCreatePixmap(display_, root, unsigned(width), unsigned(height), depth);
        GC gc = XCreateGC(display_, pixmap, 0, nullptr);
        XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
        XFreeGC(display_, gc);
        XDestroyImage(image);
        XSetWindowBackgroundPixmap(display_, root, pixmap);
        XClearWindow(display_, root);
        XFreePixmap(display_, pixmap);
        XSync(display_, False);
        return true;
    }

private:
    Display* display_;
};

Picture grabScreen() {
    Picture screen;
    GrabDesktop(ReadScreenArea(), screen);
    return screen;
}

// `picture` holds the pattern of the screen rectangle `area` (columns and rows beyond the
// screen white), pixel for pixel.
::testing::AssertionResult holdsPattern(const Picture& picture, const ScreenRect& area,
                                        uint8_t variant = 0, const QRect& except = QRect()) {
    if (picture.width() != area.width() || picture.height() != area.height())
        return ::testing::AssertionFailure()
               << "the picture is " << picture.width() << " x " << picture.height() << ", not "
               << area.width() << " x " << area.height();
    const ScreenRect screen = ReadScreenArea();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int sx = area.left + x;
            const int sy = area.top + y;
            const bool inside = sx >= 0 && sy >= 0 && sx < screen.right && sy < screen.bottom;
            const Color expected = inside ? patternColor(sx, sy, variant) : kWhite;
            if (picture.pixel(x, y) != expected && !except.contains(sx, sy))
                return ::testing::AssertionFailure()
                       << "pixel " << x << ", " << y << " (screen " << sx << ", " << sy << ") is "
                       << std::hex << picture.pixel(x, y) << " instead of " << expected;
        }
    return ::testing::AssertionSuccess();
}

// `picture` holds the part of `snapshot` under `area`, pixel for pixel.
::testing::AssertionResult holdsSnapshot(const Picture& picture, const Picture& snapshot,
                                         const ScreenRect& area) {
    if (picture.width() != area.width() || picture.height() != area.height())
        return ::testing::AssertionFailure()
               << "the picture is " << picture.width() << " x " << picture.height();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != snapshot.pixel(area.left + x, area.top + y))
                return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " differs";
    return ::testing::AssertionSuccess();
}

Color inverted(Color c) {
    return c ^ 0xFFFFFF;
}

// The screen shows the dotted outline of `rect` over `snapshot`: its dots inverted, the other
// border pixels and those just inside and outside the border as the snapshot has them.
::testing::AssertionResult showsOutline(const Picture& screen, const Picture& snapshot,
                                        const ScreenRect& rect) {
    auto expectAt = [&](int x, int y, Color expected) -> ::testing::AssertionResult {
        if (x < 0 || y < 0 || x >= screen.width() || y >= screen.height())
            return ::testing::AssertionSuccess();
        if (screen.pixel(x, y) != expected)
            return ::testing::AssertionFailure()
                   << "screen pixel " << x << ", " << y << " is " << std::hex << screen.pixel(x, y)
                   << " instead of " << expected;
        return ::testing::AssertionSuccess();
    };
    int dots = 0;
    for (const ScreenRect& strip : OutlineStrips(rect))
        for (int y = strip.top; y < strip.bottom; ++y)
            for (int x = strip.left; x < strip.right; ++x) {
                if (x < 0 || y < 0 || x >= snapshot.width() || y >= snapshot.height())
                    continue; // the part of a fixed-size rectangle beyond the screen
                const bool dot = IsOutlineDot(rect, x, y);
                dots += dot;
                const Color below = snapshot.pixel(x, y);
                if (auto r = expectAt(x, y, dot ? inverted(below) : below); !r)
                    return r;
            }
    if (dots == 0)
        return ::testing::AssertionFailure() << "no dot drawn";
    // The rings around the border stay as they were.
    for (int x = rect.left - 1; x <= rect.right; ++x)
        for (int y : {rect.top - 1, rect.top + 1, rect.bottom - 2, rect.bottom}) {
            if (y > rect.top && y < rect.bottom - 1 && (x == rect.left || x == rect.right - 1))
                continue; // the left and right columns are border
            if (x >= 0 && y >= 0 && x < snapshot.width() && y < snapshot.height())
                if (auto r = expectAt(x, y, snapshot.pixel(x, y)); !r)
                    return r;
        }
    return ::testing::AssertionSuccess();
}

// --- services that note what happened when -------------------------------------------------

// Answers prompts from a script like ScriptedUi, rings the real bell for every beep (so the
// desktop hears it) and notes when each beep came.
class RecordingUi : public platform::ScriptedUi {
public:
    void beep(platform::Beep which) override {
        beeps.push_back({which, Clock::now()});
        bell_.beep(which);
        ScriptedUi::beep(which);
    }
    std::vector<std::pair<platform::Beep, Clock::time_point>> beeps;

private:
    platform::QtUi bell_;
};

// Waits for real and notes every wait.
class RecordingSystem : public platform::LinuxSystem {
public:
    void sleep(int milliseconds) override {
        waits.push_back(milliseconds);
        LinuxSystem::sleep(milliseconds);
    }
    std::vector<int> waits;
};

// --- driving the window --------------------------------------------------------------------

void xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult result = runCommand(argv);
    EXPECT_EQ(result.exitCode, 0) << "xdotool failed: " << result.err;
}

std::string text(int value) {
    return std::to_string(value);
}

TGetRectangleForm1* openSelection() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TGetRectangleForm1*>(widget); form && form->isVisible())
            return form;
    return nullptr;
}

// Steps that each wait for a state the test can observe and then act. They run from a timer
// that keeps firing inside every modal loop the window opens (its own, the size menu's, a
// prompt's), so no step blocks the loop that must deliver the events of the step before.
// A step that does not come within its time ends the window so the test goes on.
class Script {
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    Script& then(std::string what, Condition ready, Action act = {}, Milliseconds timeout = 10s) {
        steps_.push_back({std::move(what), std::move(ready), std::move(act), timeout});
        return *this;
    }
    Script& act(std::string what, Action act) {
        return then(
            std::move(what), [] { return true; }, std::move(act));
    }

    void start() {
        stepStarted_ = Clock::now();
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    /// True when every step has acted.
    bool done() const { return next_ == steps_.size() && !actionPending_ && failure_.empty(); }
    const std::string& failure() const { return failure_; }

private:
    struct Step {
        std::string what;
        Condition ready;
        Action act;
        Milliseconds timeout;
    };

    // An action runs from a timer of its own: Qt fires no timer inside its own handler, and
    // an action that processes events (runCommand does while the command runs) may have a
    // modal loop opened inside it, in which the ticks must go on with the next steps.
    void tick() {
        if (actionPending_)
            return;
        if (next_ >= steps_.size()) {
            watchLastStep();
            return;
        }
        const Step& step = steps_[next_];
        if (step.ready()) {
            ++next_;
            stepStarted_ = Clock::now();
            if (step.act) {
                actionPending_ = true;
                QTimer::singleShot(0, &timer_, [this, act = step.act] {
                    actionPending_ = false;
                    act();
                });
            }
        } else if (Clock::now() - stepStarted_ > step.timeout) {
            failure_ = "timed out waiting for: " + step.what;
            next_ = steps_.size() + 1;
            timer_.stop();
            abandon();
        }
    }

    // After the last step the window must close soon; one that stays is closed.
    void watchLastStep() {
        if (!openSelection()) {
            timer_.stop();
        } else if (Clock::now() - stepStarted_ > 10s) {
            failure_ = "the selection window stayed open after the last step";
            timer_.stop();
            abandon();
        }
    }

    static void abandon() {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* prompt = qobject_cast<QInputDialog*>(widget); prompt && prompt->isVisible())
                prompt->reject();
        if (TGetRectangleForm1* form = openSelection())
            form->reject();
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    bool actionPending_ = false;
    Clock::time_point stepStarted_;
    std::string failure_;
    QTimer timer_;
};

class RectangleSelection : public ::testing::Test {
protected:
    void SetUp() override {
        KAPTURIX_REQUIRE_DESKTOP();
        desktopApplication();
        screen_ = std::make_unique<platform::X11Screen>();
        installedScreen_ = std::make_unique<ScopedService<platform::Screen>>(*screen_);
        installedUi_ = std::make_unique<ScopedService<platform::Ui>>(ui_);
        installedSystem_ = std::make_unique<ScopedService<platform::System>>(system_);
        setupOptions() = defaultSetupOptions();
        rectangleSelectionMemory() = RectangleSelectionMemory();
        cycle_.AdjustmentsLive = false;
        screenArea_ = ReadScreenArea();
        scale_ = qApp->devicePixelRatio();
        if (const char* ratio = std::getenv(kExpectedRatioVariable)) {
            ASSERT_DOUBLE_EQ(scale_, std::atof(ratio)) << "the desktop's scale";
        }
        if (const char* size = std::getenv(kExpectedScreenVariable)) {
            ASSERT_EQ(text(screenArea_.width()) + "x" + text(screenArea_.height()), size);
        }
        ASSERT_TRUE(pattern_.paint(0));
        ASSERT_TRUE(waitFor(
            [&] {
                const Picture screen = grabScreen();
                return screen.pixel(5, 5) == patternColor(5, 5) &&
                       screen.pixel(700, 500) == patternColor(700, 500);
            },
            5s))
            << "the pattern does not show on the screen";
        // No button or key held from an earlier test; the pointer rests away from the drags.
        xdo({"mouseup", "1", "mouseup", "3", "keyup", "shift", "keyup", "ctrl"});
        ASSERT_TRUE(movePointer(900, 40));
    }
    void TearDown() override {
        installedSystem_.reset();
        installedUi_.reset();
        installedScreen_.reset();
        cycle_.AdjustmentsLive = false;
    }

    // The window is on the screen at (0, 0) over all of it and painted.
    static bool selectionReady() {
        TGetRectangleForm1* form = openSelection();
        if (!form || !form->windowHandle() || !form->windowHandle()->isExposed() ||
            form->paintCount() == 0)
            return false;
        const auto id = WindowId(form->winId());
        const std::optional<Rect> geometry = rootGeometry(id);
        const ScreenRect area = ReadScreenArea();
        return geometry && geometry->x == 0 && geometry->y == 0 &&
               geometry->width >= area.width() && geometry->height >= area.height();
    }
    static TGetRectangleForm1& selection() { return *openSelection(); }

    // Runs GrabRectangle while `script` drives the window; the script's first step waits for
    // the window.
    std::optional<ScreenRect> select(Script& script, bool blackAndWhite = false) {
        script.start();
        const std::optional<ScreenRect> cut = GrabRectangle(screenArea_, pictures_, blackAndWhite);
        EXPECT_TRUE(script.done()) << script.failure();
        EXPECT_EQ(openSelection(), nullptr) << "the window is closed";
        return cut;
    }

    int device(qreal logical) const { return int(std::lround(logical * scale_)); }

    // A user's drag up to the release, which is a step of its own: to `from`, press there
    // (with `keys` held), move to `to`.
    Script& drag(Script& script, QPoint from, QPoint to, std::vector<std::string> keys = {}) {
        script.then("the selection window", selectionReady, [=] {
            for (const std::string& key : keys)
                xdo({"keydown", key});
            xdo({"mousemove", text(from.x()), text(from.y()), "mousedown", "1"});
        });
        script.then(
            "the press",
            [=] {
                const SelectionCorners& c = rectangleSelectionMemory().corners;
                return c == SelectionCorners{from.x(), from.y(), from.x(), from.y()};
            },
            [=] {
                xdo({"mousemove", text(to.x()), text(to.y())});
            });
        return script;
    }
    Script& release(Script& script, std::vector<std::string> keys = {}) {
        return script.act("the release", [=] {
            xdo({"mouseup", "1"});
            for (const std::string& key : keys)
                xdo({"keyup", key});
        });
    }
    // Waits until the window's outline is `rect` and the screen shows it.
    Script& outlineShows(Script& script, ScreenRect rect) {
        return script.then("the outline " + text(rect.left) + "," + text(rect.top) + " " +
                               text(rect.width()) + " x " + text(rect.height()),
                           [=] {
                               TGetRectangleForm1& form = selection();
                               return form.outline() == rect && !QToolTip::isVisible() &&
                                      showsOutline(grabScreen(), form.snapshot(), rect);
                           });
    }
    // The label shows `expected` where it says, in the window's layout units over the anchor's
    // captured pixels.
    void expectLabel(const SizeLabel& expected) {
        const QLabel& label = *selection().form.StaticText1;
        EXPECT_TRUE(label.isVisible());
        EXPECT_EQ(label.text().toStdString(), expected.text);
        EXPECT_EQ(label.size(), QSize(kSizeLabelWidth, kSizeLabelHeight));
        const QPoint at = label.mapTo(&selection(), QPoint(0, 0));
        if (scale_ == 1.0) {
            EXPECT_EQ(at, QPoint(expected.anchorX + expected.offsetX,
                                 expected.anchorY + expected.offsetY));
        } else {
            EXPECT_NEAR(at.x() * scale_, expected.anchorX + expected.offsetX * scale_, scale_);
            EXPECT_NEAR(at.y() * scale_, expected.anchorY + expected.offsetY * scale_, scale_);
        }
    }
    // A right click at `at` and, once the size menu shows, a click on `item` (or Esc).
    Script& chooseSize(Script& script, QPoint at, QAction* Ui_TGetRectangleForm1::*item,
                       const char* name, std::function<void(QMenu&)> seen = nullptr) {
        script.then("the selection window", selectionReady, [=] {
            xdo({"mousemove", text(at.x()), text(at.y()), "click", "3"});
        });
        script.then(
            "the size menu",
            [] {
                QMenu* menu = selection().form.PopupMenu1;
                return QApplication::activePopupWidget() == menu && menu->isVisible() &&
                       menu->windowHandle()->isExposed();
            },
            [=] {
                QMenu& menu = *selection().form.PopupMenu1;
                if (seen)
                    seen(menu);
                if (!item) {
                    xdo({"key", "Escape"});
                    return;
                }
                QAction* action = selection().form.*item;
                const QPoint centre = menu.mapToGlobal(menu.actionGeometry(action).center());
                // Over the item first: Qt ignores a release that did not follow a move.
                xdo({"mousemove", text(device(centre.x()) - 3), text(device(centre.y()))});
                xdo({"mousemove", text(device(centre.x())), text(device(centre.y())), "click",
                     "1"});
            });
        return script.then(std::string("the menu closed after ") + name, [] {
            return QApplication::activePopupWidget() == nullptr && selection().fixedSizeMode();
        });
    }

    std::unique_ptr<platform::X11Screen> screen_;
    std::unique_ptr<ScopedService<platform::Screen>> installedScreen_;
    RecordingUi ui_;
    std::unique_ptr<ScopedService<platform::Ui>> installedUi_;
    RecordingSystem system_;
    std::unique_ptr<ScopedService<platform::System>> installedSystem_;
    RootPattern pattern_;
    ScreenRect screenArea_;
    qreal scale_ = 1;
    WorkingPictures pictures_;
    // The flags of the cycle that the dialog's rectangle command runs in.
    CaptureCycle cycle_;
};

std::vector<UiEvent> beepsOf(const std::vector<UiEvent>& events) {
    std::vector<UiEvent> beeps;
    for (const UiEvent& e : events)
        if (e.kind == UiEvent::Kind::Beep)
            beeps.push_back(e);
    return beeps;
}

TEST_F(RectangleSelection, WindowIsABorderlessCrossHairSnapshotOverTheWholeScreen) {
    Script script;
    script.then(
        "the selection window in the foreground",
        [] { return selectionReady() && activeWindow() == WindowId(selection().winId()); },
        [&] {
            TGetRectangleForm1& form = selection();
            EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
            EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_EQ(form.cursor().shape(), Qt::CrossCursor);
            EXPECT_FALSE(form.form.StaticText1->isVisible());
            EXPECT_EQ(form.snapshot().width(), screenArea_.width());
            EXPECT_EQ(form.snapshot().height(), screenArea_.height());
            // The tray host's panel shows on the test desktop; elsewhere the pattern.
            QRect tray;
            if (const std::optional<WindowId> panel = trayPanel())
                if (const std::optional<Rect> g = rootGeometry(*panel))
                    tray = QRect(g->x, g->y, g->width, g->height);
            EXPECT_TRUE(holdsPattern(form.snapshot(), screenArea_, 0, tray));
            // Whatever changes below the window now, the screen shows the snapshot: one captured
            // pixel on each device pixel, no row or column lost, shifted or left uncovered.
            EXPECT_TRUE(pattern_.paint(0x55));
        });
    script.then("the frozen snapshot on every pixel of the screen", [&] {
        const Picture screen = grabScreen();
        const Picture& snapshot = selection().snapshot();
        QRect tip;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible())
                tip = QRect(QPoint(device(widget->x()) - 2, device(widget->y()) - 2),
                            QSize(device(widget->width()) + 4, device(widget->height()) + 4));
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (!tip.contains(x, y) && screen.pixel(x, y) != snapshot.pixel(x, y))
                    return false;
        return true;
    });
    script.then(
        "the move into the window", [] { return true; },
        [&] {
            xdo({"mousemove", "420", "310"});
        });
    script.then(
        "the hint",
        [] { return QToolTip::isVisible() && QToolTip::text() == QString::fromUtf8(kHint); },
        [&] {
            xdo({"mousedown", "1"});
        });
    script.then(
        "the hint gone with the press",
        [] { return !QToolTip::isVisible() && selection().toolTip().isEmpty(); },
        [&] {
            xdo({"mouseup", "1"});
        });
    select(script);
}

TEST_F(RectangleSelection, DragCutsExactlyTheSnapshotsPixelsUnderIt) {
    const QPoint from(301, 203);
    const QPoint to(501, 323);
    const ScreenRect expected{301, 203, 501, 323};
    Script script;
    drag(script, from, to);
    outlineShows(script, expected).act("the label while dragging", [&] {
        expectLabel({301, 203, 2, -20, "200 x 120"});
        EXPECT_TRUE(selection().dragging());
        // The cut comes from the snapshot, not from the screen as it is when it ends.
        EXPECT_TRUE(pattern_.paint(0x55));
    });
    release(script);
    EXPECT_EQ(select(script), expected);
    EXPECT_EQ(rectangleSelectionMemory().lastSelected, expected);
    EXPECT_TRUE(holdsPattern(pictures_.source(), expected));
    EXPECT_EQ(pictures_.source().format(), PixelFormat::Display);
    EXPECT_EQ(pictures_.parameters().width, 200);
    EXPECT_EQ(pictures_.parameters().height, 120);
    EXPECT_EQ(pictures_.parameters().colorDepth, PixelFormat::Display);
    EXPECT_EQ(system_.waits, std::vector<int>{400});
    EXPECT_TRUE(beepsOf(ui_.events()).empty());
}

TEST_F(RectangleSelection, SixteenBySixteenIsCutFifteenGivesTheWarning) {
    struct Case {
        const char* name;
        QPoint to;
        bool cut;
    };
    const QPoint from(600, 400);
    const Case cases[] = {
        {"16 x 16", {616, 416}, true},
        {"15 wide", {615, 416}, false},
        {"15 high", {616, 415}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pictures_ = WorkingPictures();
        ui_.clearEvents();
        const ScreenRect rect{from.x(), from.y(), c.to.x(), c.to.y()};
        Script script;
        drag(script, from, c.to);
        outlineShows(script, rect);
        release(script);
        const std::optional<ScreenRect> cut = select(script);
        EXPECT_EQ(rectangleSelectionMemory().lastSelected, rect);
        const std::vector<UiEvent> beeps = beepsOf(ui_.events());
        if (c.cut) {
            EXPECT_EQ(cut, rect);
            EXPECT_TRUE(holdsPattern(pictures_.source(), rect));
            EXPECT_TRUE(beeps.empty());
        } else {
            EXPECT_EQ(cut, std::nullopt);
            EXPECT_TRUE(pictures_.source().isEmpty()) << "the source picture stays as it was";
            ASSERT_EQ(beeps.size(), 1u);
            EXPECT_EQ(beeps[0].beep, platform::Beep::Exclamation);
        }
    }
}

TEST_F(RectangleSelection, UpwardLeftDragGivesTheSameRectangleWithTheLabelBelowTheAnchor) {
    const ScreenRect expected{301, 203, 501, 323};
    Script script;
    drag(script, {501, 323}, {301, 203});
    outlineShows(script, expected).act("the label while dragging upward", [&] {
        expectLabel({501, 323, 2, 2, "200 x 120"});
    });
    release(script);
    EXPECT_EQ(select(script), expected);
    EXPECT_TRUE(holdsPattern(pictures_.source(), expected));
}

TEST_F(RectangleSelection, ClickWithoutMovingReusesTheLastRectangleOrWarns) {
    auto click = [&](QPoint at) {
        Script script;
        script.then("the selection window", selectionReady, [=] {
            xdo({"mousemove", text(at.x()), text(at.y()), "click", "1"});
        });
        return select(script);
    };
    // Nothing selected yet in this run.
    EXPECT_EQ(click({200, 200}), std::nullopt);
    ASSERT_EQ(beepsOf(ui_.events()).size(), 1u);
    EXPECT_TRUE(pictures_.source().isEmpty());

    const ScreenRect first{100, 120, 180, 190};
    Script script;
    drag(script, {100, 120}, {180, 190});
    outlineShows(script, first);
    release(script);
    ASSERT_EQ(select(script), first);

    // The same rectangle out of the new snapshot.
    ASSERT_TRUE(pattern_.paint(0x55));
    ASSERT_TRUE(waitFor([] { return grabScreen().pixel(5, 5) == patternColor(5, 5, 0x55); }, 5s));
    ui_.clearEvents();
    EXPECT_EQ(click({700, 600}), first);
    EXPECT_TRUE(holdsPattern(pictures_.source(), first, 0x55));
    EXPECT_TRUE(beepsOf(ui_.events()).empty());
}

TEST_F(RectangleSelection, FixedSizeSixteenFromTheMenuHangsFromThePointer) {
    Script script;
    chooseSize(script, {250, 250}, &Ui::TGetRectangleForm1::R1, "R1", [&](QMenu& menu) {
        const QList<QAction*> items = menu.actions();
        ASSERT_EQ(items.size(), 5);
        EXPECT_EQ(items[0]->text(), "Rechteck 16 x 16 ( Kleines Ikon )");
        EXPECT_EQ(items[1]->text(), "Rechteck 32 x 32 ( Normales Ikon )");
        EXPECT_EQ(items[2]->text(), "Selbst definierter Rechteck");
        EXPECT_TRUE(items[3]->isSeparator());
        EXPECT_EQ(items[4]->text(), "Zuletzt definiert = 64 x 64");
        EXPECT_TRUE(items[1]->isChecked());
        EXPECT_FALSE(items[0]->isChecked());
    });
    const ScreenRect expected{384, 284, 400, 300};
    drag(script, {420, 330}, {400, 300});
    outlineShows(script, expected).act("no label in fixed-size mode", [] {
        EXPECT_FALSE(selection().form.StaticText1->isVisible());
        EXPECT_TRUE(selection().form.R1->isChecked());
        EXPECT_FALSE(selection().form.R2->isChecked());
    });
    release(script);
    EXPECT_EQ(select(script), expected);
    EXPECT_EQ(rectangleSelectionMemory().fixedSize, (FixedSize{16, 16}));
    EXPECT_TRUE(holdsPattern(pictures_.source(), expected));
}

TEST_F(RectangleSelection, MenuClosedWithoutAChoiceKeepsTheSizeFromBefore) {
    Script script;
    chooseSize(script, {250, 250}, nullptr, "Esc");
    const ScreenRect expected{368, 268, 400, 300};
    drag(script, {380, 290}, {400, 300});
    outlineShows(script, expected);
    release(script);
    EXPECT_EQ(select(script), expected);
    EXPECT_TRUE(holdsPattern(pictures_.source(), expected));

    // The next window opens with the menu's marks of its design, the size kept.
    Script again;
    chooseSize(again, {250, 250}, nullptr, "Esc",
               [](QMenu&) { EXPECT_TRUE(selection().form.R2->isChecked()); });
    drag(again, {260, 260}, {500, 500});
    outlineShows(again, {468, 468, 500, 500});
    release(again);
    EXPECT_EQ(select(again), (ScreenRect{468, 468, 500, 500}));
}

TEST_F(RectangleSelection, FixedSizePastTheTopLeftEdgeIsWhiteThere) {
    Script script;
    chooseSize(script, {250, 250}, &Ui::TGetRectangleForm1::R2, "R2");
    const ScreenRect expected{-22, -24, 10, 8};
    drag(script, {40, 40}, {10, 8});
    outlineShows(script, expected);
    release(script);
    EXPECT_EQ(select(script), expected);
    EXPECT_TRUE(holdsPattern(pictures_.source(), expected));
}

TEST_F(RectangleSelection, DragWithShiftOrCtrlStoresNothing) {
    const ScreenRect first{100, 120, 180, 190};
    Script script;
    drag(script, {100, 120}, {180, 190});
    outlineShows(script, first);
    release(script);
    ASSERT_EQ(select(script), first);

    for (const char* key : {"shift", "ctrl"}) {
        SCOPED_TRACE(key);
        // A move that acted would set the drag flag and the release would store its
        // rectangle; the release comes after the move, so its outcome tells.
        Script held;
        drag(held, {300, 300}, {500, 450}, {key});
        release(held, {key});
        EXPECT_EQ(select(held), first) << "the rectangle stored before is cut again";
        EXPECT_EQ(rectangleSelectionMemory().lastSelected, first);
    }
}

TEST_F(RectangleSelection, MovesActOnlyWithTheLeftButtonAloneAndNoShiftCtrlOrAlt) {
    struct Case {
        const char* name;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        bool acts;
    };
    const Case cases[] = {
        {"left", Qt::LeftButton, Qt::NoModifier, true},
        {"left with the Windows key", Qt::LeftButton, Qt::MetaModifier, true},
        {"left with Shift", Qt::LeftButton, Qt::ShiftModifier, false},
        {"left with Ctrl", Qt::LeftButton, Qt::ControlModifier, false},
        {"left with Alt", Qt::LeftButton, Qt::AltModifier, false},
        {"left and right", Qt::LeftButton | Qt::RightButton, Qt::NoModifier, false},
        {"right", Qt::RightButton, Qt::NoModifier, false},
        {"none", Qt::NoButton, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rectangleSelectionMemory() = RectangleSelectionMemory();
        TGetRectangleForm1 form(screenArea_);
        form.FormMouseDown(Qt::LeftButton, 100, 100);
        form.FormMouseMove(c.buttons, c.modifiers, 150, 140);
        EXPECT_EQ(form.dragging(), c.acts);
        form.FormMouseUp();
        const ScreenRect stored = c.acts ? ScreenRect{100, 100, 150, 140} : ScreenRect{};
        EXPECT_EQ(rectangleSelectionMemory().lastSelected, stored);
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
}

TEST_F(RectangleSelection, CloseCommandCutsNothingAndDoesNotWarn) {
    rectangleSelectionMemory().lastSelected = {100, 100, 200, 200};
    Script script;
    script.then("the selection window", selectionReady, [] { xdo({"key", "alt+F4"}); });
    EXPECT_EQ(select(script), std::nullopt);
    EXPECT_TRUE(pictures_.source().isEmpty());
    EXPECT_TRUE(beepsOf(ui_.events()).empty());
    EXPECT_TRUE(system_.waits.empty());
}

TEST_F(RectangleSelection, EscapeEndsTheSelectionWithoutACutOrAWarning) {
    rectangleSelectionMemory().lastSelected = {100, 100, 200, 200};
    Script script;
    // Esc goes to the window with the keyboard focus: the selection window brings itself to
    // the foreground.
    script.then(
        "the selection window in the foreground",
        [] { return selectionReady() && activeWindow() == WindowId(selection().winId()); },
        [] {
            xdo({"key", "Escape"});
        });
    EXPECT_EQ(select(script), std::nullopt);
    EXPECT_TRUE(pictures_.source().isEmpty());
    EXPECT_TRUE(beepsOf(ui_.events()).empty());
    EXPECT_TRUE(system_.waits.empty());
}

TEST_F(RectangleSelection, BlackAndWhiteCutGetsDepthOne) {
    Script script;
    drag(script, {300, 300}, {340, 330});
    outlineShows(script, {300, 300, 340, 330});
    release(script);
    EXPECT_EQ(select(script, true), (ScreenRect{300, 300, 340, 330}));
    EXPECT_EQ(pictures_.parameters().colorDepth, PixelFormat::Bits1);
    pictures_.rebuild(RebuildOptions());
    EXPECT_EQ(pictures_.shown().format(), PixelFormat::Bits1);
    EXPECT_EQ(pictures_.shown().width(), 40);
}

// The self-defined size through the prompts, answered by the script: on the screen's width and
// height less 10 they are accepted, one more is asked for again.
TEST_F(RectangleSelection, SizePromptsAcceptTheScreenLessTenAndAskAgainAboveIt) {
    const int largestWidth = screenArea_.width() - 10;
    const int largestHeight = screenArea_.height() - 10;
    ui_.answerInput(text(largestWidth + 1));
    ui_.answerInput(text(largestWidth));
    ui_.answerInput(text(largestHeight + 1));
    ui_.answerInput(text(largestHeight));
    Script script;
    chooseSize(script, {250, 250}, &Ui::TGetRectangleForm1::R3, "R3");
    const QPoint to(screenArea_.width() - 4, screenArea_.height() - 3);
    const ScreenRect expected{to.x() - largestWidth, to.y() - largestHeight, to.x(), to.y()};
    drag(script, {to.x() - 20, to.y() - 20}, to);
    Picture snapshot;
    outlineShows(script, expected).act("R3 checked", [&] {
        EXPECT_TRUE(selection().form.R3->isChecked());
        snapshot = selection().snapshot();
    });
    release(script);
    EXPECT_EQ(select(script), expected);
    // Near the whole screen: the tray host's panel is in it too, so the snapshot tells.
    EXPECT_TRUE(holdsSnapshot(pictures_.source(), snapshot, expected));

    std::vector<UiEvent> prompts;
    for (const UiEvent& e : ui_.events())
        if (e.kind == UiEvent::Kind::Input)
            prompts.push_back(e);
    const std::string widthPrompt = "Breite Eingeben ( 16 - " + text(largestWidth) + " )";
    const std::string heightPrompt = "Höhe Eingeben ( 16 - " + text(largestHeight) + " )";
    ASSERT_EQ(prompts.size(), 4u);
    const std::pair<std::string, std::string> asked[] = {
        {widthPrompt, "64"}, {widthPrompt, "64"}, {heightPrompt, "64"}, {heightPrompt, "64"}};
    for (size_t i = 0; i < prompts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(prompts[i].title, "Selbst definierter Rechteck");
        EXPECT_EQ(prompts[i].text, asked[i].first);
        EXPECT_EQ(prompts[i].defaultText, asked[i].second);
    }
    EXPECT_EQ(setupOptions().CustomW, largestWidth);
    EXPECT_EQ(setupOptions().CustomH, largestHeight);

    // The next window offers the size as the last defined one.
    Script again;
    const std::string caption =
        "Zuletzt definiert = " + text(largestWidth) + " x " + text(largestHeight);
    chooseSize(again, {250, 250}, &Ui::TGetRectangleForm1::R1, "R1",
               [&](QMenu&) { EXPECT_EQ(selection().form.R4->text().toStdString(), caption); });
    again.act("a click without moving", [] { xdo({"click", "1"}); }); // the last one again
    EXPECT_EQ(select(again), expected);
}

// The same prompts as the user sees and answers them: typed into the real input box, which
// must be on top of the selection window to get the click into its field.
TEST_F(RectangleSelection, SizePromptsTypedByTheUser) {
    platform::QtUi realUi;
    ScopedService<platform::Ui> installed(realUi);
    const int largestWidth = screenArea_.width() - 10;
    const int largestHeight = screenArea_.height() - 10;
    std::vector<std::string> labels;
    int promptsAnswered = 0;
    auto prompt = [&]() -> QInputDialog* {
        if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()))
            if (dialog->isVisible() && dialog->windowHandle()->isExposed() &&
                activeWindow() == WindowId(dialog->winId()))
                return dialog;
        return nullptr;
    };
    auto answer = [&](Script& script, std::string typed) {
        script.then(
            "prompt " + text(promptsAnswered + 1),
            [&] { return prompt() && prompt()->property("answered").isNull(); },
            [&, typed] {
                QInputDialog& dialog = *prompt();
                dialog.setProperty("answered", true);
                labels.push_back(dialog.labelText().toStdString());
                EXPECT_EQ(dialog.windowTitle(), "Selbst definierter Rechteck");
                QLineEdit* field = dialog.findChild<QLineEdit*>();
                ASSERT_NE(field, nullptr);
                const QPoint centre = field->mapToGlobal(field->rect().center());
                xdo({"mousemove", text(device(centre.x())), text(device(centre.y())), "click",
                     "1"});
                xdo({"key", "ctrl+a"});
                xdo({"type", typed});
                xdo({"key", "Return"});
                ++promptsAnswered;
            });
    };
    Script script;
    script.then("the selection window", selectionReady, [&] {
        xdo({"mousemove", "250", "250", "click", "3"});
    });
    script.then(
        "the size menu",
        [] {
            QMenu* menu = selection().form.PopupMenu1;
            return QApplication::activePopupWidget() == menu && menu->windowHandle()->isExposed();
        },
        [&] {
            QMenu& menu = *selection().form.PopupMenu1;
            const QPoint centre =
                menu.mapToGlobal(menu.actionGeometry(selection().form.R3).center());
            xdo({"mousemove", text(device(centre.x()) - 3), text(device(centre.y()))});
            xdo({"mousemove", text(device(centre.x())), text(device(centre.y())), "click", "1"});
        });
    answer(script, text(largestWidth + 1));
    answer(script, text(largestWidth));
    answer(script, "viel");
    answer(script, text(largestHeight));
    script.then("the prompts done", [&] {
        return !prompt() && QApplication::activePopupWidget() == nullptr &&
               selection().fixedSizeMode() && selectionReady();
    });
    const QPoint to(largestWidth + 5, largestHeight + 6);
    drag(script, {to.x() - 20, to.y() - 20}, to);
    outlineShows(script, {5, 6, to.x(), to.y()});
    release(script);
    EXPECT_EQ(select(script), (ScreenRect{5, 6, to.x(), to.y()}));
    const std::string widthPrompt = "Breite Eingeben ( 16 - " + text(largestWidth) + " )";
    const std::string heightPrompt = "Höhe Eingeben ( 16 - " + text(largestHeight) + " )";
    EXPECT_EQ(labels,
              (std::vector<std::string>{widthPrompt, widthPrompt, heightPrompt, heightPrompt}));
    EXPECT_EQ(setupOptions().CustomW, largestWidth);
    EXPECT_EQ(setupOptions().CustomH, largestHeight);
}

// --- the capture dialog's entry and the capture at its creation ----------------------------

// Notes when a window of another program's view (a connection of its own) is mapped or not.
class MapWatcher {
public:
    explicit MapWatcher(WindowId window) : window_(window), thread_([this] { watch(); }) {}
    ~MapWatcher() {
        stop_ = true;
        thread_.join();
    }
    /// The first moment the window was seen unmapped, and the first after it seen mapped again.
    std::optional<Clock::time_point> unmapped() {
        std::lock_guard<std::mutex> lock(mutex_);
        return unmapped_;
    }
    std::optional<Clock::time_point> mappedAgain() {
        std::lock_guard<std::mutex> lock(mutex_);
        return mappedAgain_;
    }

private:
    void watch() {
        // xcb, not Xlib: a connection of this thread's own, whatever the others do.
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        while (!stop_ && !xcb_connection_has_error(connection)) {
            xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, xcb_window_t(window_)), nullptr);
            const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(reply);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!mapped && !unmapped_)
                    unmapped_ = Clock::now();
                if (mapped && unmapped_ && !mappedAgain_)
                    mappedAgain_ = Clock::now();
            }
            usleep(5000);
        }
        xcb_disconnect(connection);
    }

    WindowId window_;
    std::mutex mutex_;
    std::optional<Clock::time_point> unmapped_;
    std::optional<Clock::time_point> mappedAgain_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

long long millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<Milliseconds>(to - from).count();
}

TEST_F(RectangleSelection, DialogEntryHidesTheDialogForTheDelayAndWarnsBeforeItsEnd) {
    struct Case {
        int32_t delay;
        long long hiddenMs;
        std::optional<long long> warningMs;
    };
    const Case cases[] = {{4, 3600, 2700}, {1, 900, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        setupOptions().Delay = c.delay;
        ui_.beeps.clear();
        system_.waits.clear();
        pictures_ = WorkingPictures();
        cycle_.AdjustmentsLive = false;
        BellCounter bell;
        const int ringsBefore = bell.count();

        QDialog dialog;
        dialog.setWindowTitle("Kapturix dialog stand-in");
        dialog.setGeometry(200, 150, 300, 200);
        std::vector<std::string> steps;
        std::optional<Clock::time_point> selectionShown;
        Script script;
        script.then("the selection window", [&] {
            if (!selectionReady())
                return false;
            selectionShown = Clock::now();
            EXPECT_FALSE(dialog.isVisible());
            return true;
        });
        drag(script, {320, 330}, {360, 370});
        outlineShows(script, {320, 330, 360, 370});
        release(script);

        std::unique_ptr<MapWatcher> watcher;
        bool stillModalAfterwards = false;
        QTimer::singleShot(0, &dialog, [&] {
            if (!waitFor(
                    [&] {
                        return dialog.windowHandle()->isExposed() &&
                               activeWindow() == WindowId(dialog.winId());
                    },
                    10s)) {
                ADD_FAILURE() << "the dialog did not show";
                dialog.reject();
                return;
            }
            watcher = std::make_unique<MapWatcher>(WindowId(dialog.winId()));
            script.start();
            RectangleDialogHooks hooks;
            hooks.autoCopyPicture = [&] { steps.push_back("copy"); };
            hooks.rebuildPicture = [&] {
                steps.push_back(cycle_.AdjustmentsLive ? "rebuild" : "rebuild while not live");
            };
            GetRectangleFromDialog(dialog, screenArea_, pictures_, false, cycle_.AdjustmentsLive,
                                   hooks);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(waitFor([&] { return watcher->mappedAgain().has_value(); }, 5s));
            stillModalAfterwards = true;
            dialog.accept();
        });
        // The dialog's modal loop goes on through the hiding and ends with the accept above.
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_TRUE(stillModalAfterwards);
        EXPECT_TRUE(script.done()) << script.failure();
        EXPECT_EQ(steps, (std::vector<std::string>{"copy", "rebuild"}));
        EXPECT_TRUE(holdsPattern(pictures_.source(), {320, 330, 360, 370}));

        ASSERT_TRUE(watcher && watcher->unmapped() && selectionShown);
        const long long hidden = millisecondsBetween(*watcher->unmapped(), *selectionShown);
        EXPECT_GE(hidden, c.hiddenMs - 50);
        EXPECT_LE(hidden, c.hiddenMs + 3000);
        std::vector<int> expectedWaits;
        if (c.delay > 1)
            expectedWaits.push_back((c.delay - 1) * 900);
        expectedWaits.insert(expectedWaits.end(), {900, 400});
        EXPECT_EQ(system_.waits, expectedWaits);
        if (c.warningMs) {
            ASSERT_EQ(ui_.beeps.size(), 1u);
            EXPECT_EQ(ui_.beeps[0].first, platform::Beep::Stop);
            const long long warned = millisecondsBetween(*watcher->unmapped(), ui_.beeps[0].second);
            EXPECT_GE(warned, *c.warningMs - 50);
            EXPECT_LE(warned, *c.warningMs + 2000);
            EXPECT_GE(millisecondsBetween(ui_.beeps[0].second, *selectionShown), 900 - 50);
            EXPECT_TRUE(waitFor([&] { return bell.count() > ringsBefore; }, 3s))
                << "the desktop's bell rang";
        } else {
            EXPECT_TRUE(ui_.beeps.empty());
        }
        watcher.reset();
    }
}

// A click without an earlier rectangle warns; Esc gives up without a warning. Either way the
// dialog comes back with its picture, copied and rebuilt.
TEST_F(RectangleSelection, DialogEntryWithoutACutStillCopiesAndRebuilds) {
    struct Case {
        const char* name;
        const char* key; // pressed in the selection window, else a click
        bool warns;
    };
    for (const Case& c : {Case{"click", nullptr, true}, Case{"Esc", "Escape", false}}) {
        SCOPED_TRACE(c.name);
        ui_.beeps.clear();
        rectangleSelectionMemory().lastSelected = {};
        setupOptions().Delay = 1;
        Picture before(5, 4, PixelFormat::Bits24);
        before.fill(rgbColor(1, 2, 3));
        pictures_.setSource(before);
        QDialog dialog;
        dialog.setWindowTitle("Kapturix dialog stand-in");
        std::vector<std::string> steps;
        Script script;
        script.then(
            "the selection window in the foreground",
            [] { return selectionReady() && activeWindow() == WindowId(selection().winId()); },
            [&] {
                if (c.key)
                    xdo({"key", c.key});
                else
                    xdo({"click", "1"});
            });
        QTimer::singleShot(0, &dialog, [&] {
            if (!waitFor([&] { return dialog.windowHandle()->isExposed(); }, 10s)) {
                ADD_FAILURE() << "the dialog did not show";
                dialog.reject();
                return;
            }
            script.start();
            RectangleDialogHooks hooks;
            hooks.autoCopyPicture = [&] { steps.push_back("copy"); };
            hooks.rebuildPicture = [&] {
                steps.push_back(cycle_.AdjustmentsLive ? "rebuild" : "not live");
            };
            GetRectangleFromDialog(dialog, screenArea_, pictures_, false, cycle_.AdjustmentsLive,
                                   hooks);
            EXPECT_TRUE(dialog.isVisible());
            dialog.accept();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_TRUE(script.done()) << script.failure();
        EXPECT_EQ(steps, (std::vector<std::string>{"copy", "rebuild"}));
        EXPECT_TRUE(pictures_.source() == before);
        ASSERT_EQ(ui_.beeps.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(ui_.beeps[0].first, platform::Beep::Exclamation);
        }
    }
}

// The hooks of the capture at the dialog's creation, with the real rectangle selection.
struct CreationRun {
    std::vector<std::string> steps;
    CaptureHooks hooks;
    bool live = false;
    int32_t number = 1;
};

void setUpCreationHooks(CreationRun& run, const ScreenRect& screenArea, WorkingPictures& pictures,
                        bool blackAndWhite) {
    run.hooks.grabRectangle = [&, screenArea, blackAndWhite] {
        run.steps.push_back("select");
        return GrabRectangle(screenArea, pictures, blackAndWhite);
    };
    run.hooks.autoCopyPicture = [&] { run.steps.push_back("copy"); };
    run.hooks.setPictureDimensions = [&](int width, int height) {
        pictures.parameters().width = width;
        pictures.parameters().height = height;
    };
    run.hooks.setColorDepth = [&](PixelFormat depth) { pictures.parameters().colorDepth = depth; };
    run.hooks.rebuildPicture = [&] {
        run.steps.push_back("rebuild");
        pictures.rebuild(RebuildOptions());
    };
    run.hooks.savePictureFile = [&](const std::string& name, int32_t number) {
        run.steps.push_back("save " + name + " " + text(number) + " " +
                            text(pictures.shown().width()) + " x " +
                            text(pictures.shown().height()));
        return number;
    };
}

TEST_F(RectangleSelection, CaptureAtCreationCutsAtOnceAndSavesTheCutBeforeTheDialogShows) {
    CreationRun run;
    setUpCreationHooks(run, screenArea_, pictures_, false);
    CaptureChoices choices;
    choices.hotkeyFunction = 5;
    choices.autoSaveName = "/tmp/Bild.bmp";
    CaptureState state{pictures_.sourceForGrab(), screenArea_, run.live, run.number};
    const ScreenRect expected{301, 203, 501, 323};
    Script script;
    drag(script, {301, 203}, {501, 323});
    outlineShows(script, expected);
    release(script);
    script.start();
    EXPECT_EQ(CaptureAtDialogCreation(choices, state, run.hooks), expected);
    EXPECT_TRUE(script.done()) << script.failure();
    EXPECT_EQ(run.steps, (std::vector<std::string>{"select", "copy", "rebuild",
                                                   "save /tmp/Bild.bmp 1 200 x 120"}));
    EXPECT_EQ(run.number, 2);
    EXPECT_TRUE(run.live);
    EXPECT_EQ(system_.waits, std::vector<int>{400}) << "no selection delay";
    EXPECT_TRUE(holdsPattern(pictures_.source(), expected));
    EXPECT_TRUE(holdsPattern(pictures_.shown(), expected));
}

TEST_F(RectangleSelection, CaptureAtCreationDrawsTheArrowWhereThePointerWasAtTheKeyPress) {
    CreationRun run;
    setUpCreationHooks(run, screenArea_, pictures_, false);
    CaptureChoices choices;
    choices.hotkeyFunction = 4;
    choices.cursor = true;
    CaptureState state{pictures_.sourceForGrab(), screenArea_, run.live, run.number};
    const QPoint pointer(350, 260);
    ASSERT_TRUE(movePointer(pointer.x(), pointer.y()));
    const platform::PointerImage arrow = screen_->arrowImage();
    ASSERT_FALSE(arrow.isEmpty());
    const ScreenRect expected{301, 203, 501, 323};
    Script script;
    drag(script, {301, 203}, {501, 323});
    outlineShows(script, expected);
    release(script);
    script.start();
    EXPECT_EQ(CaptureAtDialogCreation(choices, state, run.hooks), expected);
    EXPECT_TRUE(script.done()) << script.failure();
    const Picture& source = pictures_.source();
    const QRect box(pointer.x() - arrow.hotspotX - expected.left,
                    pointer.y() - arrow.hotspotY - expected.top, arrow.width, arrow.height);
    int changed = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const bool same =
                source.pixel(x, y) == patternColor(expected.left + x, expected.top + y);
            if (box.contains(x, y))
                changed += !same;
            else
                ASSERT_TRUE(same) << "pixel " << x << ", " << y << " outside the arrow";
        }
    EXPECT_GT(changed, 0) << "the arrow is drawn where the pointer was";
}

// --- the same on desktops of their own: scaled, and a smaller screen ------------------------

// An X server with a window manager of its own, optionally with the scale of Xft.dpi; nothing
// of it touches the desktop the tests run on.
class OwnDesktop {
public:
    OwnDesktop(const std::string& screen, std::optional<int> dpi) {
        // -noreset: the server would clear its resources when xrdb, its only client yet, goes.
        if (!server_.start({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", screen,
                            "-nolisten", "tcp", "+extension", "MIT-SHM"}))
            return;
        if (!waitFor(
                [&] {
                    const std::string out = server_.standardOutput();
                    if (out.find('\n') == std::string::npos)
                        return false;
                    name_ = ":" + out.substr(0, out.find('\n'));
                    return true;
                },
                10s))
            return;
        ScopedVariable display("DISPLAY", name_);
        if (dpi) {
            // Qt reads the resources when it connects: set before the program starts.
            const std::string resources =
                std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                "/kapturix-xft-" + text(getpid()) + ".ad";
            std::ofstream(resources) << "Xft.dpi: " << *dpi << "\n";
            const CommandResult merged = runCommand({"xrdb", "-nocpp", "-merge", resources});
            std::remove(resources.c_str());
            if (merged.exitCode != 0) {
                error_ = "xrdb: " + merged.err;
                return;
            }
        }
        if (!windowManager_.start({"openbox", "--sm-disable"}))
            return;
        ready_ = waitFor(
            [] {
                return runCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})
                           .out.find("window id") != std::string::npos;
            },
            20s, 100ms);
    }
    ~OwnDesktop() {
        windowManager_.stop();
        server_.stop();
    }

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }

private:
    ChildProcess server_;
    ChildProcess windowManager_;
    std::string name_;
    std::string error_;
    bool ready_ = false;
};

std::string thisProgram() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

// Runs the tests named by `filter` in a child process on `desktop`, which must give them the
// ratio and screen size named.
void runOnDesktop(const OwnDesktop& desktop, const std::string& filter, const std::string& ratio,
                  const std::string& screen) {
    ASSERT_TRUE(desktop.ready()) << "the desktop " << desktop.name() << " did not come up "
                                 << desktop.error();
    ScopedVariable display("DISPLAY", desktop.name());
    ScopedVariable expectedRatio(kExpectedRatioVariable, ratio);
    ScopedVariable expectedScreen(kExpectedScreenVariable, screen);
    ChildProcess child;
    ASSERT_TRUE(child.start({thisProgram(), "--gtest_filter=" + filter}));
    const std::optional<int> status = child.waitForExit(400s);
    if (!status)
        child.stop();
    const std::string out = child.standardOutput();
    EXPECT_EQ(status, 0) << "the tests at ratio " << ratio << " on " << screen << ":\n"
                         << out.substr(out.size() > 20000 ? out.size() - 20000 : 0)
                         << child.standardError();
}

TEST(RectangleSelectionOnOtherDesktops, AtRatioOneAndAHalf) {
    KAPTURIX_REQUIRE_DESKTOP();
    OwnDesktop desktop("1280x1024x24", 144);
    runOnDesktop(desktop, "RectangleSelection.*", "1.5", "1280x1024");
}

TEST(RectangleSelectionOnOtherDesktops, AtRatioTwo) {
    KAPTURIX_REQUIRE_DESKTOP();
    OwnDesktop desktop("1280x1024x24", 192);
    runOnDesktop(desktop, "RectangleSelection.*", "2", "1280x1024");
}

TEST(RectangleSelectionOnOtherDesktops, SizePromptsOnA1024By768Screen) {
    KAPTURIX_REQUIRE_DESKTOP();
    OwnDesktop desktop("1024x768x24", std::nullopt);
    runOnDesktop(desktop, "RectangleSelection.SizePrompts*", "1", "1024x768");
}

} // namespace

// The rectangle selection's tests share this: the pattern on the screen, the scripted mouse
// and keys, and the fixture with its recording user interface and system.
#pragma once

#include "capture/GetRectangle.h"

#include "adjust/WorkingPictures.h"
#include "capture/CaptureCycle.h"
#include "capture/CaptureSequence.h"
#include "capture/RectangleSelection.h"
#include "capture/ScreenGrab.h"
#include "picture/Picture.h"
#include "platform/fake/NullServices.h"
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

namespace kapturix::test {

using platform::ScopedService;
using platform::ScreenRect;
using platform::UiEvent;
using Clock = std::chrono::steady_clock;

constexpr const char* kHint = "Mit rechter Maustaste bitte selbst definieren";
/// Set in the child processes: the device pixel ratio their desktop must give.
constexpr const char* kExpectedRatioVariable = "KAPTURIX_TEST_EXPECTED_RATIO";
/// Set in the child processes: the screen size their desktop must have, "WxH".
constexpr const char* kExpectedScreenVariable = "KAPTURIX_TEST_EXPECTED_SCREEN";

// --- the pattern on the screen -------------------------------------------------------------

// Every pixel of the pattern tells where it is: red and green the low bytes of x and y, blue
// their high bits. `variant` changes every pixel, for a screen that differs from a snapshot.
inline Color patternColor(int x, int y, uint8_t variant = 0) {
    return rgbColor(uint8_t(x) ^ variant, uint8_t(y),
                    uint8_t((((x >> 8) & 15) << 4) | ((y >> 8) & 15)));
}

inline unsigned long pixelValue(uint8_t value, unsigned long mask) {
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

inline Picture grabScreen() {
    Picture screen;
    GrabDesktop(ReadScreenArea(), screen);
    return screen;
}

// `picture` holds the pattern of the screen rectangle `area` (columns and rows beyond the
// screen white), pixel for pixel.
inline ::testing::AssertionResult holdsPattern(const Picture& picture, const ScreenRect& area,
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
inline ::testing::AssertionResult holdsSnapshot(const Picture& picture, const Picture& snapshot,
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

inline Color inverted(Color c) {
    return c ^ 0xFFFFFF;
}

// The screen shows the dotted outline of `rect` over `snapshot`: its dots inverted, the other
// border pixels and those just inside and outside the border as the snapshot has them.
inline ::testing::AssertionResult showsOutline(const Picture& screen, const Picture& snapshot,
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

inline void xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult result = runCommand(argv);
    EXPECT_EQ(result.exitCode, 0) << "xdotool failed: " << result.err;
}

inline std::string text(int value) {
    return std::to_string(value);
}

inline TGetRectangleForm1* openSelection() {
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

    platform::NullClipboard clipboard_; // the grabs' captures go nowhere
    ScopedService<platform::Clipboard> installedClipboard_{clipboard_};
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

inline std::vector<UiEvent> beepsOf(const std::vector<UiEvent>& events) {
    std::vector<UiEvent> beeps;
    for (const UiEvent& e : events)
        if (e.kind == UiEvent::Kind::Beep)
            beeps.push_back(e);
    return beeps;
}

} // namespace kapturix::test

// Helpers for tests on the headless desktop: processes, windows, keys, the bell, printer, sound.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class QApplication;
class QWidget;
struct _XDisplay;
struct xcb_connection_t;

/// Fails the calling test (use it in a test body or a fixture's SetUp, whose test then does
/// not run) when the X display cannot be reached: a desktop test never passes by not running.
#define KAPTURIX_REQUIRE_DESKTOP()                                                                 \
    do {                                                                                           \
        if (!kapturix::test::desktopReachable())                                                   \
            GTEST_FAIL() << "needs the headless desktop: run it inside scripts/headless-desktop "  \
                            "(no X display can be reached)";                                       \
    } while (0)

namespace kapturix::test {

using Milliseconds = std::chrono::milliseconds;
using namespace std::chrono_literals;

/// True when DISPLAY is set and its X server answers.
bool desktopReachable();

/// The process's QApplication; one named "kapturix-test" (also the WM_CLASS of its windows) is
/// created when there is none yet.
QApplication& desktopApplication();

/// Polls `condition` every `interval` until it holds or `timeout` has passed and returns its last
/// result. Qt events are processed meanwhile when a QCoreApplication exists.
bool waitFor(const std::function<bool()>& condition, Milliseconds timeout,
             Milliseconds interval = 20ms);

/// A program started in a process group of its own, with the current environment (so a
/// TestEnvironment's folders), stdin from /dev/null and stdout/stderr collected in files.
/// The destructor stops it.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Starts `argv` (argv[0] looked up in PATH); false when it cannot be started.
    bool start(const std::vector<std::string>& argv);
    /// True while the process has not ended.
    bool running();
    /// Waits for the end; the exit code, or 128 + signal number when a signal ended it; empty
    /// when it is still running after `timeout`.
    std::optional<int> waitForExit(Milliseconds timeout);
    /// Sends SIGTERM to the process group, SIGKILL after `grace`; returns the exit status as
    /// waitForExit does (-1 when it was never started).
    int stop(Milliseconds grace = 3s);

    pid_t pid() const { return pid_; }
    /// What the process has written to stdout and stderr so far.
    std::string standardOutput() const;
    std::string standardError() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string outPath_;
    std::string errPath_;
};

/// The outcome of runCommand.
struct CommandResult {
    /// Exit code, 128 + signal number when a signal ended it, -1 when it could not start.
    int exitCode = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
};

/// Runs a program to its end, killing its process group after `timeout`.
CommandResult runCommand(const std::vector<std::string>& argv, Milliseconds timeout = 10s);

/// An X window.
using WindowId = std::uint32_t;

/// A rectangle in root-window coordinates.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The frame border a window manager has put around a window (_NET_FRAME_EXTENTS).
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool isZero() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
};

/// The windows whose WM_NAME or _NET_WM_NAME contains `name` and whose WM_CLASS instance or class
/// equals `windowClass` (an empty text matches any), found by walking the whole window tree.
std::vector<WindowId> findWindows(const std::string& name, const std::string& windowClass = {});
/// _NET_ACTIVE_WINDOW of the root window.
std::optional<WindowId> activeWindow();
std::optional<FrameExtents> frameExtents(WindowId window);
/// Shows `window` and waits until the window manager has framed and activated it and its paint
/// has reached the screen.
::testing::AssertionResult showFramedAndActive(QWidget& window);
/// Paints the shown `window` now and returns once the X server has drawn it; false when Qt's
/// X connection cannot be reached.
bool paintedOnScreen(QWidget& window);
/// Returns once an event posted now has been delivered, so every event posted to the Qt event
/// loop before the call, timers due at once included, has run; false after `timeout`.
bool runPostedEvents(Milliseconds timeout = 5s);
/// The window's own area (without the frame), in root coordinates.
std::optional<Rect> rootGeometry(WindowId window);
std::optional<WindowId> parentWindow(WindowId window);
/// True when the window is mapped and all its ancestors are: it can be seen.
bool isViewable(WindowId window);
/// True when the window manager is to leave the window alone, as menus and tooltips ask.
bool isOverrideRedirect(WindowId window);
/// True when the window's _NET_WM_WINDOW_TYPE lists `type`, such as
/// "_NET_WM_WINDOW_TYPE_POPUP_MENU".
bool hasWindowType(WindowId window, const std::string& type);
/// True when `ancestor` is above `window` in the window tree.
bool isDescendantOf(WindowId window, WindowId ancestor);
/// The tray host's panel window (trayer's).
std::optional<WindowId> trayPanel();
/// The windows of `windowClass` embedded in the tray panel: the icons of that program.
std::vector<WindowId> trayIconsOf(const std::string& windowClass);
/// The owner of an X selection such as "_NET_SYSTEM_TRAY_S0"; empty when it has none.
std::optional<WindowId> selectionOwner(const std::string& selection);
/// _NET_WM_NAME, else WM_NAME; empty when the window has neither.
std::string windowName(WindowId window);

/// The pointer position in root coordinates.
std::optional<std::pair<int, int>> pointerPosition();
/// Moves the pointer to (x, y) in root coordinates; true once the server has done it. (Unlike
/// `xdotool mousemove --sync`, which never returns when the pointer is already there.)
bool movePointer(int x, int y);
/// Moves the pointer to (x, y) and clicks `button` `count` times (80 ms apart, as a double click).
bool clickAt(int x, int y, int button = 1, int count = 1);

/// The server's keyboard map: the keysyms of keycode k are keysyms[(k - minKeycode) *
/// perKeycode] and the perKeycode - 1 after it, 0 where a column is empty.
struct KeyboardMapping {
    std::uint8_t minKeycode = 0;
    int perKeycode = 0;
    std::vector<std::uint32_t> keysyms;
};
/// The keyboard map as the server has it now; empty when it cannot be read.
std::optional<KeyboardMapping> keyboardMapping();
/// The lowest keycode whose map holds `keysym` in any column; 0 when none does.
std::uint8_t keycodeFor(std::uint32_t keysym);
/// The modifier state the server reports (the core protocol's key and button mask), locked
/// modifiers such as Num Lock and Caps Lock included; 0 when it cannot be read.
std::uint16_t modifierState();

/// A connection of its own to the X server, as another program on the desktop has. Its grabs
/// end with it.
class XClient {
public:
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    /// False when the server could not be reached.
    bool connected() const;
    /// Grabs `keycode` with exactly `modifiers` on the root window. Returns the X error code: 0
    /// when the grab is taken, 10 (BadAccess) when another client holds that combination.
    std::uint8_t grabKey(std::uint8_t keycode, std::uint16_t modifiers);
    /// Waits until a key press reaches this client, as one of its grabs brings it; true once
    /// one has since the last call.
    bool waitForKeyPress(Milliseconds timeout);

private:
    xcb_connection_t* c_;
};

/// Counts the rings of the X bell, by any client, from its creation on (XKB bell notifications on
/// a connection of its own).
class BellCounter {
public:
    BellCounter();
    ~BellCounter();
    BellCounter(const BellCounter&) = delete;
    BellCounter& operator=(const BellCounter&) = delete;

    /// False when the server could not be reached or offers no XKB.
    bool watching() const { return display_ != nullptr; }
    /// The rings so far, every ring the server carried out before this call included.
    int count();

private:
    _XDisplay* display_ = nullptr;
    int xkbEvent_ = 0;
    int count_ = 0;
};

/// The printer queue of the headless desktop; its pages land as PDF files in pdfDir().
inline constexpr const char* kPdfQueue = "PDF";
/// KAPTURIX_TEST_PDF_DIR; empty when the desktop has no printer.
std::string pdfDir();
/// The file cups-pdf writes for a job title made of letters, digits, blanks, '-' and '_' (blanks
/// become '_'); cups-pdf rewrites other characters and cuts a final extension of up to three
/// characters in ways not reproduced here.
std::string pdfPathForTitle(const std::string& title);
/// Waits until the PDF queue has no pending job and `path` is a complete PDF (ends with %%EOF).
bool waitForPdf(const std::string& path, Milliseconds timeout = 30s);

/// KAPTURIX_TEST_SOUND_DIR; empty when the desktop has no sound sink.
std::string soundDir();

/// Sets an environment variable for its lifetime (so also for the children started meanwhile),
/// or removes it when `value` is empty, and restores the previous value, or its absence,
/// afterwards.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

/// Gives the sound played meanwhile by this process and the children it starts files of its own
/// in soundDir(): sets KAPTURIX_TEST_SOUND_TAG to a new tag and restores it afterwards. Each
/// opening of the default PCM writes one file, the first at path(), later ones at path() + ".0001",
/// ".0002" and so on.
class SoundCapture {
public:
    SoundCapture();
    ~SoundCapture();
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    const std::string& tag() const { return tag_; }
    /// The file receiving the first sound played at that rate, channel count and sample width.
    std::string path(int rate, int channels, int bits) const;
    /// The bytes of each sound played so far in that format, in order.
    std::vector<std::string> plays(int rate, int channels, int bits) const;

private:
    std::string tag_;
    ScopedVariable variable_;
};

} // namespace kapturix::test

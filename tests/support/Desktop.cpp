// Helpers for tests on the headless desktop: processes, windows, keys, the bell, printer, sound.
#include "tests/support/Desktop.h"

#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <X11/XKBlib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h> // environ

namespace kapturix::test {

// Gives tests a view of the X desktop from outside the code under test, and control over the
// programs they start. Most window queries go through one shared xcb connection and report an
// empty or false result when there is no display or the window has gone. Waiting is built on
// waitFor, which polls a condition while Qt events keep running; process exits, key presses,
// finished PDFs and window activation all use it. Child processes run in their own group with
// output in temporary files, and they inherit the environment, which is how ScopedVariable and
// SoundCapture reach them.
bool desktopReachable() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when connecting fails, so the error state decides, and
    // the object has to be released in both cases.
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}

QApplication& desktopApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    // QApplication keeps references to argc and argv for its whole life, so they need static
    // storage.
    static int argc = 1;
    static char name[] = "kapturix-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: widgets of a test may outlive it in static storage.
    return *new QApplication(argc, argv);
}

// The condition is tested before the clock, so even a zero timeout tests it. After the deadline it
// is tested once more, which catches a change during the last pause; a condition with side effects
// must therefore bear an extra call.
bool waitFor(const std::function<bool()>& condition, Milliseconds timeout, Milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        if (QCoreApplication::instance()) {
            // The pause is a nested event loop ended by the timer. Sleeping here instead would
            // stop the process's own windows from painting or noticing their activation, and
            // conditions that depend on them would not come true. Other timers and handlers can
            // run during the wait.
            QEventLoop loop;
            QTimer::singleShot(interval, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(interval);
        }
    }
}

// --- processes ---------------------------------------------------------------------------------

namespace {

std::string temporaryFile(const char* what) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/kapturix-" + what + "-XXXXXX";
    // mkstemp replaces the X characters in place and creates the file, so the returned name
    // belongs to an existing file that the caller must unlink.
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return {};
    close(fd);
    return pattern;
}

// Follows the shell convention: exit code 3 stays 3, while an end by SIGKILL (9) becomes 137. A
// program that itself exits with 137 looks the same.
int decodeStatus(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

ChildProcess::~ChildProcess() {
    stop();
    for (const auto& path : {outPath_, errPath_})
        if (!path.empty())
            unlink(path.c_str());
}

bool ChildProcess::start(const std::vector<std::string>& argv) {
    // pid_ keeps its value after the program has ended, so one object runs at most one program
    // successfully; a second start is refused.
    if (argv.empty() || pid_ > 0)
        return false;
    outPath_ = temporaryFile("out");
    errPath_ = temporaryFile("err");
    if (outPath_.empty() || errPath_.empty())
        return false;

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    // No O_CREAT is needed, as temporaryFile has already created both files.
    posix_spawn_file_actions_addopen(&files, 1, outPath_.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&files, 2, errPath_.c_str(), O_WRONLY | O_TRUNC, 0);

    // A fresh process group, so stop() reaches what the program starts, and default signal
    // handling whatever the test runner ignores or blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group whose id is the child's own pid, which is what makes kill(-pid_)
    // in stop() reach it.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    // The attribute takes a copy of the set, so the same variable serves first, while empty, as
    // the signal mask (nothing blocked) and then, once filled, as the list of signals reset to
    // their defaults.
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD})
        sigaddset(&signalSet, signal);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number directly instead of setting errno. The environment is
    // read at this moment, so a ScopedVariable must already be in place.
    int error = posix_spawnp(&pid, args[0], &files, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return false;
    pid_ = pid;
    status_.reset();
    return true;
}

// A successful waitpid reaps the process, and its status can be fetched only once, so it is kept
// in status_ and later calls return early.
bool ChildProcess::running() {
    if (pid_ <= 0 || status_)
        return false;
    int status = 0;
    pid_t result = waitpid(pid_, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, so its status is lost; -1 is recorded
    // to end the polling.
    if (result == pid_ || (result < 0 && errno == ECHILD)) {
        status_ = result == pid_ ? decodeStatus(status) : -1;
        return false;
    }
    return true;
}

std::optional<int> ChildProcess::waitForExit(Milliseconds timeout) {
    if (pid_ <= 0)
        return std::nullopt;
    // The result of waitFor is not needed: running() fills status_ when the process ends, and an
    // empty status_ means the time ran out.
    waitFor([this] { return !running(); }, timeout, 5ms);
    return status_;
}

// Takes up to twice the grace time, once after SIGTERM and once after SIGKILL. Calling it again
// after the end returns the stored status.
int ChildProcess::stop(Milliseconds grace) {
    if (pid_ <= 0)
        return -1;
    // The group may outlive its leader, so it is signalled even after the leader has ended.
    kill(-pid_, SIGTERM);
    if (!waitForExit(grace)) {
        kill(-pid_, SIGKILL);
        waitForExit(grace);
    }
    // The leader may have ended on SIGTERM while programs it started ignored the signal, so the
    // rest of the group is killed too. If the group is already empty, kill just fails and the
    // result is ignored.
    kill(-pid_, SIGKILL);
    return status_.value_or(-1);
}

std::string ChildProcess::standardOutput() const {
    return readFile(outPath_).value_or(std::string());
}

std::string ChildProcess::standardError() const {
    return readFile(errPath_).value_or(std::string());
}

CommandResult runCommand(const std::vector<std::string>& argv, Milliseconds timeout) {
    CommandResult result;
    ChildProcess child;
    if (!child.start(argv)) {
        result.err = "cannot start " + (argv.empty() ? std::string("nothing") : argv[0]);
        return result;
    }
    auto status = child.waitForExit(timeout);
    result.timedOut = !status;
    // After a timeout the code is whatever stop() brought about, such as 143 (128 + SIGTERM), so
    // timedOut has to be looked at to tell this from a program that ended that way by itself. The
    // output is read afterwards and holds what was written until then.
    result.exitCode = status ? *status : child.stop(1s);
    result.out = child.standardOutput();
    result.err = child.standardError();
    return result;
}

// --- windows -----------------------------------------------------------------------------------

namespace {

// One connection of its own for the whole test program; X errors come back as replies, so a
// window that vanishes midway makes a query fail instead of ending the process.
xcb_connection_t* connection() {
    // Connecting is tried once, on first use, and a failure is remembered as null for the rest of
    // the run. Callers check for null before they send a request.
    static xcb_connection_t* shared = [] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return static_cast<xcb_connection_t*>(nullptr);
        }
        return c;
    }();
    return shared;
}

// Takes the first screen's root and needs a working connection, as the setup data is dereferenced
// without a check.
xcb_window_t rootWindow() {
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// xcb hands out replies allocated with malloc, so they go back through free; a null reply is fine,
// since unique_ptr then skips the deleter.
template <typename Reply> ReplyPtr<Reply> owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

xcb_atom_t atom(const std::string& name) {
    auto reply = owned(xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, name.size(), name.c_str()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The raw value of a property, empty when the window or the property is missing.
std::optional<std::string> property(WindowId window, xcb_atom_t name, xcb_atom_t type) {
    // The length counts 4-byte units, so 1 << 16 allows 262144 bytes; anything longer is cut off.
    auto reply = owned(xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, name, type, 0, 1 << 16), nullptr));
    // Type NONE marks a missing property. A property of another type than requested comes back
    // with its real type but no data, and so gives an empty string rather than nullopt.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    const char* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, xcb_get_property_value_length(reply.get()));
}

// Reads a property as packed 32-bit values, as xcb delivers them. A missing property gives an
// empty vector, so callers check the size before indexing.
std::vector<std::uint32_t> cardinals(WindowId window, const char* name, xcb_atom_t type) {
    std::vector<std::uint32_t> values;
    if (auto raw = property(window, atom(name), type)) {
        values.resize(raw->size() / 4);
        std::memcpy(values.data(), raw->data(), values.size() * 4);
    }
    return values;
}

std::vector<WindowId> children(WindowId window) {
    auto reply =
        owned(xcb_query_tree_reply(connection(), xcb_query_tree(connection(), window), nullptr));
    if (!reply)
        return {};
    const xcb_window_t* first = xcb_query_tree_children(reply.get());
    return std::vector<WindowId>(first, first + xcb_query_tree_children_length(reply.get()));
}

bool classMatches(WindowId window, const std::string& windowClass) {
    if (windowClass.empty())
        return true;
    auto raw = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!raw)
        return false;
    // WM_CLASS holds the instance and the class, each ending in a NUL.
    std::string instance = raw->c_str();
    // For "xterm" and "XTerm", each followed by a NUL, raw has 12 bytes: the instance takes 5 and
    // the class starts at offset 6. The size test keeps the read inside the value when there is no
    // NUL at all.
    std::string className =
        instance.size() < raw->size() ? std::string(raw->c_str() + instance.size() + 1) : "";
    return instance == windowClass || className == windowClass;
}

// Goes down into windows that do not match as well, because a window manager usually puts a
// program's window inside a frame window of its own. Results come parent first, and a window that
// vanishes during the walk simply has no children.
void collectWindows(WindowId window, const std::string& name, const std::string& windowClass,
                    std::vector<WindowId>& found) {
    for (WindowId child : children(window)) {
        if ((name.empty() || windowName(child).find(name) != std::string::npos) &&
            classMatches(child, windowClass))
            found.push_back(child);
        collectWindows(child, name, windowClass, found);
    }
}

} // namespace

std::vector<WindowId> findWindows(const std::string& name, const std::string& windowClass) {
    std::vector<WindowId> found;
    if (connection())
        collectWindows(rootWindow(), name, windowClass, found);
    return found;
}

std::string windowName(WindowId window) {
    if (!connection())
        return {};
    if (auto name = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING")))
        return *name;
    return property(window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY).value_or(std::string());
}

std::optional<WindowId> activeWindow() {
    if (!connection())
        return std::nullopt;
    auto values = cardinals(rootWindow(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    // A window manager may leave the property in place with value 0 when no window is active, so
    // both forms count as none.
    if (values.empty() || values[0] == XCB_WINDOW_NONE)
        return std::nullopt;
    return values[0];
}

std::optional<FrameExtents> frameExtents(WindowId window) {
    if (!connection())
        return std::nullopt;
    auto values = cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    if (values.size() < 4)
        return std::nullopt;
    // The property lists left, right, top, bottom, the same order as the fields of FrameExtents.
    return FrameExtents{int(values[0]), int(values[1]), int(values[2]), int(values[3])};
}

std::optional<Rect> rootGeometry(WindowId window) {
    if (!connection())
        return std::nullopt;
    auto geometry = owned(
        xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), window), nullptr));
    // The position in the geometry reply is relative to the parent, often a frame, so the window's
    // own corner (0, 0) is translated to the root instead. Only width and height come from the
    // geometry.
    auto origin = owned(xcb_translate_coordinates_reply(
        connection(), xcb_translate_coordinates(connection(), window, rootWindow(), 0, 0),
        nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    return Rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

std::optional<WindowId> parentWindow(WindowId window) {
    if (!connection())
        return std::nullopt;
    auto reply =
        owned(xcb_query_tree_reply(connection(), xcb_query_tree(connection(), window), nullptr));
    // The root window has no parent; this empty result is what ends the climb in isDescendantOf.
    if (!reply || reply->parent == XCB_WINDOW_NONE)
        return std::nullopt;
    return reply->parent;
}

bool isViewable(WindowId window) {
    if (!connection())
        return false;
    auto reply = owned(xcb_get_window_attributes_reply(
        connection(), xcb_get_window_attributes(connection(), window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool isOverrideRedirect(WindowId window) {
    if (!connection())
        return false;
    auto reply = owned(xcb_get_window_attributes_reply(
        connection(), xcb_get_window_attributes(connection(), window), nullptr));
    return reply && reply->override_redirect;
}

bool hasWindowType(WindowId window, const std::string& type) {
    if (!connection())
        return false;
    const xcb_atom_t wanted = atom(type);
    // The property may list several types in order of preference, and a match at any place counts.
    for (std::uint32_t value : cardinals(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM))
        if (value == wanted)
            return true;
    return false;
}

// Starts at the parent, so a window is not its own descendant. A window that vanishes midway ends
// the climb with false.
bool isDescendantOf(WindowId window, WindowId ancestor) {
    for (auto parent = parentWindow(window); parent; parent = parentWindow(*parent))
        if (*parent == ancestor)
            return true;
    return false;
}

std::optional<WindowId> trayPanel() {
    for (WindowId window : findWindows("panel", "trayer"))
        return window;
    return std::nullopt;
}

std::vector<WindowId> trayIconsOf(const std::string& windowClass) {
    std::vector<WindowId> embedded;
    const auto panel = trayPanel();
    if (!panel)
        return embedded;
    // Searches the whole tree and then keeps what lies below the panel, since a program's ordinary
    // windows share the class of its tray icon.
    for (WindowId window : findWindows("", windowClass))
        if (isDescendantOf(window, *panel))
            embedded.push_back(window);
    return embedded;
}

std::optional<WindowId> selectionOwner(const std::string& selection) {
    if (!connection())
        return std::nullopt;
    auto reply = owned(xcb_get_selection_owner_reply(
        connection(), xcb_get_selection_owner(connection(), atom(selection)), nullptr));
    if (!reply || reply->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    return reply->owner;
}

std::optional<std::pair<int, int>> pointerPosition() {
    if (!connection())
        return std::nullopt;
    auto reply = owned(xcb_query_pointer_reply(
        connection(), xcb_query_pointer(connection(), rootWindow()), nullptr));
    if (!reply)
        return std::nullopt;
    return std::make_pair(int(reply->root_x), int(reply->root_y));
}

bool movePointer(int x, int y) {
    if (!connection())
        return false;
    // With no source window the warp is unconditional, and x and y are absolute positions on the
    // root. The server keeps the pointer on the screen, so a target outside it makes the
    // comparison below fail.
    xcb_warp_pointer(connection(), XCB_WINDOW_NONE, rootWindow(), 0, 0, 0, 0, int16_t(x),
                     int16_t(y));
    // The query is answered after the warp has been carried out.
    return pointerPosition() == std::make_pair(x, y);
}

bool clickAt(int x, int y, int button, int count) {
    if (!movePointer(x, y))
        return false;
    // xdotool clicks wherever the pointer is, so the move has to be confirmed first.
    auto click = runCommand({"xdotool", "click", "--repeat", std::to_string(count), "--delay", "80",
                             std::to_string(button)});
    return click.exitCode == 0;
}

// --- keys and the bell -------------------------------------------------------------------------

std::optional<KeyboardMapping> keyboardMapping() {
    if (!connection())
        return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(connection());
    // Both ends are included: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto reply = owned(xcb_get_keyboard_mapping_reply(
        connection(), xcb_get_keyboard_mapping(connection(), setup->min_keycode, count), nullptr));
    if (!reply)
        return std::nullopt;
    const xcb_keysym_t* first = xcb_get_keyboard_mapping_keysyms(reply.get());
    KeyboardMapping mapping;
    mapping.minKeycode = setup->min_keycode;
    mapping.perKeycode = reply->keysyms_per_keycode;
    mapping.keysyms.assign(first, first + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
    return mapping;
}

std::uint8_t keycodeFor(std::uint32_t keysym) {
    const auto mapping = keyboardMapping();
    // The check on perKeycode also protects the division below from a zero divisor.
    if (!mapping || mapping->perKeycode <= 0)
        return 0;
    for (size_t i = 0; i < mapping->keysyms.size(); ++i)
        if (mapping->keysyms[i] == keysym)
            return std::uint8_t(mapping->minKeycode + i / size_t(mapping->perKeycode));
    return 0;
}

std::uint16_t modifierState() {
    if (!connection())
        return 0;
    auto reply = owned(xcb_query_pointer_reply(
        connection(), xcb_query_pointer(connection(), rootWindow()), nullptr));
    return reply ? reply->mask : 0;
}

XClient::XClient() : c_(xcb_connect(nullptr, nullptr)) {}

XClient::~XClient() {
    xcb_disconnect(c_);
}

bool XClient::connected() const {
    return xcb_connection_has_error(c_) == 0;
}

// Needs connected() to be true, as the root comes from the setup data of the connection. The
// checked request waits for the server's verdict, so the grab is in force, or refused, by the time
// this returns.
std::uint8_t XClient::grabKey(std::uint8_t keycode, std::uint16_t modifiers) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    xcb_generic_error_t* error =
        xcb_request_check(c_, xcb_grab_key_checked(c_, 0, root, modifiers, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const std::uint8_t code = error ? error->error_code : 0;
    std::free(error);
    return code;
}

bool XClient::waitForKeyPress(Milliseconds timeout) {
    return waitFor(
        [&] {
            bool pressed = false;
            // Empties the whole queue on each poll, so several presses count as one and none of
            // those read is left for the next call. The mask 0x7f drops the bit that marks events
            // sent by another client.
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                pressed = pressed || (event->response_type & 0x7f) == XCB_KEY_PRESS;
                std::free(event);
            }
            return pressed;
        },
        timeout, 5ms);
}

BellCounter::BellCounter() {
    int errorBase = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int result = 0;
    // The version numbers go in as those of the library headers and may be changed by the call.
    // xkbEvent_ receives the event code the server assigned to XKB, which count() needs to
    // recognise notifications.
    display_ = XkbOpenDisplay(nullptr, &xkbEvent_, &errorBase, &major, &minor, &result);
    // If the bell events cannot be selected, the display is closed and set to null, so watching()
    // reports false instead of a counter that stays at 0.
    if (display_ &&
        !XkbSelectEvents(display_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask)) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    if (display_)
        XSync(display_, False); // the selection is in force before anything else happens
}

BellCounter::~BellCounter() {
    if (display_)
        XCloseDisplay(display_);
}

int BellCounter::count() {
    if (!display_)
        return 0;
    // The round trip's reply comes after every notification of the rings done before it.
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // All XKB events share one event code, so the inner xkb_type has to be checked as well.
        // count_ carries over between calls, which makes the result a running total.
        if (event.type == xkbEvent_ &&
            reinterpret_cast<const XkbAnyEvent&>(event).xkb_type == XkbBellNotify)
            ++count_;
    }
    return count_;
}

// --- printer and sound -------------------------------------------------------------------------

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool endsWithEof(const std::string& path) {
    auto content = readFile(path);
    if (!content)
        return false;
    auto end = content->find_last_not_of("\r\n \t");
    // end is the index of the last character that is not white space. In 20 bytes ending with
    // "%%EOF" and a newline it is 18, and the five characters from 14 are compared. The test end
    // >= 4 keeps the start from wrapping below zero.
    return end != std::string::npos && end >= 4 && content->compare(end - 4, 5, "%%EOF") == 0;
}

bool queueEmpty() {
    auto jobs = runCommand({"lpstat", "-o", kPdfQueue}, 10s);
    // A failing lpstat counts as not empty, so a broken printer setup ends in a timeout rather
    // than a false success.
    return jobs.exitCode == 0 && jobs.out.empty();
}

} // namespace

std::string pdfDir() {
    return environmentValue("KAPTURIX_TEST_PDF_DIR");
}

std::string pdfPathForTitle(const std::string& title) {
    std::string name = title;
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return pdfDir() + "/" + name + ".pdf";
}

bool waitForPdf(const std::string& path, Milliseconds timeout) {
    // The file is looked at only when the queue is empty, so a complete PDF left at this path by
    // an earlier job does not count while the new job is still queued. Each poll starts an lpstat
    // process.
    return waitFor([&] { return queueEmpty() && endsWithEof(path); }, timeout, 100ms);
}

std::string soundDir() {
    return environmentValue("KAPTURIX_TEST_SOUND_DIR");
}

ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // The old value is copied before the change, because setenv may invalidate the pointer from
    // getenv. A variable that was set but empty is kept as an empty string, distinct from one that
    // was absent.
    if (const char* old = std::getenv(name_.c_str()))
        previous_ = old;
    if (value)
        setenv(name_.c_str(), value->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ScopedVariable::~ScopedVariable() {
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

namespace {

std::string newSoundTag() {
    static std::atomic<int> counter{0};
    // The pid separates test programs running at the same time, and the counter separates captures
    // within one, as in test-4711-1 and test-4711-2.
    return "test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

} // namespace

// tag_ is declared before variable_ and so is initialised first; swapping the two members would
// pass an unconstructed string on.
SoundCapture::SoundCapture() : tag_(newSoundTag()), variable_("KAPTURIX_TEST_SOUND_TAG", tag_) {}

SoundCapture::~SoundCapture() = default;

std::string SoundCapture::path(int rate, int channels, int bits) const {
    // For tag test-4711-1 at 44100 Hz, 2 channels and 16 bits the name is
    // test-4711-1-44100-2-16.raw.
    return soundDir() + "/" + tag_ + "-" + std::to_string(rate) + "-" + std::to_string(channels) +
           "-" + std::to_string(bits) + ".raw";
}

std::vector<std::string> SoundCapture::plays(int rate, int channels, int bits) const {
    std::vector<std::string> sounds;
    const std::string first = path(rate, channels, bits);
    // Stops at the first missing file, so the numbering must have no gaps. The limit of 10000
    // keeps the index to four digits, and ".9999" with its NUL takes 6 of the 8 bytes in suffix.
    for (int index = 0; index < 10000; ++index) {
        char suffix[8] = "";
        if (index > 0)
            std::snprintf(suffix, sizeof suffix, ".%04d", index);
        auto bytes = readFile(first + suffix);
        if (!bytes)
            break;
        sounds.push_back(std::move(*bytes));
    }
    return sounds;
}

::testing::AssertionResult showFramedAndActive(QWidget& window) {
    window.show();
    const auto id = WindowId(window.winId());
    // The window manager's view and Qt's own can change at different times, so both must agree:
    // the root property names the window, the frame has a size, and Qt has processed the
    // activation while waitFor ran its events.
    const bool active = waitFor(
        [&] {
            const auto frame = frameExtents(id);
            return activeWindow() == id && frame && !frame->isZero() && window.isActiveWindow();
        },
        10s);
    if (!active)
        return ::testing::AssertionFailure() << "the window did not become active";
    if (!paintedOnScreen(window))
        return ::testing::AssertionFailure() << "the window's paint did not reach the server";
    return ::testing::AssertionSuccess();
}

bool paintedOnScreen(QWidget& window) {
    window.repaint(); // paints and flushes the backing store before it returns
    // The native interface is null when Qt runs on a platform other than X11, and the result is
    // then false.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    // The reply comes after the server has carried out every earlier request of Qt's own
    // connection, the drawing of the paint included.
    xcb_connection_t* qt = x11->connection();
    std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
    return xcb_connection_has_error(qt) == 0;
}

bool runPostedEvents(Milliseconds timeout) {
    if (!QCoreApplication::instance())
        return false;
    // The flag is shared with the timer's callback, which may still fire after a timeout, when
    // this function has returned and a local variable would be gone.
    auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(0, QCoreApplication::instance(), [reached] { *reached = true; });
    return waitFor([reached] { return *reached; }, timeout, 1ms);
}

} // namespace kapturix::test

// Presses a key as the keyboard would (XTest) and prints the milliseconds until its effect is
// there: a file exists, a top-level window whose title starts with a text is mapped, or a
// line is added to a trace file.
// Started before the press, it times the press itself and not a helper's start, as a user
// pressing the key would see it.
//
// usage: key_press_timer KEY --file PATH [TIMEOUT_MS]
//        key_press_timer KEY --window TITLE_PREFIX [TIMEOUT_MS]
//        key_press_timer KEY --trace FILE LINE [TIMEOUT_MS]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// The window's title: _NET_WM_NAME in UTF-8, else WM_NAME.
std::string titleOf(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &items,
                           &remaining, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

/// Whether the window or one of its children two levels down (a window manager's frame holds
/// the client) carries a title that starts with `prefix`.
bool holdsTitle(Display* display, Window window, const std::string& prefix, int depth = 0) {
    if (titleOf(display, window).rfind(prefix, 0) == 0)
        return true;
    if (depth == 2)
        return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = holdsTitle(display, children[i], prefix, depth + 1);
    if (children)
        XFree(children);
    return found;
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0; // a window may go away while it is looked at
}

bool fileExists(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0;
}

/// The file's bytes from `offset` on.
std::string fileTail(const std::string& path, std::streamoff offset) {
    std::ifstream file(path, std::ios::binary);
    if (!file || !file.seekg(offset))
        return {};
    std::ostringstream tail;
    tail << file.rdbuf();
    return tail.str();
}

std::streamoff fileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? std::streamoff(info.st_size) : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[2] : "";
    const bool waitForFile = mode == "--file", waitForTrace = mode == "--trace";
    const int timeoutArgument = waitForTrace ? 5 : 4;
    if (argc < timeoutArgument || (!waitForFile && !waitForTrace && mode != "--window")) {
        std::fprintf(stderr, "usage: key_press_timer KEY (--file PATH | --window TITLE_PREFIX | "
                             "--trace FILE LINE) [TIMEOUT_MS]\n");
        return 2;
    }
    const std::string target = argv[3];
    const std::string traceLine = waitForTrace ? std::string("\n") + argv[4] + "\n" : "";
    const double timeout = argc > timeoutArgument ? std::atof(argv[timeoutArgument]) : 10000;
    const std::streamoff traceStart = waitForTrace ? fileSize(target) : 0;

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "key_press_timer: no X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    int event = 0, error = 0, major = 0, minor = 0;
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
    if (!XTestQueryExtension(display, &event, &error, &major, &minor) || key == 0) {
        std::fprintf(stderr, "key_press_timer: no XTest, or no key %s\n", argv[1]);
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point pressed = Clock::now();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);

    while (millisecondsSince(pressed) < timeout) {
        if (waitForTrace) {
            if (("\n" + fileTail(target, traceStart)).find(traceLine) != std::string::npos) {
                std::printf("%.2f\n", millisecondsSince(pressed));
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (waitForFile) {
            if (fileExists(target.c_str())) {
                std::printf("%.2f\n", millisecondsSince(pressed));
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == MapNotify && holdsTitle(display, e.xmap.window, target)) {
                std::printf("%.2f\n", millisecondsSince(pressed));
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::fprintf(stderr, "key_press_timer: nothing after %.0f ms\n", timeout);
    return 1;
}

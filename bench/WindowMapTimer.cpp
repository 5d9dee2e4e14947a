// Maps a plain top-level window of the capture dialog's size, a number of times, and prints the
// milliseconds from each map request until the window's first Expose: what the desktop's
// window manager and X server take to show any new window, with no toolkit and no painting.
// The hotkey-to-dialog benchmark sets it beside the time to the dialog.
//
// usage: window_map_timer [TIMES]
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kWidth = 760, kHeight = 560;

// Waits for the window's first Expose; false after five seconds without one.
bool waitForExpose(Display* display, Window window) {
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(5)) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, window, Expose, &event))
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const int times = argc > 1 ? std::atoi(argv[1]) : 7;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_map_timer: no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    for (int i = 0; i < times; ++i) {
        const Window window =
            XCreateSimpleWindow(display, root, 100, 100, kWidth, kHeight, 0, 0, 0xC0C0C0);
        XSelectInput(display, window, ExposureMask);
        XStoreName(display, window, "window_map_timer");
        XSync(display, False);
        // The desktop settles, as it has between two presses of the hotkey.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const Clock::time_point mapped = Clock::now();
        XMapWindow(display, window);
        XFlush(display);
        if (!waitForExpose(display, window)) {
            std::fprintf(stderr, "window_map_timer: the window was never exposed\n");
            return 1;
        }
        std::printf("%.2f\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - mapped).count());
        std::fflush(stdout);
        XDestroyWindow(display, window);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    XCloseDisplay(display);
    return 0;
}

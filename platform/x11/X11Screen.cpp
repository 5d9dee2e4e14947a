// The screen service on X: root-window grabs (MIT-SHM, XGetImage), EWMH windows, the pointer.
#include "platform/x11/X11Screen.h"

#include "platform/Picture.h"

// Qt before Xlib: Xlib's macros (None, Bool, Status) clash with Qt's names.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace kapturix::platform {

namespace {

// Xlib reports protocol errors through one process-wide handler whose default ends the
// process. The trap catches them for the requests made while it lives; the user-interface
// thread is the only one talking to the display, so one flag suffices.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        XSync(display_, False); // earlier requests' errors belong to the previous handler
        caught_ = false;
        previous_ = XSetErrorHandler(&ErrorTrap::handle);
    }
    ~ErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    /// Waits for the server to handle every request so far; true when none failed.
    bool succeeded() {
        XSync(display_, False);
        return !caught_;
    }

private:
    static int handle(Display*, XErrorEvent*) {
        caught_ = true;
        return 0;
    }

    Display* display_;
    XErrorHandler previous_;
    static inline bool caught_ = false;
};

Display* qtDisplay() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

int pixmapBitsPerPixel(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth)
            bits = formats[i].bits_per_pixel;
    if (formats)
        XFree(formats);
    return bits;
}

// Channel value of an image pixel widened to 8 bits, whatever the mask's position and width.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    unsigned long value = (pixel & mask) >> shift;
    unsigned long max = mask >> shift;
    return uint8_t((value * 255 + max / 2) / max);
}

// Copies an XImage of the screen's visual into a format-0 picture of its size. Rows of the
// same layout are copied as they are; anything else goes pixel by pixel through its colour.
void convertImage(XImage* image, Picture& into) {
    const ChannelLayout& layout = into.layout();
    // Picture pixels are little-endian values, as an LSBFirst image stores them.
    const bool sameLayout =
        image->byte_order == LSBFirst && image->bits_per_pixel == layout.bitsPerPixel &&
        image->red_mask == layout.redMask && image->green_mask == layout.greenMask &&
        image->blue_mask == layout.blueMask;
    if (sameLayout) {
        const size_t rowBytes = size_t(into.width()) * size_t(layout.bitsPerPixel / 8);
        for (int y = 0; y < into.height(); ++y)
            std::memcpy(into.row(y), image->data + size_t(y) * size_t(image->bytes_per_line),
                        rowBytes);
        return;
    }
    for (int y = 0; y < into.height(); ++y)
        for (int x = 0; x < into.width(); ++x) {
            unsigned long p = XGetPixel(image, x, y);
            into.setPixel(x, y,
                          rgbColor(channel(p, image->red_mask), channel(p, image->green_mask),
                                   channel(p, image->blue_mask)));
        }
}

void checkTarget(const ScreenRect& area, const Picture& into) {
    if (area.width() <= 0 || area.height() <= 0 || into.width() != area.width() ||
        into.height() != area.height() || into.format() != PixelFormat::Display)
        throw std::runtime_error("screen copy: the picture does not fit the area");
}

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

// An image over a shared-memory segment: the segment's memory is not the image's to free.
struct SharedImageDeleter {
    void operator()(XImage* image) const {
        image->data = nullptr;
        XDestroyImage(image);
    }
};
using SharedImagePtr = std::unique_ptr<XImage, SharedImageDeleter>;

// A shared-memory segment of one grab: private to this user (0600), and marked for removal as
// soon as both sides have attached, so it disappears with the last detach even after a crash.
class SharedSegment {
public:
    SharedSegment() { info_.shmid = -1; }
    ~SharedSegment() {
        if (info_.shmid < 0)
            return;
        markForRemoval();
        shmdt(info_.shmaddr);
    }
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    /// Creates and attaches the segment on our side; false when the system refuses.
    bool create(size_t bytes) {
        info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (info_.shmid < 0)
            return false;
        void* address = shmat(info_.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(info_.shmid, IPC_RMID, nullptr);
            info_.shmid = -1;
            return false;
        }
        info_.shmaddr = static_cast<char*>(address);
        info_.readOnly = False;
        return true;
    }
    XShmSegmentInfo* info() { return &info_; }
    void markForRemoval() {
        if (!removed_)
            shmctl(info_.shmid, IPC_RMID, nullptr);
        removed_ = true;
    }

private:
    XShmSegmentInfo info_{};
    bool removed_ = false;
};

template <class T> struct XFreeDeleter {
    void operator()(T* p) const {
        if (p)
            XFree(p);
    }
};

// Reads a property of 32-bit items of `window`; empty when it is missing, of another type or
// the window is gone.
std::vector<long> property32(Display* display, Window window, const char* name, Atom type) {
    Atom property = XInternAtom(display, name, False);
    ErrorTrap trap(display);
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 64, False, type, &actualType,
                           &actualFormat, &count, &remaining, &data) != Success)
        return {};
    std::unique_ptr<unsigned char, XFreeDeleter<unsigned char>> owned(data);
    if (!trap.succeeded() || actualType != type || actualFormat != 32 || !data)
        return {};
    const long* values = reinterpret_cast<const long*>(data); // 32-bit items come as longs
    return std::vector<long>(values, values + count);
}

// The client's own area in root coordinates, without its border; false when it is gone.
bool clientGeometry(Display* display, Window root, Window window, ScreenRect& rect) {
    ErrorTrap trap(display);
    XWindowAttributes attributes;
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) || !trap.succeeded())
        return false;
    rect = {x, y, x + attributes.width, y + attributes.height};
    return true;
}

// The top-level ancestor of `window` (the window manager's frame when one reparents), with
// its border, in root coordinates; false when the window is gone.
bool frameGeometry(Display* display, Window root, Window window, ScreenRect& rect) {
    ErrorTrap trap(display);
    Window current = window;
    for (;;) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &rootReturn, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        current = parent;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, current, &attributes) || !trap.succeeded())
        return false;
    const int border = attributes.border_width;
    rect = {attributes.x, attributes.y, attributes.x + attributes.width + 2 * border,
            attributes.y + attributes.height + 2 * border};
    return true;
}

} // namespace

DisplayFormat displayFormatOf(int depth, int bitsPerPixel, unsigned long redMask,
                              unsigned long greenMask, unsigned long blueMask) {
    DisplayFormat format;
    format.depth = depth;
    format.layout.bitsPerPixel = bitsPerPixel;
    format.layout.redMask = uint32_t(redMask);
    format.layout.greenMask = uint32_t(greenMask);
    format.layout.blueMask = uint32_t(blueMask);
    const bool depthKnown = depth == 15 || depth == 16 || depth == 24 || depth == 32;
    if (!depthKnown || !format.layout.isValid())
        throw std::runtime_error("the display's pixel format (depth " + std::to_string(depth) +
                                 ", " + std::to_string(bitsPerPixel) +
                                 " bits per pixel) is not supported");
    return format;
}

X11Screen::X11Screen(GrabMethod method, const std::string& displayName) : method_(method) {
    if (displayName.empty())
        display_ = qtDisplay();
    if (!display_) {
        display_ = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
        if (!display_)
            throw std::runtime_error("cannot open the X display");
        ownsDisplay_ = true;
    }
    Display* display = display_;
    try {
        Visual* visual = DefaultVisual(display, DefaultScreen(display));
        const int depth = DefaultDepth(display, DefaultScreen(display));
        if (visual->c_class != TrueColor && visual->c_class != DirectColor)
            throw std::runtime_error("the display is not a direct-colour display");
        format_ = displayFormatOf(depth, pixmapBitsPerPixel(display, depth), visual->red_mask,
                                  visual->green_mask, visual->blue_mask);
        setDisplayFormat(format_);
    } catch (...) {
        if (ownsDisplay_)
            XCloseDisplay(display);
        throw;
    }
    sharedMemoryUsable_ = XShmQueryExtension(display) == True;
}

X11Screen::~X11Screen() {
    if (ownsDisplay_)
        XCloseDisplay(display_);
}

ScreenSize X11Screen::size() {
    Display* display = display_;
    const int screen = DefaultScreen(display);
    return {DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

ScreenRect X11Screen::wholeScreen() {
    const ScreenSize s = size();
    return {0, 0, s.width, s.height};
}

void X11Screen::copyArea(const ScreenRect& area, Picture& into) {
    checkTarget(area, into);
    if (method_ != GrabMethod::GetImage && sharedMemoryUsable_ && copyWithSharedMemory(area, into))
        return;
    if (method_ == GrabMethod::SharedMemory)
        throw std::runtime_error("screen copy: shared memory is not available");
    copyWithGetImage(area, into);
}

bool X11Screen::copyWithSharedMemory(const ScreenRect& area, Picture& into) {
    Display* display = display_;
    const int screen = DefaultScreen(display);
    SharedSegment segment;
    SharedImagePtr image(XShmCreateImage(
        display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)), ZPixmap,
        nullptr, segment.info(), unsigned(area.width()), unsigned(area.height())));
    if (!image)
        return false;
    if (!segment.create(size_t(image->bytes_per_line) * size_t(area.height())))
        return false;
    image->data = segment.info()->shmaddr;

    bool copied = false;
    {
        ErrorTrap trap(display);
        const bool attached = XShmAttach(display, segment.info()) && trap.succeeded();
        segment.markForRemoval(); // both sides hold it now (or never will)
        if (!attached) {
            // A server that cannot reach our memory (another host, another IPC namespace)
            // will not later either: the plain request serves from now on.
            sharedMemoryUsable_ = false;
        } else {
            copied = XShmGetImage(display, RootWindow(display, screen), image.get(), area.left,
                                  area.top, AllPlanes) &&
                     trap.succeeded();
            XShmDetach(display, segment.info());
        }
    }
    if (copied)
        convertImage(image.get(), into);
    return copied;
}

void X11Screen::copyWithGetImage(const ScreenRect& area, Picture& into) {
    Display* display = display_;
    ImagePtr image;
    {
        ErrorTrap trap(display);
        image.reset(XGetImage(display, RootWindow(display, DefaultScreen(display)), area.left,
                              area.top, unsigned(area.width()), unsigned(area.height()), AllPlanes,
                              ZPixmap));
        if (!trap.succeeded())
            image.reset();
    }
    if (!image)
        throw std::runtime_error("screen copy: the X server did not deliver the pixels");
    convertImage(image.get(), into);
}

WindowId X11Screen::foregroundWindow() {
    Display* display = display_;
    const Window root = DefaultRootWindow(display);
    const std::vector<long> active = property32(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active.empty() || active.front() == 0)
        return 0;
    const Window window = Window(active.front());
    ScreenRect unused;
    return clientGeometry(display, root, window, unused) ? WindowId(window) : 0;
}

ScreenRect X11Screen::outerRect(WindowId window) {
    Display* display = display_;
    const Window root = DefaultRootWindow(display);
    ScreenRect client;
    if (window == 0 || !clientGeometry(display, root, Window(window), client))
        return wholeScreen();
    const std::vector<long> extents =
        property32(display, Window(window), "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() >= 4) // left, right, top, bottom
        return {client.left - int32_t(extents[0]), client.top - int32_t(extents[2]),
                client.right + int32_t(extents[1]), client.bottom + int32_t(extents[3])};
    ScreenRect frame;
    return frameGeometry(display, root, Window(window), frame) ? frame : client;
}

ScreenRect X11Screen::clientRect(WindowId window) {
    Display* display = display_;
    ScreenRect client;
    if (window == 0 || !clientGeometry(display, DefaultRootWindow(display), Window(window), client))
        return wholeScreen();
    return client;
}

ScreenPoint X11Screen::pointerPosition() {
    Display* display = display_;
    Window rootReturn = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &rootReturn, &child, &rootX, &rootY, &winX,
                  &winY, &mask);
    return {rootX, rootY};
}

PointerImage X11Screen::arrowImage() {
    Display* display = display_;
    XcursorImage* image = XcursorLibraryLoadImage("left_ptr", XcursorGetTheme(display),
                                                  XcursorGetDefaultSize(display));
    if (!image)
        return builtInArrow();
    PointerImage arrow;
    arrow.width = int(image->width);
    arrow.height = int(image->height);
    arrow.hotspotX = int(image->xhot);
    arrow.hotspotY = int(image->yhot);
    arrow.pixels.assign(image->pixels, image->pixels + size_t(image->width) * image->height);
    XcursorImageDestroy(image);
    return arrow;
}

PointerImage builtInArrow() {
    // '#' black, '+' white, ' ' transparent.
    static const char* const kShape[] = {
        "#           ", "##          ", "#+#         ", "#++#        ", "#+++#       ",
        "#++++#      ", "#+++++#     ", "#++++++#    ", "#+++++++#   ", "#++++++++#  ",
        "#+++++++++# ", "#++++++#####", "#+++#++#    ", "#++# #++#   ", "#+#  #++#   ",
        "##    #++#  ", "#     #++#  ", "       #++# ", "       #++# ", "        ##  ",
    };
    PointerImage arrow;
    arrow.width = 12;
    arrow.height = int(sizeof kShape / sizeof kShape[0]);
    arrow.pixels.reserve(size_t(arrow.width * arrow.height));
    for (const char* row : kShape)
        for (int x = 0; x < arrow.width; ++x)
            arrow.pixels.push_back(row[x] == '#' ? 0xFF000000u : row[x] == '+' ? 0xFFFFFFFFu : 0u);
    return arrow;
}

} // namespace kapturix::platform

// The screen service on X: root-window grabs (MIT-SHM, XGetImage), EWMH windows, the pointer.
#include "platform/x11/X11Screen.h"

#include "picture/Picture.h"
#include "platform/qt/QtPrinting.h"
#include "platform/x11/X11WindowFrame.h"

// Qt before Xlib: Xlib's macros (None, Bool, Status) clash with Qt's names.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace kapturix::platform {

namespace {

// The kept segment holds a screen of up to 1920 x 1080 (8 MB) whole; a larger one comes through
// it in bands. Whatever the segment holds stays resident while the resident waits, shared with
// the server: a whole 3840 x 2160 screen would keep 32 MB for that, where a picture of the
// grab's own costs a few page faults per band on the press.
constexpr size_t kSegmentBytesAtMost = size_t(1920) * 1080 * 4;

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

// Catches the protocol errors of the requests made while it lives, like ErrorTrap, but
// without a round trip of its own: meant for one request that waits for its reply, whose
// error arrives while it waits. Errors of earlier requests go on to the handler before.
class RequestTrap {
public:
    explicit RequestTrap(Display* display) {
        first_ = NextRequest(display);
        caught_ = false;
        previous_ = XSetErrorHandler(&RequestTrap::handle);
    }
    ~RequestTrap() { XSetErrorHandler(previous_); }
    RequestTrap(const RequestTrap&) = delete;
    RequestTrap& operator=(const RequestTrap&) = delete;

    bool caught() const { return caught_; }

private:
    static int handle(Display* display, XErrorEvent* error) {
        if (error->serial >= first_) {
            caught_ = true;
            return 0;
        }
        return previous_ ? previous_(display, error) : 0;
    }

    static inline unsigned long first_ = 0;
    static inline bool caught_ = false;
    static inline XErrorHandler previous_ = nullptr;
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

// True when the image's pixels are stored as a format-0 picture stores them.
bool hasPictureLayout(const XImage* image) {
    const ChannelLayout& layout = displayFormat().layout;
    // Picture pixels are little-endian values, as an LSBFirst image stores them.
    return image->byte_order == LSBFirst && image->bits_per_pixel == layout.bitsPerPixel &&
           image->red_mask == layout.redMask && image->green_mask == layout.greenMask &&
           image->blue_mask == layout.blueMask;
}

// True when the image's bytes can serve as a format-0 picture's storage as they are: the same
// pixels and rows without padding.
bool isPictureStorage(const XImage* image) {
    return hasPictureLayout(image) && size_t(image->bytes_per_line) ==
                                          size_t(image->width) * size_t(image->bits_per_pixel / 8);
}

// Copies the rows of an XImage of the screen's visual into the format-0 picture `into`, of the
// image's width, from its row `firstRow` on. Rows of the same layout are copied as they are;
// anything else goes pixel by pixel through its colour.
void convertRows(XImage* image, Picture& into, int firstRow) {
    if (hasPictureLayout(image)) {
        const ChannelLayout& layout = into.layout();
        const size_t rowBytes = size_t(into.width()) * size_t(layout.bitsPerPixel / 8);
        for (int y = 0; y < image->height; ++y)
            std::memcpy(into.row(firstRow + y),
                        image->data + size_t(y) * size_t(image->bytes_per_line), rowBytes);
        return;
    }
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            into.setPixel(x, firstRow + y,
                          rgbColor(channel(p, image->red_mask), channel(p, image->green_mask),
                                   channel(p, image->blue_mask)));
        }
}

// Copies an XImage of the screen's visual into a new format-0 picture of its size.
void convertImage(XImage* image, Picture& into) {
    into = Picture::uninitialised(image->width, image->height, PixelFormat::Display);
    convertRows(image, into, 0);
}

// Maps the pages of `size` bytes from `bytes` on, in one go: the kernel fills them faster than
// one fault per page when they are first written. Their contents stay as they are.
void faultInPages(uint8_t* bytes, size_t size) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
#ifdef MADV_POPULATE_WRITE
    const uintptr_t first = (reinterpret_cast<uintptr_t>(bytes) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + size) & ~(page - 1);
    if (end <= first ||
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0)
        return;
#endif
    // Kernels before 5.14 lack the advice: a write to each page does the same.
    volatile uint8_t* at = bytes;
    for (size_t i = 0; i < size; i += page)
        at[i] = at[i];
}

void checkArea(const ScreenRect& area) {
    if (area.width() <= 0 || area.height() <= 0)
        throw std::runtime_error("screen copy: the area is empty");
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

// Our side of a shared-memory segment: private to this user (0600), and marked for removal as
// soon as the server has attached, so it disappears with the last detach even after a crash.
// The server's side is attached and detached by X11Screen; pictures that borrow the memory
// hold this object, so our side stays until the last of them lets go.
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
        bytes_ = bytes;
        return true;
    }
    XShmSegmentInfo* info() { return &info_; }
    uint8_t* address() { return reinterpret_cast<uint8_t*>(info_.shmaddr); }
    size_t bytes() const { return bytes_; }
    void markForRemoval() {
        if (!removed_)
            shmctl(info_.shmid, IPC_RMID, nullptr);
        removed_ = true;
    }
    /// Maps every page on our side now, so that no later access faults.
    void faultIn() { faultInPages(address(), bytes_); }

private:
    XShmSegmentInfo info_{};
    size_t bytes_ = 0;
    bool removed_ = false;
};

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
    if (method_ != GrabMethod::GetImage && sharedMemoryUsable_ && attachSegment(size()))
        warmUpSegment();
}

X11Screen::~X11Screen() {
    releaseSegment();
    // Waits for the server's detach, so that the segment is gone when the service is.
    if (ownsDisplay_)
        XCloseDisplay(display_);
    else
        XSync(display_, False);
}

size_t X11Screen::keptSegmentBytes() const {
    return segment_ ? segment_->bytes() : 0;
}

Resolution X11Screen::resolution() {
    return displayResolution();
}

std::optional<FrameExtents> X11Screen::expectedFrame(WindowId window, int timeoutMs) {
    return expectedFrameExtents(window, timeoutMs);
}

ScreenSize X11Screen::size() {
    // The connection's record of the size (DisplayWidth, DisplayHeight) follows a change of
    // resolution or monitors only when the RandR events pass through Xlib, which Qt's event
    // loop never lets them do: the root window's geometry is the size as it is now, at the
    // cost of one round trip.
    Display* display = display_;
    const int screen = DefaultScreen(display);
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (XGetGeometry(display, RootWindow(display, screen), &root, &x, &y, &width, &height, &border,
                     &depth))
        lastSize_ = {int32_t(width), int32_t(height)};
    else
        lastSize_ = {DisplayWidth(display, screen), DisplayHeight(display, screen)};
    return *lastSize_;
}

ScreenRect X11Screen::wholeScreen() {
    const ScreenSize s = size();
    return {0, 0, s.width, s.height};
}

void X11Screen::copyArea(const ScreenRect& area, Picture& into) {
    checkArea(area);
    into = Picture(); // gives back the segment if it held it
    if (method_ != GrabMethod::GetImage && sharedMemoryUsable_ && copyWithSharedMemory(area, into))
        return;
    if (method_ == GrabMethod::SharedMemory)
        throw std::runtime_error("screen copy: shared memory is not available");
    copyWithGetImage(area, into);
}

bool X11Screen::copyWithSharedMemory(const ScreenRect& area, Picture& into) {
    if (!keepFreeSegment())
        return false;
    Display* display = display_;
    const int screen = DefaultScreen(display);
    SharedImagePtr image(XShmCreateImage(
        display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)), ZPixmap,
        nullptr, segment_->info(), unsigned(area.width()), unsigned(area.height())));
    if (!image)
        return false;
    const size_t bytes = size_t(image->bytes_per_line) * size_t(area.height());
    if (bytes > segment_->bytes())
        return copyInBands(image.get(), area, into);
    if (!readIntoSegment(image.get(), area))
        return false;
    // Lending a small grab would tie up a whole screen's worth for it; a copy costs little.
    if (isPictureStorage(image.get()) && 2 * bytes >= segment_->bytes()) {
        into = Picture::overLentStorage(area.width(), area.height(), PixelFormat::Display,
                                        std::shared_ptr<uint8_t>(segment_, segment_->address()));
        return true;
    }
    convertImage(image.get(), into);
    return true;
}

// A grab larger than the kept segment comes through it a band of rows at a time, each copied
// into a picture of the grab's own.
bool X11Screen::copyInBands(XImage* image, const ScreenRect& area, Picture& into) {
    const int bandRows = int(segment_->bytes() / size_t(image->bytes_per_line));
    if (bandRows < 1)
        return false;
    Picture picture = Picture::uninitialised(area.width(), area.height(), PixelFormat::Display);
    faultInPages(picture.row(0), picture.byteSize());
    for (int top = 0; top < area.height(); top += bandRows) {
        image->height = std::min(bandRows, area.height() - top);
        const ScreenRect band{area.left, area.top + top, area.right,
                              area.top + top + image->height};
        if (!readIntoSegment(image, band))
            return false;
        convertRows(image, picture, top);
    }
    into = std::move(picture);
    return true;
}

bool X11Screen::readIntoSegment(XImage* image, const ScreenRect& area) {
    Display* display = display_;
    image->data = segment_->info()->shmaddr;
    RequestTrap trap(display);
    return XShmGetImage(display, RootWindow(display, DefaultScreen(display)), image, area.left,
                        area.top, AllPlanes) &&
           !trap.caught();
}

// The kept segment, free of pictures and made for the screen as it is now; a lent one or one
// of another size is given up for a new one.
bool X11Screen::keepFreeSegment() {
    // The size the caller last asked for: a capture reads it for its screen area just before
    // it grabs, so the grab itself costs no round trip more.
    const ScreenSize screen = lastSize_ ? *lastSize_ : size();
    if (segment_ && segment_.use_count() == 1 && segmentScreen_.width == screen.width &&
        segmentScreen_.height == screen.height)
        return true;
    releaseSegment();
    return attachSegment(screen);
}

bool X11Screen::attachSegment(ScreenSize screen) {
    Display* display = display_;
    const int number = DefaultScreen(display);
    XShmSegmentInfo sizing{};
    SharedImagePtr whole(XShmCreateImage(display, DefaultVisual(display, number),
                                         unsigned(DefaultDepth(display, number)), ZPixmap, nullptr,
                                         &sizing, unsigned(screen.width), unsigned(screen.height)));
    if (!whole)
        return false;
    const size_t rowBytes = size_t(whole->bytes_per_line);
    const size_t rows =
        std::clamp(kSegmentBytesAtMost / rowBytes, size_t(1), size_t(screen.height));
    auto segment = std::make_shared<SharedSegment>();
    if (!segment->create(rowBytes * rows))
        return false;
    ErrorTrap trap(display);
    const bool attached = XShmAttach(display, segment->info()) && trap.succeeded();
    segment->markForRemoval(); // both sides hold it now (or never will)
    if (!attached) {
        // A server that cannot reach our memory (another host, another IPC namespace) will
        // not later either: the plain request serves from now on.
        sharedMemoryUsable_ = false;
        return false;
    }
    segment_ = std::move(segment);
    segmentScreen_ = screen;
    return true;
}

// Faults the kept segment in on both sides: our mapping directly, the server's by one grab of
// the whole screen, whose writes fault its pages in. Grabs after it, the first one included,
// then find every page mapped.
void X11Screen::warmUpSegment() {
    segment_->faultIn();
    Display* display = display_;
    const int screen = DefaultScreen(display);
    SharedImagePtr image(XShmCreateImage(display, DefaultVisual(display, screen),
                                         unsigned(DefaultDepth(display, screen)), ZPixmap, nullptr,
                                         segment_->info(), unsigned(segmentScreen_.width), 1));
    if (!image)
        return;
    const int rows = int(segment_->bytes() / size_t(image->bytes_per_line));
    image->height = rows;
    readIntoSegment(image.get(), {0, 0, segmentScreen_.width, rows});
}

// Detaches the kept segment from the server; our side stays while a picture borrows it.
void X11Screen::releaseSegment() {
    if (!segment_)
        return;
    XShmDetach(display_, segment_->info());
    segment_.reset();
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
    if (isPictureStorage(image.get())) {
        // The reply's own buffer becomes the picture's storage: no copy. The image lets go of
        // it first, so that it is freed once, even if the handle cannot be made.
        uint8_t* data = reinterpret_cast<uint8_t*>(image->data);
        image->data = nullptr;
        std::shared_ptr<uint8_t> block(data, [](uint8_t* bytes) { XFree(bytes); });
        into = Picture::overLentStorage(area.width(), area.height(), PixelFormat::Display,
                                        std::move(block));
        return;
    }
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

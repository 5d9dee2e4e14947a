// The screen service on Wayland: screenshots through the desktop portal, windows from sway.
#include "platform/wayland/PortalScreen.h"

#include "files/PNGColourRead.h"
#include "picture/Picture.h"
#include "platform/qt/QtPrinting.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace kapturix::platform {

namespace {

// The union of the outputs' rectangles, kept as edges in logical pixels, with the highest scale.
// The defaults are what layoutOf() returns for an empty list: a layout of no size.
struct Layout {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double scale = 1;
};

Layout layoutOf(const std::vector<SwayOutput>& outputs) {
    Layout layout;
    bool first = true;
    for (const SwayOutput& o : outputs) {
        const double right = o.rect.x + o.rect.width;
        const double bottom = o.rect.y + o.rect.height;
        // The first output replaces the defaults whole. Were they part of the minimum and maximum,
        // a lone output starting at x = 1920 would get left = 0, and a highest scale below 1 would
        // come out as 1.
        if (first) {
            layout = {o.rect.x, o.rect.y, right, bottom, o.scale};
            first = false;
            continue;
        }
        layout.left = std::min(layout.left, o.rect.x);
        layout.top = std::min(layout.top, o.rect.y);
        layout.right = std::max(layout.right, right);
        layout.bottom = std::max(layout.bottom, bottom);
        layout.scale = std::max(layout.scale, o.scale);
    }
    return layout;
}

// Halves round away from zero: 100.25 logical pixels at scale 2 are 200.5, so 201.
int32_t toPixels(double logical, double scale) {
    return int32_t(std::lround(logical * scale));
}

// The part `area` of a picture file read by Qt, in the display format: Qt's RGB32 is blue,
// green, red, unused in memory.
Picture pictureOf(const QImage& image, const ScreenRect& area) {
    // Cutting first means only the area is converted, not the whole desktop. The area must lie
    // inside the image; copyArea() checks that before it calls.
    const QImage pixels = image.copy(area.left, area.top, area.width(), area.height())
                              .convertToFormat(QImage::Format_RGB32);
    Picture picture = Picture::uninitialised(area.width(), area.height(), PixelFormat::Display);
    // When the picture's rows have the same bytes as Qt's, each row is copied as it stands;
    // otherwise it goes through a 24-bit row that writeRow24() converts.
    const bool sameLayout =
        picture.bitsPerPixel() == 32 && picture.layout() == DisplayFormat{}.layout;
    std::vector<uint8_t> bgr(sameLayout ? 0 : size_t(area.width()) * 3);
    for (int y = 0; y < area.height(); ++y) {
        const uchar* source = pixels.constScanLine(y);
        if (sameLayout) {
            std::memcpy(picture.row(y), source, size_t(area.width()) * 4);
            continue;
        }
        for (int x = 0; x < area.width(); ++x)
            std::memcpy(&bgr[size_t(x) * 3], source + x * 4, 3);
        picture.writeRow24(y, bgr.data());
    }
    return picture;
}

} // namespace

// Nothing is asked of the portal or of sway yet: the first screenshot and the first connection
// come with the first call that needs them.
PortalScreen::PortalScreen(Options options)
    : portal_(std::make_unique<ScreenshotPortal>(options.bus, options.answerTimeoutMs)),
      sway_(options.swaySocket) {
    setDisplayFormat(DisplayFormat{});
}

PortalScreen::~PortalScreen() = default;

PortalScreen::Shot PortalScreen::screenshot() {
    Shot shot;
    shot.path = portal_->take();
    QFile file(shot.path);
    if (file.open(QIODevice::ReadOnly))
        shot.bytes = file.readAll();
    // Taken before close(), which may reset it; the exception below needs it.
    const QString readError = file.errorString();
    file.close();
    // Removed before anything below can throw, so a file that cannot be read or decoded does not
    // stay behind either. From here on shot.bytes is the only copy used.
    ScreenshotPortal::removeIfTemporary(shot.path);
    if (shot.bytes.isEmpty())
        throw std::runtime_error(
            ("screenshot portal: cannot read " + shot.path + ": " + readError).toStdString());
    const auto* bytes = reinterpret_cast<const uint8_t*>(shot.bytes.constData());
    try {
        shot.colourPng = files::colourPngHeader(bytes, size_t(shot.bytes.size()));
    } catch (const files::EPNG&) {
        // Not a PNG file, or a damaged one: Qt's reader has the last word.
    }
    // Only the PNG's header has been read at this point, which is enough for the size; copyArea()
    // decodes the rows it needs from the bytes.
    if (shot.colourPng) {
        lastShot_ = {shot.colourPng->width, shot.colourPng->height};
    } else {
        QBuffer buffer(&shot.bytes);
        QImageReader reader(&buffer);
        // Rows and columns stay as the file stores them, whatever orientation its metadata names.
        reader.setAutoTransform(false);
        shot.image = reader.read();
        if (shot.image.isNull())
            throw std::runtime_error(
                ("screenshot portal: cannot read " + shot.path + ": " + reader.errorString())
                    .toStdString());
        lastShot_ = {shot.image.width(), shot.image.height()};
    }
    return shot;
}

// An empty list stands both for no sway and for a question that failed; size() then falls back on
// the screenshots.
std::vector<SwayOutput> PortalScreen::swayOutputs() {
    if (!sway_.usable())
        return {};
    try {
        return sway_.outputs();
    } catch (const std::runtime_error&) {
        return {}; // sway went away: the screenshots still tell the size
    }
}

// For example, 1920 × 1080 at (0, 0) with scale 1 beside 1280 × 720 at (1920, 0) with scale 2: the
// union is 3200 × 1080, the highest scale 2, the screen 6400 × 2160.
ScreenSize PortalScreen::screenSizeOf(const std::vector<SwayOutput>& outputs) {
    const Layout layout = layoutOf(outputs);
    return {toPixels(layout.right - layout.left, layout.scale),
            toPixels(layout.bottom - layout.top, layout.scale)};
}

// Edges are converted, not widths, so rectangles that touch in the layout touch in pixels too.
// With the layout's left at -1280 and scale 2, x = -1180 and width 300.5 give left 200 and right
// 801. A rectangle wholly outside shrinks to no width or height at the screen's edge.
ScreenRect PortalScreen::toScreen(const LogicalRect& rect, const std::vector<SwayOutput>& outputs) {
    const Layout layout = layoutOf(outputs);
    const ScreenSize screen = screenSizeOf(outputs);
    // The limit itself is allowed, because right and bottom lie one past the last pixel.
    auto clip = [](int32_t value, int32_t limit) { return std::clamp(value, 0, limit); };
    return {clip(toPixels(rect.x - layout.left, layout.scale), screen.width),
            clip(toPixels(rect.y - layout.top, layout.scale), screen.height),
            clip(toPixels(rect.x + rect.width - layout.left, layout.scale), screen.width),
            clip(toPixels(rect.y + rect.height - layout.top, layout.scale), screen.height)};
}

ScreenSize PortalScreen::size() {
    const std::vector<SwayOutput> outputs = swayOutputs();
    if (!outputs.empty())
        return screenSizeOf(outputs);
    // Without sway the first question costs a whole screenshot and can throw as one does. Later
    // ones return the remembered size until the next screenshot renews it.
    if (lastShot_.width <= 0)
        screenshot();
    return lastShot_;
}

ScreenRect PortalScreen::wholeScreen() {
    const ScreenSize s = size();
    return {0, 0, s.width, s.height};
}

void PortalScreen::copyArea(const ScreenRect& area, Picture& into) {
    // Checked before the portal is asked, so an empty area costs no screenshot.
    if (area.width() <= 0 || area.height() <= 0)
        throw std::runtime_error("screen copy: the area is empty");
    // The old picture is let go first: its memory is not held beside the screenshot's, and after a
    // later exception the caller finds no stale picture.
    into = Picture();
    Shot shot = screenshot();
    // Compared with the screenshot just taken, not with an earlier size(): if the outputs changed
    // in between, the copy fails here instead of reading past the picture.
    if (area.left < 0 || area.top < 0 || area.right > lastShot_.width ||
        area.bottom > lastShot_.height)
        throw std::runtime_error("screen copy: the area lies outside the screen");
    if (shot.colourPng) {
        // The file's rows straight into the copy, in the display format.
        try {
            // The reader takes left, top, width and height, not the four edges of a ScreenRect.
            into = files::readColourPngArea(
                reinterpret_cast<const uint8_t*>(shot.bytes.constData()), size_t(shot.bytes.size()),
                {area.left, area.top, area.width(), area.height()});
        } catch (const files::EPNG& e) {
            // Qt's reader is not tried here: once the header was accepted, damaged rows end the
            // copy, with the exception type the other failures use.
            throw std::runtime_error(
                ("screenshot portal: cannot read " + shot.path + ": " + e.what()).toStdString());
        }
        return;
    }
    into = pictureOf(shot.image, area);
}

// A failing sway looks the same as no focused window: both give 0, which outerRect() and
// clientRect() answer with the whole screen.
WindowId PortalScreen::foregroundWindow() {
    if (!sway_.usable())
        return 0;
    try {
        const std::optional<SwayWindow> focused = sway_.focusedWindow();
        return focused ? WindowId(focused->id) : 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
}

ScreenRect PortalScreen::outerRect(WindowId window) {
    if (window == 0 || !sway_.usable())
        return wholeScreen();
    try {
        if (const std::optional<SwayWindow> found = sway_.window(int64_t(window)))
            return toScreen(found->outer, sway_.outputs());
    } catch (const std::runtime_error&) {
    }
    // Reached when the window is gone or a question to sway failed. If the outputs cannot be had
    // either, wholeScreen() takes a screenshot unless one was taken before.
    return wholeScreen();
}

// Works as outerRect() does, with the rectangle of the window's content, without border and title.
ScreenRect PortalScreen::clientRect(WindowId window) {
    if (window == 0 || !sway_.usable())
        return wholeScreen();
    try {
        if (const std::optional<SwayWindow> found = sway_.window(int64_t(window)))
            return toScreen(found->content, sway_.outputs());
    } catch (const std::runtime_error&) {
    }
    return wholeScreen();
}

Resolution PortalScreen::resolution() {
    return displayResolution();
}

} // namespace kapturix::platform

// The screen service on Wayland: screenshots through the desktop portal, windows from sway.
#pragma once

#include "files/PNGColourRead.h"
#include "platform/Screen.h"
#include "platform/wayland/ScreenshotPortal.h"
#include "platform/wayland/SwayIpc.h"

#include <QImage>

#include <memory>
#include <optional>

namespace kapturix::platform {

/// Where PortalScreen asks.
struct PortalScreenOptions {
    int answerTimeoutMs = 5000;                            ///< bound of one screenshot
    QString swaySocket = SwayIpc::socketFromEnvironment(); ///< empty: no sway
    QDBusConnection bus = QDBusConnection::sessionBus();
};

/// The screen service of a Wayland session. A Wayland client cannot read the screen itself, so
/// every copy is one screenshot of the whole desktop through the portal, cut to the area. The
/// portal's picture shows every output at the highest output scale, the layout's logical pixels
/// times that scale; screen coordinates here are that picture's pixels. Where sway runs
/// (SWAYSOCK), it names the focused window and its rectangles, and the outputs' layout gives the
/// screen's size before any screenshot; elsewhere there is no foreground window (0) and the size
/// is the last screenshot's. The portal gives no pointer: pointerPosition() is (0, 0) and
/// arrowImage() empty.
class PortalScreen : public Screen {
public:
    using Options = PortalScreenOptions;

    /// Tells the picture model the display format of the copies (24-bit colour in 32-bit
    /// pixels, blue, green, red, unused). Needs a running QCoreApplication for the bus.
    explicit PortalScreen(Options options = {});
    ~PortalScreen() override;

    ScreenSize size() override;
    void copyArea(const ScreenRect& area, Picture& into) override;
    WindowId foregroundWindow() override;
    /// Where sway runs (SWAYSOCK).
    bool namesForegroundWindow() override { return sway_.usable(); }
    ScreenRect outerRect(WindowId window) override;
    ScreenRect clientRect(WindowId window) override;
    ScreenPoint pointerPosition() override { return {}; }
    PointerImage arrowImage() override { return {}; }
    DisplayFormat pixelFormat() override { return DisplayFormat{}; }
    /// The primary screen's resolution as Qt reports it.
    Resolution resolution() override;
    /// Nothing: a Wayland client cannot ask the compositor for its decorations beforehand.
    std::optional<FrameExtents> expectedFrame(WindowId, int) override { return std::nullopt; }

    /// Where sway's logical rectangle `rect` lies on the screen (the screenshot's pixels) with
    /// the outputs `outputs`: offset by the layout's top-left corner, times the highest scale,
    /// edges rounded to the nearest pixel and clipped to the screen.
    static ScreenRect toScreen(const LogicalRect& rect, const std::vector<SwayOutput>& outputs);
    /// The screen size the outputs give: their union times the highest scale.
    static ScreenSize screenSizeOf(const std::vector<SwayOutput>& outputs);

private:
    /// A screenshot as the portal's file holds it: PNG files of 8-bit colour rows (what the
    /// portals write) are decoded by the copy itself, straight into the display format;
    /// anything else Qt reads at once.
    struct Shot {
        QString path;
        QByteArray bytes;
        std::optional<files::ColourPngHeader> colourPng;
        QImage image; ///< when the file is of another kind
    };
    /// One screenshot of the whole desktop, its file read into memory and removed when it lay
    /// in a temporary folder; sets lastShot_. Throws std::runtime_error as
    /// ScreenshotPortal::take() does, or when the file cannot be read.
    Shot screenshot();
    std::vector<SwayOutput> swayOutputs();
    ScreenRect wholeScreen();

    std::unique_ptr<ScreenshotPortal> portal_;
    SwayIpc sway_;
    ScreenSize lastShot_; ///< the last screenshot's size; 0 × 0 before the first
};

} // namespace kapturix::platform

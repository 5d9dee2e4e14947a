// The screen service on X: root-window grabs (MIT-SHM, XGetImage), EWMH windows, the pointer.
#pragma once

#include "picture/PixelFormat.h"
#include "platform/Screen.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

struct _XDisplay;
struct _XImage;

namespace kapturix::platform {

class SharedSegment;

/// How X11Screen reads the screen's pixels.
enum class GrabMethod {
    Automatic,    ///< shared memory when the server offers it and attaching works, else XGetImage
    SharedMemory, ///< shared memory only; a grab throws where it is not available
    GetImage,     ///< the plain XGetImage request, pixels sent over the connection
};

/// The screen service of an X desktop. The screen is the root window of the default screen,
/// which spans every monitor. Uses Qt's own X connection when a QGuiApplication runs on xcb,
/// else opens one of its own and closes it again at the end.
///
/// Shared-memory grabs go through one segment that the service keeps attached on both sides
/// from its start to its end, so that the server and the picture read and write memory that
/// is already faulted in. It holds one screen's worth up to 1920 x 1080; a grab larger than
/// the segment comes through it in bands of rows into a picture of its own. A grab of at least
/// half the segment lends it to its picture (no copy at all); smaller ones are copied out
/// once. A grab that finds the segment still lent, or the screen's size changed, replaces it
/// by a new one; a lent segment is freed with the last picture that holds it. The screen's
/// size is read from the server at each size(), so that a change of resolution or monitors
/// while the service runs is followed; the next grab makes the kept segment anew for the size
/// read last.
class X11Screen : public Screen {
public:
    /// Connects (to `displayName`, else Qt's display or $DISPLAY) and tells the picture model
    /// the display's pixel format (setDisplayFormat), so that format-0 pictures are laid out as
    /// the screen. Where shared memory serves, creates the kept segment and faults it in on
    /// both sides (one grab into the whole segment). Throws std::runtime_error when there is no
    /// display or its visual is not a direct-colour one of depth 15, 16, 24 or 32.
    explicit X11Screen(GrabMethod method = GrabMethod::Automatic,
                       const std::string& displayName = {});
    ~X11Screen() override;
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    void setGrabMethod(GrabMethod method) { method_ = method; }
    /// True while the server offers MIT-SHM and no attach has failed yet.
    bool sharedMemoryUsable() const { return sharedMemoryUsable_; }
    /// Bytes of the kept shared-memory segment; 0 while there is none.
    std::size_t keptSegmentBytes() const;

    ScreenSize size() override;
    void copyArea(const ScreenRect& area, Picture& into) override;
    WindowId foregroundWindow() override;
    ScreenRect outerRect(WindowId window) override;
    ScreenRect clientRect(WindowId window) override;
    ScreenPoint pointerPosition() override;
    PointerImage arrowImage() override;
    /// The screen's pixel format as read at the connection.
    DisplayFormat pixelFormat() override { return format_; }
    /// The primary screen's resolution as Qt reports it.
    Resolution resolution() override;
    /// Asked with _NET_REQUEST_FRAME_EXTENTS on Qt's own connection.
    std::optional<FrameExtents> expectedFrame(WindowId window, int timeoutMs) override;

private:
    bool copyWithSharedMemory(const ScreenRect& area, Picture& into);
    void copyWithGetImage(const ScreenRect& area, Picture& into);
    bool readIntoSegment(_XImage* image, const ScreenRect& area);
    bool copyInBands(_XImage* image, const ScreenRect& area, Picture& into);
    bool keepFreeSegment();
    bool attachSegment(ScreenSize screen);
    void warmUpSegment();
    void releaseSegment();
    ScreenRect wholeScreen();

    _XDisplay* display_ = nullptr;
    bool ownsDisplay_ = false;
    GrabMethod method_;
    bool sharedMemoryUsable_ = false;
    DisplayFormat format_;
    std::shared_ptr<SharedSegment> segment_; ///< kept, attached to the server; may be lent
    ScreenSize segmentScreen_;               ///< the screen size the segment was made for
    std::optional<ScreenSize> lastSize_;     ///< what size() read last
};

/// A black-outlined white arrow with its tip at (0, 0), for desktops without a cursor theme.
PointerImage builtInArrow();

/// The display format of an X visual: `depth` and `bitsPerPixel` of its pixmap format and the
/// visual's channel masks. Throws std::runtime_error for a layout the picture model cannot hold.
DisplayFormat displayFormatOf(int depth, int bitsPerPixel, unsigned long redMask,
                              unsigned long greenMask, unsigned long blueMask);

} // namespace kapturix::platform

// The display-free rules of the rectangle selection: corners, label, outline, cut, prompts, delay.
#pragma once

#include "platform/Screen.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kapturix {

class Picture;

/// The two corners of a selection in captured (screen) pixels: the anchor (x1, y1), set at
/// each press, and the moving corner (x2, y2). Either may lie left of or above the other.
struct SelectionCorners {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;

    bool operator==(const SelectionCorners& o) const {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    }
};

/// Width and height of the rectangle in fixed-size mode, in captured pixels.
struct FixedSize {
    int32_t width = 32;
    int32_t height = 32;

    bool operator==(const FixedSize& o) const { return width == o.width && height == o.height; }
};

/// What the selection keeps for the program's run (never stored with the settings).
struct RectangleSelectionMemory {
    FixedSize fixedSize;               ///< 32 × 32 at program start; set by the size menu
    SelectionCorners corners;          ///< the corners of the latest press and move
    platform::ScreenRect lastSelected; ///< stored at the end of each drag; all 0 at start
};

/// The program's one memory of the selection (module-level state, user-interface thread).
RectangleSelectionMemory& rectangleSelectionMemory();

/// The corners as a rectangle with left ≤ right and top ≤ bottom; right and bottom are the
/// larger coordinates, so the rectangle holds (right − left) × (bottom − top) pixels.
platform::ScreenRect NormalisedRectangle(const SelectionCorners& corners);

/// The corners in fixed-size mode with the pointer at (x, y): the moving corner is the
/// pointer and the rectangle hangs up and to the left of it (an anchor beyond the 32-bit range
/// stops at its end).
SelectionCorners FixedSizeCorners(int32_t x, int32_t y, FixedSize size);

/// A selected rectangle is cut only when it has at least 16 × 16 pixels.
bool IsLargeEnoughToCut(const platform::ScreenRect& rect);

/// Size of the size label `StaticText1`.
inline constexpr int kSizeLabelWidth = 69;
inline constexpr int kSizeLabelHeight = 17;

/// Where the size label goes and what it says. The label's top-left corner is the anchor
/// (in captured pixels) moved by the offset (in the window's layout units, which are pixels
/// on an unscaled desktop): (x1 + 2, y1 − 20) above the anchor while the rectangle extends
/// downward, (x1 + 2, y1 + 2) below it while it extends upward.
struct SizeLabel {
    int32_t anchorX = 0;
    int32_t anchorY = 0;
    int offsetX = 0;
    int offsetY = 0;
    std::string text; ///< width, " x ", height in decimal, e.g. "120 x 80"

    bool operator==(const SizeLabel& o) const {
        return anchorX == o.anchorX && anchorY == o.anchorY && offsetX == o.offsetX &&
               offsetY == o.offsetY && text == o.text;
    }
};

/// The size label for the corners (not used in fixed-size mode, where the label stays as it
/// was).
SizeLabel SizeLabelFor(const SelectionCorners& corners);

/// The dotted outline of `rect`: the pixels on its border (the columns left and right − 1,
/// the rows top and bottom − 1), as one-pixel-wide strips that cover each border pixel once.
/// Empty for an empty rectangle.
std::vector<platform::ScreenRect> OutlineStrips(const platform::ScreenRect& rect);

/// True for the border pixels of `rect` that the dotted outline inverts: every second pixel
/// along the border, starting with the top-left corner.
bool IsOutlineDot(const platform::ScreenRect& rect, int32_t x, int32_t y);

/// The part of `snapshot` under `rect` (screen coordinates, the snapshot's top-left at
/// (0, 0)) as a new picture of the snapshot's format and the rectangle's size. Where the
/// rectangle reaches beyond the snapshot (a fixed-size rectangle past the top or left edge)
/// the picture is white; nothing outside the snapshot is read. Throws PictureError for a
/// rectangle too large for a picture.
Picture CutFromSnapshot(const Picture& snapshot, const platform::ScreenRect& rect);

/// The parts of a snapshot of `snapshotWidth` × `snapshotHeight` captured pixels that show each
/// of `outputs` (rectangles in the desktop's layout units, in any order). The snapshot holds the
/// outputs' union at one scale per axis, as the screenshot of a Wayland desktop does; each part is
/// its output's place in the union times that scale, edges rounded to whole pixels, so
/// neighbouring outputs share their edge. Nothing for an empty union.
std::vector<platform::ScreenRect>
SnapshotPartsOfOutputs(const std::vector<platform::ScreenRect>& outputs, int32_t snapshotWidth,
                       int32_t snapshotHeight);

/// The caption of the self-defined size prompts.
inline constexpr const char* kSelfDefinedCaption = "Selbst definierter Rechteck";
/// The smallest self-defined width or height.
inline constexpr int32_t kSmallestCustomSize = 16;

/// The largest self-defined width or height on a screen of that width or height.
int32_t LargestCustomSize(int32_t screenExtent);
/// "Breite Eingeben ( 16 - " + (screen width − 10) + " )".
std::string WidthPrompt(int32_t screenWidth);
/// "Höhe Eingeben ( 16 - " + (screen height − 10) + " )".
std::string HeightPrompt(int32_t screenHeight);
/// The answer as a whole decimal number (an optional sign, blanks around allowed) when it lies
/// from 16 to `largest`; nothing otherwise.
std::optional<int32_t> AcceptedCustomSize(const std::string& answer, int32_t largest);
/// Asks through the user-interface service with the caption "Selbst definierter Rechteck",
/// `prompt` and `defaultValue` as the default text until the answer is accepted (a cancel
/// answers the default, accepted when it lies in the range), and returns it.
int32_t AskCustomSize(const std::string& prompt, int32_t defaultValue, int32_t largest);

/// The caption of `R4`: "Zuletzt definiert = " + width + " x " + height.
std::string LastDefinedCaption(int32_t width, int32_t height);

/// Milliseconds per step of the selection delay.
inline constexpr int kDelayStepMs = 900;
/// Milliseconds between the end of the selection and the cut.
inline constexpr int kCutWaitMs = 400;

/// The steps of the capture dialog's rectangle command, in their order.
struct RectangleEntrySteps {
    std::function<void()> hideDialog;
    /// `GrabRectangle`: the selection and, when it succeeds, the cut.
    std::function<void()> grabRectangle;
    /// `AutoCopyPicture`, whether or not a rectangle was cut.
    std::function<void()> autoCopyPicture;
    /// `RebuildPicture`.
    std::function<void()> rebuildPicture;
    std::function<void()> showDialog;
};

/// The capture dialog's rectangle command with the selection delay `delay` (`Delay`): hide
/// the dialog, wait (delay − 1) × 900 ms, sound the stop warning when delay > 2, wait 900 ms
/// more, grab the rectangle, copy automatically, set `adjustmentsLive` and rebuild, show the
/// dialog. A delay below 1 waits only the last 900 ms (a negative wait is no wait). The waits
/// go through the system service, the warning through the user-interface service. When a step
/// throws, the dialog is shown again before the error propagates.
void RunRectangleEntry(int32_t delay, bool& adjustmentsLive, const RectangleEntrySteps& steps);

} // namespace kapturix

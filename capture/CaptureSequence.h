// The capture run while the capture dialog is created, and the grab of the dialog's own window.
#pragma once

#include "picture/PixelFormat.h"
#include "platform/Screen.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kapturix {

class Picture;

/// What decides the kind of capture: options and cycle flags as the dialog holds them when
/// the capture runs.
struct CaptureChoices {
    bool cursor = false;         ///< `Cursor`: draw the arrow pointer in
    bool clientArea = false;     ///< the check mark of " Nur Fenster Inhalt"
    int hotkeyFunction = 0;      ///< `Hotkeyfunction`, 0 to 5
    bool blackAndWhite = false;  ///< the check box "Schwarz + Weiss"
    bool captureWindow = false;  ///< cycle flag `CaptureWindow`: the window key was pressed
    bool openedFromTray = false; ///< cycle flag `OpenedFromTray`
    std::string autoSaveName;    ///< `MSaveFolder`: the name automatic saves are numbered from
};

/// The dialog's state that the capture replaces or changes.
struct CaptureState {
    Picture& source;                 ///< the source picture; replaced by the grab
    platform::ScreenRect screenArea; ///< read at the start of the dialog's creation
    bool& adjustmentsLive;           ///< cycle flag `AdjustmentsLive`
    int32_t& autoSaveNumber;         ///< `AutoSaveNumber`, increased after each automatic save
};

/// The work of other parts of the dialog that the capture calls at its steps. Every hook must
/// be set; the capture calls them on the user-interface thread, in its order.
struct CaptureHooks {
    /// The rectangle selection without delay. It replaces the source picture with the cut
    /// when there is one (and sets the picture dimensions and colour depth itself) and returns
    /// the selected rectangle; nothing when no picture was cut.
    std::function<std::optional<platform::ScreenRect>()> grabRectangle;
    /// Runs once the picture is taken, before it is copied and built: a dialog that is to be
    /// shown may start showing now, as nothing of it can come into the picture any more
    /// (optional).
    std::function<void()> pictureTaken;
    /// `AutoCopyPicture`: the automatic clipboard copy of the new source picture.
    std::function<void()> autoCopyPicture;
    /// Sets the picture dimensions (the shown picture's size before its frame).
    std::function<void(int width, int height)> setPictureDimensions;
    /// Sets the colour depth of the rebuilds.
    std::function<void(PixelFormat depth)> setColorDepth;
    /// `RebuildPicture`: builds the shown picture from the source picture.
    std::function<void()> rebuildPicture;
    /// The automatic save: saves the shown picture under `name` with the running number
    /// `number` added or, where a file of that number exists, the next number that has none;
    /// returns the number it used, saved or not.
    std::function<int32_t(const std::string& name, int32_t number)> savePictureFile;
};

/// Key functions that cut a rectangle instead of grabbing the desktop.
bool IsRectangleFunction(int hotkeyFunction);
/// Key functions that save the shown picture straight after the capture.
bool IsSavingFunction(int hotkeyFunction);

/// The capture at the end of the dialog's creation, after its controls are set from the
/// options and with the source picture created empty:
/// 1. with `cursor`, the pointer position and the arrow image are read;
/// 2. the grab: the window key grabs the foreground window (its client area with
///    `clientArea`); otherwise key functions 4 and 5 cut a rectangle at once unless the cycle
///    came from the tray, and everything else grabs the desktop;
/// 3. with `cursor`, the arrow is drawn with its hotspot at the pointer relative to the
///    captured area's corner (nothing when the rectangle selection cut nothing);
/// 4. the automatic clipboard copy; 5. the picture dimensions become the source's size;
/// 6. the colour depth becomes 1 bit with black and white, else the source's own
///    (colorDepthFor: 24 bits for a format outside the codes 0 to 7);
/// 7. `AdjustmentsLive` is set and the first rebuild runs;
/// 8. key functions 2, 3 and 5, unless from the tray, save under `autoSaveName` with the
///    running number, which then increases.
/// Returns the captured area, or nothing when the rectangle selection cut nothing. Errors of
/// the screen service and of the hooks propagate to the cycle.
std::optional<platform::ScreenRect> CaptureAtDialogCreation(const CaptureChoices& choices,
                                                            CaptureState& state,
                                                            const CaptureHooks& hooks);

/// " Bild von Kapturix laden": grabs the foreground window (the dialog itself), sets the
/// picture dimensions to its size, runs the automatic clipboard copy, sets `AdjustmentsLive`
/// and rebuilds. No pointer is drawn and the colour depth stays; the dialog repaints itself
/// afterwards. Returns the captured area.
platform::ScreenRect GetPictureOfKapturix(CaptureState& state, const CaptureHooks& hooks);

} // namespace kapturix

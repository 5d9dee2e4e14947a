// The capture run while the capture dialog is created, and the grab of the dialog's own window.
#include "capture/CaptureSequence.h"

#include "adjust/WorkingPictures.h"
#include "capture/ScreenGrab.h"
#include "files/FileNames.h"
#include "picture/Picture.h"

namespace kapturix {

using platform::ScreenRect;

bool IsRectangleFunction(int hotkeyFunction) {
    return hotkeyFunction == 4 || hotkeyFunction == 5;
}

bool IsSavingFunction(int hotkeyFunction) {
    return hotkeyFunction == 2 || hotkeyFunction == 3 || hotkeyFunction == 5;
}

namespace {

std::optional<ScreenRect> grabForCycle(const CaptureChoices& choices, CaptureState& state,
                                       const CaptureHooks& hooks) {
    if (choices.captureWindow) {
        const platform::WindowId window = platform::screen().foregroundWindow();
        return choices.clientArea ? GrabClientArea(window, state.screenArea, state.source)
                                  : GrabWindow(window, state.screenArea, state.source);
    }
    if (IsRectangleFunction(choices.hotkeyFunction) && !choices.openedFromTray)
        return hooks.grabRectangle();
    return GrabDesktop(state.screenArea, state.source);
}

} // namespace

std::optional<ScreenRect> CaptureAtDialogCreation(const CaptureChoices& choices,
                                                  CaptureState& state, const CaptureHooks& hooks) {
    // The pointer as it was when the key was pressed, before a selection can move it.
    platform::ScreenPoint pointer;
    platform::PointerImage arrow;
    if (choices.cursor) {
        pointer = platform::screen().pointerPosition();
        arrow = platform::screen().arrowImage();
    }

    const std::optional<ScreenRect> captured = grabForCycle(choices, state, hooks);

    // The arrow's tip (its hotspot; the top-left pixel of the classic arrow) goes where the
    // pointer was, so themes whose arrow has a margin show it in the same place.
    if (choices.cursor && captured)
        DrawPointer(state.source, arrow, int(int64_t(pointer.x) - arrow.hotspotX - captured->left),
                    int(int64_t(pointer.y) - arrow.hotspotY - captured->top));

    if (hooks.pictureTaken)
        hooks.pictureTaken();
    hooks.autoCopyPicture();
    hooks.setPictureDimensions(state.source.width(), state.source.height());
    hooks.setColorDepth(colorDepthFor(choices.blackAndWhite, state.source));
    state.adjustmentsLive = true;
    hooks.rebuildPicture();

    if (IsSavingFunction(choices.hotkeyFunction) && !choices.openedFromTray) {
        state.autoSaveNumber = files::nextAutoSaveNumber(
            hooks.savePictureFile(choices.autoSaveName, state.autoSaveNumber));
    }
    return captured;
}

ScreenRect GetPictureOfKapturix(CaptureState& state, const CaptureHooks& hooks) {
    const ScreenRect captured =
        GrabWindow(platform::screen().foregroundWindow(), state.screenArea, state.source);
    hooks.setPictureDimensions(state.source.width(), state.source.height());
    hooks.autoCopyPicture();
    state.adjustmentsLive = true;
    hooks.rebuildPicture();
    return captured;
}

} // namespace kapturix

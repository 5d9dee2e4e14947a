// What the capture dialog asks of the program that shows it: the hotkeys, the icon's menu and
// the notification box, the state of the running cycle, the printers kept between cycles and
// what the run learnt of the frame.
#pragma once

#include "capture/CaptureCycle.h"
#include "print/PrinterList.h"

#include <string>

namespace kapturix {

struct DialogFrame;

/// The dialog's way to the resident shell, given to every dialog it makes.
class DialogHost {
public:
    virtual ~DialogHost() = default;

    /// Registers the hotkeys for the current `Hotkey` and `Hotkeyfunction`.
    virtual void armHotkeys() = 0;
    /// Unregisters the hotkeys while the dialog chooses a key.
    virtual void disarmHotkeys() = 0;
    /// The program's about box.
    virtual void showAbout() = 0;
    /// Shows the dialog's " Kein Dialog" choice in the icon's menu as well.
    virtual void showNoDialogChoice(bool checked) = 0;
    /// Shows `text` in the notification box for `seconds`.
    virtual void showInfo(const std::string& text, int seconds) = 0;
    /// The state of the cycle the dialog belongs to.
    virtual CaptureCycle& cycle() = 0;
    /// The installed printers, kept from one dialog to the next.
    virtual PrinterList& printerList() = 0;
    /// The window manager's frame as the dialogs of this run found it.
    virtual DialogFrame& frame() = 0;
};

} // namespace kapturix

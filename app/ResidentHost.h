// The resident shell as the capture dialog's host.
#pragma once

#include "dialog/DialogFrame.h"
#include "dialog/DialogHost.h"

#include <memory>

class TInfobox1;
class TTray1;

namespace kapturix {

/// Arms the resident's hotkeys, shows its about box and notification box and keeps its icon
/// menu's " Kein Dialog" in step with the dialog; holds the flags of the capture cycles and the
/// printer list, and owns the notification box. Lives from start-up to the end, longer than the
/// resident form.
class ResidentHost : public DialogHost {
public:
    ResidentHost();
    ~ResidentHost() override;

    void armHotkeys() override;
    void disarmHotkeys() override;
    void showAbout() override;
    void showNoDialogChoice(bool checked) override;
    /// Shown in the notification box once it is made; a host without the box shows nothing.
    void showInfo(const std::string& text, int seconds) override;
    CaptureCycle& cycle() override { return cycle_; }
    PrinterList& printerList() override { return printers_; }
    DialogFrame& frame() override { return frame_; }

    /// The resident form whose icon menu and tooltip follow the dialogs; null while there is
    /// none (a dialog on its own).
    void setTray(TTray1* tray) { tray_ = tray; }
    /// Makes the notification box (once; later calls return the same box).
    TInfobox1& makeNotificationBox();
    /// The notification box; null until it is made.
    TInfobox1* notificationBox() { return infobox_.get(); }

private:
    CaptureCycle cycle_;
    PrinterList printers_;
    DialogFrame frame_;
    TTray1* tray_ = nullptr;
    std::unique_ptr<TInfobox1> infobox_;
};

} // namespace kapturix

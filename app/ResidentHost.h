// The resident shell as the capture dialog's host.
#pragma once

#include "dialog/DialogHost.h"

namespace kapturix {

/// Arms the resident's hotkeys, shows its about box and notification box and keeps its icon
/// menu's " Kein Dialog" in step with the dialog; holds the flags of the capture cycles and the
/// printer list.
class ResidentHost : public DialogHost {
public:
    void armHotkeys() override;
    void disarmHotkeys() override;
    void showAbout() override;
    void showNoDialogChoice(bool checked) override;
    void showInfo(const std::string& text, int seconds) override;
    CaptureCycle& cycle() override { return cycle_; }
    PrinterList& printerList() override { return printers_; }

private:
    CaptureCycle cycle_;
    PrinterList printers_;
};

} // namespace kapturix

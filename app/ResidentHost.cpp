// The resident shell's side of the capture dialog.
#include "app/ResidentHost.h"

#include "app/Infobox.h"
#include "app/Tray.h"

namespace kapturix {

// Passes the capture dialog's requests on to the tray form and the notification box, and does
// without either while it is not set or made.
ResidentHost::ResidentHost() = default;
// Defined here, where TInfobox1 is complete, because unique_ptr needs the full type to delete it.
ResidentHost::~ResidentHost() = default;

void ResidentHost::armHotkeys() {
    if (tray_)
        tray_->armHotkeys(); // the tooltip and the notices follow
    else
        ArmHotkeys();
}

void ResidentHost::disarmHotkeys() {
    DisarmHotkeys();
}

void ResidentHost::showAbout() {
    TTray1::About1Click();
}

void ResidentHost::showNoDialogChoice(bool checked) {
    // setChecked does not emit triggered, so the menu item's handler does not run.
    if (tray_)
        tray_->NoDialog1->setChecked(checked);
}

void ResidentHost::showInfo(const std::string& text, int seconds) {
    if (infobox_)
        infobox_->ShowInfo(text, seconds);
}

TInfobox1& ResidentHost::makeNotificationBox() {
    if (!infobox_)
        infobox_ = std::make_unique<TInfobox1>();
    return *infobox_;
}

} // namespace kapturix

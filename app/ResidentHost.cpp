// The resident shell's side of the capture dialog.
#include "app/ResidentHost.h"

#include "app/Infobox.h"
#include "app/Tray.h"

namespace kapturix {

void ResidentHost::armHotkeys() {
    ArmHotkeys();
}

void ResidentHost::disarmHotkeys() {
    DisarmHotkeys();
}

void ResidentHost::showAbout() {
    TTray1::About1Click();
}

void ResidentHost::showNoDialogChoice(bool checked) {
    if (Tray1)
        Tray1->NoDialog1->setChecked(checked);
}

void ResidentHost::showInfo(const std::string& text, int seconds) {
    ShowInfo(text, seconds);
}

} // namespace kapturix

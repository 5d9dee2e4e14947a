// The capture dialog's key menus: the hotkey, its function and the rectangle's delay.
#include "dialog/Main.h"

#include "capture/CaptureSequence.h"
#include "capture/GetRectangle.h"
#include "dialog/MainConversions.h"
#include "hotkeys/HotKey.h"
#include "hotkeys/HotkeyRules.h"
#include "platform/Printing.h"
#include "settings/SetupOptions.h"

#include <cmath>
#include <stdexcept>
#include <utility>

using namespace kapturix;

// Keeps the key menus and the setup options in step, in both directions. The check and set methods
// mark the items that match the stored options, while the click handlers store a choice through
// two shared helpers and then arm the hotkeys again. A key of the user's own comes from a query
// dialog instead, and its result is read back from the options. The delay is only shown here, not
// stored.
void TMain1::checkDelayItem() {
    const std::pair<int32_t, QAction*> items[] = {{1, form.Seconds1}, {2, form.Seconds2},
                                                  {4, form.Seconds4}, {6, form.Seconds6},
                                                  {8, form.Seconds8}, {10, form.Seconds10}};
    for (const auto& [seconds, item] : items)
        if (setupOptions().Delay == seconds)
            item->setChecked(true);
}

void TMain1::checkKeyFunctionItem() {
    QAction* const items[] = {form.Hotkeyfunc1, form.Hotkeyfunc2, form.Hotkeyfunc3,
                              form.Hotkeyfunc4, form.Hotkeyfunc5, form.HotKeyFunc6};
    const int32_t function = setupOptions().Hotkeyfunction;
    // Stored functions count from 0 and item names from 1, so 2 checks Hotkeyfunc3. A value
    // outside 0 to 5 would index past the array, so it leaves the check marks alone.
    if (function >= 0 && function <= 5)
        items[function]->setChecked(true);
}

void TMain1::setKeyChoiceFromOptions() {
    const int32_t key = setupOptions().Hotkey;
    form.HotKeyDef4->setText(QString::fromStdString(customKeyCaption(key)));
    keyChoiceItem(key)->setChecked(true);
    if (key == kPrintScreenKey)
        host_.disarmHotkeys(); // the platform keeps its own Print key while the dialog is open
}

void TMain1::chooseKey(QAction* item, int32_t key) {
    item->setChecked(true);
    setupOptions().Hotkey = key;
    host_.armHotkeys();
}

void TMain1::HotkeyDef1Click() {
    chooseKey(form.HotkeyDef1, kPrintScreenKey);
}

void TMain1::HotKeyDef2Click() {
    chooseKey(form.HotKeyDef2, kKeypad5Key);
}

void TMain1::HotKeyDef3Click() {
    chooseKey(form.HotKeyDef3, kF12Key);
}

void TMain1::HotKeyDef4Click() {
    {
        THotkeyquery1 query(this);
        query.exec();
    }
    // The result of exec is not used: the stored key alone decides what follows, whichever way the
    // query was closed.
    const int32_t key = setupOptions().Hotkey;
    form.HotKeyDef4->setText(QString::fromStdString(customKeyCaption(key)));
    if (isPresetKey(key)) {
        // Nothing changed: the check mark that the menu moved goes back to the preset.
        keyChoiceItem(key)->setChecked(true);
        return;
    }
    form.HotKeyDef4->setChecked(true);
    host_.armHotkeys();
}

QAction* TMain1::keyChoiceItem(int32_t key) const {
    switch (key) {
    case kPrintScreenKey:
        return form.HotkeyDef1;
    case kKeypad5Key:
        return form.HotKeyDef2;
    case kF12Key:
        return form.HotKeyDef3;
    // Any key that is not a preset belongs to the custom item, so every stored key finds an item.
    default:
        return form.HotKeyDef4;
    }
}

void TMain1::chooseKeyFunction(QAction* item, int32_t function) {
    item->setChecked(true);
    setupOptions().Hotkeyfunction = function;
    host_.armHotkeys();
}

void TMain1::Hotkeyfunc1Click() {
    chooseKeyFunction(form.Hotkeyfunc1, 0);
}

void TMain1::Hotkeyfunc2Click() {
    chooseKeyFunction(form.Hotkeyfunc2, 1);
}

void TMain1::Hotkeyfunc3Click() {
    chooseKeyFunction(form.Hotkeyfunc3, 2);
    // Must follow the choice, because the name dialog reads the stored function: 2 proposes
    // MeinBild with the default extension. Cancelling it keeps the function chosen.
    AskAutoSaveName();
}

void TMain1::Hotkeyfunc4Click() {
    chooseKeyFunction(form.Hotkeyfunc4, 3);
    // With 3 stored, the proposed name is Picture.bmp whatever the default extension.
    AskAutoSaveName();
}

void TMain1::Hotkeyfunc5Click() {
    chooseKeyFunction(form.Hotkeyfunc5, 4);
}

void TMain1::HotKeyFunc6Click() {
    chooseKeyFunction(form.HotKeyFunc6, 5);
    AskAutoSaveName();
}

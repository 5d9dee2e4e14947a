// The capture dialog's creation, closing and destruction, and its hotkey menus.
#include "dialog/Main.h"

#include "app/CycleFlags.h"
#include "app/HotKey.h"
#include "app/HotkeyRules.h"
#include "app/SetupOptions.h"
#include "app/Tray.h"
#include "platform/Screen.h"
#include "platform/System.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include <cmath>

using namespace kapturix;

namespace {

constexpr int kDestroyPauseMs = 400;

} // namespace

TMain1::TMain1(QWidget* parent) : QDialog(parent) {
    form.setupUi(this);
    connect(form.Exit1, &QAction::triggered, this, &TMain1::Exit1Click);
    connect(form.HotkeyDef1, &QAction::triggered, this, &TMain1::HotkeyDef1Click);
    connect(form.HotKeyDef2, &QAction::triggered, this, &TMain1::HotKeyDef2Click);
    connect(form.HotKeyDef3, &QAction::triggered, this, &TMain1::HotKeyDef3Click);
    connect(form.HotKeyDef4, &QAction::triggered, this, &TMain1::HotKeyDef4Click);
    connect(form.Hotkeyfunc1, &QAction::triggered, this, &TMain1::Hotkeyfunc1Click);
    connect(form.Hotkeyfunc2, &QAction::triggered, this, &TMain1::Hotkeyfunc2Click);
    connect(form.Hotkeyfunc3, &QAction::triggered, this, &TMain1::Hotkeyfunc3Click);
    connect(form.Hotkeyfunc4, &QAction::triggered, this, &TMain1::Hotkeyfunc4Click);
    connect(form.Hotkeyfunc5, &QAction::triggered, this, &TMain1::Hotkeyfunc5Click);
    connect(form.HotKeyFunc6, &QAction::triggered, this, &TMain1::HotKeyFunc6Click);
    try {
        FormCreate();
    } catch (...) {
        // A dialog that fails while it is created is still destroyed as a whole: the
        // hotkeys its creation released are armed again and the settings saved.
        FormDestroy();
        throw;
    }
}

TMain1::~TMain1() {
    FormDestroy();
}

void TMain1::FormCreate() {
    form.Exit1->setShortcut(Qt::Key_Escape);
    addAction(form.Exit1); // the shortcut works from every control
    placeWindow();
    checkKeyFunctionItem();
    setKeyChoiceFromOptions();
    CaptureAtCreation();
}

void TMain1::placeWindow() {
    if (!platform::hasService<platform::Screen>())
        return;
    SetupOptions& options = setupOptions();
    if (options.PositionX == 0 && options.PositionY == 0) {
        const platform::ScreenSize screen = platform::screen().size();
        const QSize outer = frameGeometry().size();
        // Halves go to the even neighbour.
        options.PositionY = int32_t(std::nearbyint((screen.height - outer.height()) * 0.5));
        options.PositionX = int32_t(std::nearbyint((screen.width - outer.width()) * 0.5));
    }
    move(options.PositionX, options.PositionY);
}

void TMain1::checkKeyFunctionItem() {
    QAction* const items[] = {form.Hotkeyfunc1, form.Hotkeyfunc2, form.Hotkeyfunc3,
                              form.Hotkeyfunc4, form.Hotkeyfunc5, form.HotKeyFunc6};
    const int32_t function = setupOptions().Hotkeyfunction;
    if (function >= 0 && function <= 5)
        items[function]->setChecked(true);
}

void TMain1::setKeyChoiceFromOptions() {
    const int32_t key = setupOptions().Hotkey;
    form.HotKeyDef4->setText(QString::fromStdString(customKeyCaption(key)));
    keyChoiceItem(key)->setChecked(true);
    if (key == kPrintScreenKey)
        DisarmHotkeys(); // the platform keeps its own Print key while the dialog is open
}

void TMain1::CaptureAtCreation() {
    // The screen grab and the first rebuild join here; afterwards the adjustments are live.
    AdjustmentsLive = true;
}

void TMain1::BitBtn2Click(QObject* /*sender*/) {
    // The print routine joins here.
}

void TMain1::AskAutoSaveName() {
    // The prompt for the automatic saves' folder and name joins here.
}

void TMain1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TMain1::reject() {
    close();
}

void TMain1::FormClose() {
    setupOptions().PositionY = y();
    setupOptions().PositionX = x();
    done(QDialog::Accepted);
}

void TMain1::FormDestroy() {
    ArmHotkeys();
    SaveSetupOptions();
    QCoreApplication::processEvents();
    if (platform::hasService<platform::System>())
        platform::systemService().sleep(kDestroyPauseMs);
}

void TMain1::Exit1Click() {
    close();
}

void TMain1::chooseKey(QAction* item, int32_t key) {
    item->setChecked(true);
    setupOptions().Hotkey = key;
    ArmHotkeys();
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
    const int32_t key = setupOptions().Hotkey;
    form.HotKeyDef4->setText(QString::fromStdString(customKeyCaption(key)));
    if (isPresetKey(key)) {
        // Nothing changed: the check mark that the menu moved goes back to the preset.
        keyChoiceItem(key)->setChecked(true);
        return;
    }
    form.HotKeyDef4->setChecked(true);
    ArmHotkeys();
}

QAction* TMain1::keyChoiceItem(int32_t key) const {
    switch (key) {
    case kPrintScreenKey:
        return form.HotkeyDef1;
    case kKeypad5Key:
        return form.HotKeyDef2;
    case kF12Key:
        return form.HotKeyDef3;
    default:
        return form.HotKeyDef4;
    }
}

void TMain1::chooseKeyFunction(QAction* item, int32_t function) {
    item->setChecked(true);
    setupOptions().Hotkeyfunction = function;
    ArmHotkeys();
}

void TMain1::Hotkeyfunc1Click() {
    chooseKeyFunction(form.Hotkeyfunc1, 0);
}

void TMain1::Hotkeyfunc2Click() {
    chooseKeyFunction(form.Hotkeyfunc2, 1);
}

void TMain1::Hotkeyfunc3Click() {
    chooseKeyFunction(form.Hotkeyfunc3, 2);
    AskAutoSaveName();
}

void TMain1::Hotkeyfunc4Click() {
    chooseKeyFunction(form.Hotkeyfunc4, 3);
    AskAutoSaveName();
}

void TMain1::Hotkeyfunc5Click() {
    chooseKeyFunction(form.Hotkeyfunc5, 4);
}

void TMain1::HotKeyFunc6Click() {
    chooseKeyFunction(form.HotKeyFunc6, 5);
    AskAutoSaveName();
}

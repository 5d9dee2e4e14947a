// The key query's design and its rule for the first key pressed.
#include "hotkeys/HotKey.h"

#include "hotkeys/HotkeyRules.h"
#include "platform/Hotkeys.h"
#include "platform/Ui.h"
#include "settings/SetupOptions.h"
#include "widgets/WindowFit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

using namespace kapturix;

THotkeyquery1::THotkeyquery1(QWidget* parent) : QDialog(parent) {
    form.setupUi(this);
    // A dialog border whose only button is the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // As wide as the request in its font and the title in the frame need, never narrower
    // than the design; the request spans the whole client area.
    const int needed =
        std::max(lineWidth(form.Label1->text(), form.Label1->font()), titleBarWidth(windowTitle()));
    widenFixedWindow(*this, needed);
    form.Label1->setGeometry(rect());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

bool THotkeyquery1::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // no shortcut of another window takes the key away
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::event(event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->isAutoRepeat() && !decided_) {
        const int32_t code =
            platform::hotkeys().virtualKeyOfPress(key->nativeScanCode(), key->nativeVirtualKey());
        FormKeyDown(code);
    }
    return true;
}

void THotkeyquery1::FormKeyDown(int32_t code) {
    decided_ = true;
    if (!isAllowedCustomKey(code)) {
        platform::ui().beep(platform::Beep::Default);
        platform::ui().showMessage("Taste nicht erlaubt !");
    } else {
        platform::ui().showMessage("Neue Drucktaste =  " + std::to_string(code));
        setupOptions().Hotkey = code;
    }
    done(QDialog::Accepted);
}

// The hotkey service on X11: passive key grabs on the root window of Qt's own connection.
#pragma once

#include "platform/Hotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QTimer>

#include <map>
#include <vector>

struct xcb_connection_t;

namespace kapturix::platform {

/// Grabs each registered combination on the root window once for every state of the lock
/// modifiers (Caps Lock and the modifier that carries Num Lock), so a lit lock key does not
/// break it, and grabs it afresh when the keyboard mapping changes. The key is grabbed by
/// its keycode, so a keypad key works with and without Num Lock. Presses are taken out of
/// Qt's event stream and handed to the press handler. Needs a QGuiApplication on xcb; on
/// any other platform every registration fails.
class X11Hotkeys : public Hotkeys, private QAbstractNativeEventFilter {
public:
    X11Hotkeys();
    ~X11Hotkeys() override;
    X11Hotkeys(const X11Hotkeys&) = delete;
    X11Hotkeys& operator=(const X11Hotkeys&) = delete;

    bool registerHotkey(int32_t id, unsigned modifiers, int32_t virtualKey) override;
    void unregisterHotkey(int32_t id) override;
    void setPressHandler(PressHandler handler) override;
    int32_t virtualKeyOfPress(uint32_t nativeScanCode, uint32_t nativeKey) override;

private:
    struct Grab {
        uint8_t keycode;
        uint16_t modifiers; // X modifier mask, lock bits included
    };
    struct Registration {
        unsigned modifiers;
        int32_t virtualKey;
        uint8_t keycode = 0;     // 0 while the key is not on the keyboard
        uint16_t xModifiers = 0; // without lock bits
        std::vector<Grab> grabs;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void readKeyboardMapping();
    uint8_t keycodeFor(int32_t virtualKey) const;
    std::vector<uint16_t> lockCombinations() const;
    bool grab(Registration& registration);
    void ungrab(Registration& registration);
    void regrabAll();

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint8_t xkbFirstEvent_ = 0; // 0 without the XKB extension
    uint8_t minKeycode_ = 0;
    uint8_t keysymsPerKeycode_ = 0;
    std::vector<uint32_t> keysyms_; // core keyboard mapping, keysymsPerKeycode_ per keycode
    uint16_t numLockMask_ = 0;
    std::map<int32_t, Registration> registrations_;
    PressHandler handler_;
    QObject context_;    // runs the queued press deliveries and the re-grabs; ends them with us
    QTimer regrabTimer_; // coalesces the notifications of one mapping change
};

} // namespace kapturix::platform

// The hotkey service: system-wide key combinations registered under an identifier.
#pragma once

#include "platform/Services.h"

#include <cstdint>
#include <functional>

namespace kapturix::platform {

/// Modifier bits of a registration, with the values of the other desktop's hotkey service.
enum HotkeyModifier : unsigned {
    HotkeyAlt = 1,
    HotkeyControl = 2,
};

/// Global key combinations that reach the program whichever window has the focus.
/// Keys are named by Windows virtual-key codes (see hotkeys/VirtualKeys.h). Registration
/// and presses happen on the user-interface thread only.
class Hotkeys {
public:
    /// Called with the identifier of the registration whose combination was pressed.
    using PressHandler = std::function<void(int32_t id)>;

    virtual ~Hotkeys() = default;

    /// Registers `virtualKey` with `modifiers` (HotkeyModifier bits) under `id`. The
    /// combination works whatever state the lock keys (Caps Lock, Num Lock) are in. False
    /// when the key is unknown or another program holds the combination; nothing of the
    /// registration is kept then. An `id` already registered is replaced.
    virtual bool registerHotkey(int32_t id, unsigned modifiers, int32_t virtualKey) = 0;
    /// Removes the registration `id`; nothing happens when there is none.
    virtual void unregisterHotkey(int32_t id) = 0;
    /// Sets the one receiver of presses (an empty handler drops them).
    virtual void setPressHandler(PressHandler handler) = 0;
    /// The virtual-key code of a key press as the toolkit reports it natively (on X11 the
    /// keycode and the keysym the press produced); 0 for a key without a code.
    virtual int32_t virtualKeyOfPress(uint32_t nativeScanCode, uint32_t nativeKey) = 0;
    /// False on a desktop that offers programs no global keys at all, where every
    /// registration fails for that reason and not because another program holds the key.
    virtual bool offersGlobalKeys() const { return true; }
};

/// The hotkey service of a desktop without global keys: nothing is registered and nothing is
/// pressed; the command line that the desktop's own shortcuts run takes the keys' place.
class NoGlobalHotkeys final : public Hotkeys {
public:
    bool registerHotkey(int32_t, unsigned, int32_t) override { return false; }
    void unregisterHotkey(int32_t) override {}
    void setPressHandler(PressHandler) override {}
    int32_t virtualKeyOfPress(uint32_t, uint32_t) override { return 0; }
    bool offersGlobalKeys() const override { return false; }
};

/// The installed hotkey service.
inline Hotkeys& hotkeys() {
    return service<Hotkeys>();
}

} // namespace kapturix::platform

// The hotkey rules of the resident: registrations per key and key function, tooltips, keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kapturix {

/// Identifier of the registration whose press captures the active window.
inline constexpr int32_t HotkeyIdWindow = -1;
/// Identifier of the registration whose press captures the desktop (or the rectangle).
inline constexpr int32_t HotkeyIdDesktop = -2;

/// The virtual-key codes of the three preset keys.
inline constexpr int32_t kPrintScreenKey = 44;
inline constexpr int32_t kKeypad5Key = 101;
inline constexpr int32_t kF12Key = 123;

/// True for the three preset keys Print Screen, keypad 5 and F12.
bool isPresetKey(int32_t hotkey);

/// One hotkey to register: identifier, modifier bits (platform::HotkeyModifier), key code.
struct HotkeyRegistration {
    int32_t id;
    unsigned modifiers;
    int32_t key;

    bool operator==(const HotkeyRegistration& o) const {
        return id == o.id && modifiers == o.modifiers && key == o.key;
    }
};

/// The registrations for key `hotkey` and key function `function`, in the order they are
/// made: Print Screen goes alone and with Alt, any other key with Ctrl and Ctrl+Alt; the
/// rectangle functions 4 and 5 register the key alone only; a function outside 0-5
/// registers nothing.
std::vector<HotkeyRegistration> hotkeyRegistrations(int32_t hotkey, int32_t function);

/// The identifier that a press of hotkey `which` (1: the key alone, 2: the key with Alt)
/// carries under key function `function`, as the registration table gives it; empty when the
/// function registers no such combination (Alt with the rectangle functions, a function
/// outside 0-5).
std::optional<int32_t> hotkeyIdOfPress(int32_t function, int which);

/// A registration's combination as the user reads it: "Druck", "Alt+Druck", "Strg+F12",
/// "Strg+Alt+Num 5", "Strg+81" (a custom key by its code, as the tooltip names it).
std::string combinationName(const HotkeyRegistration& registration);

/// The tooltip while the combinations `unavailable` (not empty) could not be registered,
/// e.g. "Kapturix® v4.00 ** Druck, Alt+Druck nicht verfügbar ** " (UTF-8): it does not
/// claim a key that a press would not reach.
std::string unavailableHotkeyTooltip(const std::vector<HotkeyRegistration>& unavailable);

/// The notification about `unavailable` (not empty): which combinations are not free (another
/// program holds them, or the keyboard lacks the key) and where another key is chosen (UTF-8,
/// "\r\n" between the lines).
std::string unavailableHotkeyNotice(const std::vector<HotkeyRegistration>& unavailable);

/// The icon's tooltip naming the key, e.g. "Kapturix® v4.00 ** Druck ** " (UTF-8).
std::string hotkeyTooltip(int32_t hotkey);

/// `text` as the notification icon can show it: at most 63 characters, else its first 59
/// and "..." (characters, not bytes, of the UTF-8 text).
std::string fitTrayTooltip(const std::string& text);

/// True when the key query may take `code` as the custom key: above 46 and neither of the
/// presets keypad 5 and F12.
bool isAllowedCustomKey(int32_t code);

/// The caption of the custom key's menu item: " Strg + ( 81 ) ...", or " Strg + ( ??? ) ..."
/// for a preset key.
std::string customKeyCaption(int32_t hotkey);

} // namespace kapturix

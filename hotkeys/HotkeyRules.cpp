// The registration table, the tooltip texts and the key query's acceptance rule.
#include "hotkeys/HotkeyRules.h"

#include "platform/Hotkeys.h"

#include <algorithm>

namespace kapturix {
namespace {

using platform::HotkeyAlt;
using platform::HotkeyControl;

// Length of the UTF-8 sequence that starts with `lead`.
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xf0)
        return 4;
    if (lead >= 0xe0)
        return 3;
    if (lead >= 0xc0)
        return 2;
    return 1;
}

// Byte offsets at which each character of `text` starts.
std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i += sequenceLength(static_cast<unsigned char>(text[i])))
        starts.push_back(i);
    return starts;
}

// The key's own name, without Ctrl.
std::string keyName(int32_t hotkey) {
    switch (hotkey) {
    case kPrintScreenKey:
        return "Druck";
    case kKeypad5Key:
        return "Num 5";
    case kF12Key:
        return "F12";
    default:
        return std::to_string(hotkey);
    }
}

// The combinations' names, the key alone before the key with Alt, joined by ", ".
std::string combinationList(std::vector<HotkeyRegistration> registrations) {
    std::stable_sort(registrations.begin(), registrations.end(),
                     [](const HotkeyRegistration& a, const HotkeyRegistration& b) {
                         return a.modifiers < b.modifiers;
                     });
    std::string list;
    for (const HotkeyRegistration& r : registrations)
        list += (list.empty() ? "" : ", ") + combinationName(r);
    return list;
}

} // namespace

bool isPresetKey(int32_t hotkey) {
    return hotkey == kPrintScreenKey || hotkey == kKeypad5Key || hotkey == kF12Key;
}

std::vector<HotkeyRegistration> hotkeyRegistrations(int32_t hotkey, int32_t function) {
    // Print Screen is the one key that needs no Ctrl.
    const unsigned plain = hotkey == kPrintScreenKey ? 0u : unsigned(HotkeyControl);
    const unsigned withAlt = plain | HotkeyAlt;
    switch (function) {
    case 0:
    case 2:
        return {{HotkeyIdWindow, withAlt, hotkey}, {HotkeyIdDesktop, plain, hotkey}};
    case 1:
    case 3:
        return {{HotkeyIdDesktop, withAlt, hotkey}, {HotkeyIdWindow, plain, hotkey}};
    case 4:
    case 5:
        return {{HotkeyIdDesktop, plain, hotkey}};
    default:
        return {};
    }
}

std::optional<int32_t> hotkeyIdOfPress(int32_t function, int which) {
    // The key itself is the same for every key; only the presence of Alt tells them apart.
    const unsigned wanted = which == 2 ? unsigned(HotkeyAlt) : 0u;
    for (const HotkeyRegistration& r : hotkeyRegistrations(kPrintScreenKey, function))
        if ((r.modifiers & HotkeyAlt) == wanted)
            return r.id;
    return std::nullopt;
}

std::string combinationName(const HotkeyRegistration& registration) {
    std::string name;
    if (registration.modifiers & HotkeyControl)
        name += "Strg+";
    if (registration.modifiers & HotkeyAlt)
        name += "Alt+";
    return name + keyName(registration.key);
}

std::string unavailableHotkeyTooltip(const std::vector<HotkeyRegistration>& unavailable) {
    return "Kapturix\u00ae v4.00 ** " + combinationList(unavailable) + " nicht verf\u00fcgbar ** ";
}

std::string unavailableHotkeyNotice(const std::vector<HotkeyRegistration>& unavailable) {
    // The box shows four short lines.
    return combinationList(unavailable) + (unavailable.size() == 1 ? " ist" : " sind") +
           " nicht frei.\r\nAndere Taste: \u00d6ffnen, Optionen, Definition der Drucktaste ...";
}

std::string hotkeyTooltip(int32_t hotkey) {
    std::string part;
    switch (hotkey) {
    case kPrintScreenKey:
        part = "Druck";
        break;
    case kKeypad5Key:
        part = "Strg+Num 5";
        break;
    case kF12Key:
        part = "Strg+F12";
        break;
    default:
        part = "Strg+" + std::to_string(hotkey);
        break;
    }
    return "Kapturix\u00ae v4.00 ** " + part + " ** ";
}

std::string fitTrayTooltip(const std::string& text) {
    const std::vector<size_t> starts = characterStarts(text);
    if (starts.size() <= 63)
        return text;
    return text.substr(0, starts[59]) + "...";
}

bool isAllowedCustomKey(int32_t code) {
    return code > 46 && code != kKeypad5Key && code != kF12Key;
}

std::string customKeyCaption(int32_t hotkey) {
    if (isPresetKey(hotkey))
        return " Strg + ( ??? ) ...";
    return " Strg + ( " + std::to_string(hotkey) + " ) ...";
}

} // namespace kapturix

// The registration table, the tooltip texts and the key query's acceptance rule.
#include "app/HotkeyRules.h"

#include "platform/Hotkeys.h"

namespace kapturix {
namespace {

using platform::HotkeyAlt;
using platform::HotkeyControl;

// Length of the UTF-8 sequence that starts with `lead`.
size_t sequenceLength(unsigned char lead) {
    // The thresholds are tested from the highest down, since a four-byte lead also passes the
    // lower ones: 0xe2 fails 0xf0, passes 0xe0 and gives 3. A stray continuation byte (0x80 to
    // 0xbf) counts as one character.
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
    // "é" followed by "a" is the bytes c3 a9 61 and yields the offsets 0 and 2. A sequence cut off
    // at the end still counts as one character, because the step past the end just ends the loop.
    for (size_t i = 0; i < text.size(); i += sequenceLength(static_cast<unsigned char>(text[i])))
        starts.push_back(i);
    return starts;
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
    // Functions 0 and 2 give the desktop the plain key and the window the Alt variant; 1 and 3
    // swap them. F12 with function 1 yields the desktop on Ctrl+Alt and the window on Ctrl.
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
    // starts[59] is the byte offset of the 60th character, so the cut keeps 59 whole characters
    // and never splits one. It exists because at least 64 characters got here; the result has 62.
    return text.substr(0, starts[59]) + "...";
}

bool isAllowedCustomKey(int32_t code) {
    // Print Screen needs no test of its own, as 44 is not above 46.
    return code > 46 && code != kKeypad5Key && code != kF12Key;
}

std::string customKeyCaption(int32_t hotkey) {
    if (isPresetKey(hotkey))
        return " Strg + ( ??? ) ...";
    return " Strg + ( " + std::to_string(hotkey) + " ) ...";
}

} // namespace kapturix

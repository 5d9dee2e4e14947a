// The virtual-key table: letters, digits, F1-F24, the keypad, punctuation, navigation, locks.
#include "hotkeys/VirtualKeys.h"

#include <X11/keysym.h>

#include <set>

namespace kapturix {
namespace {

struct KeyEntry {
    int32_t virtualKey;
    uint32_t keysym;
};

// A code's first entry is its usual keysym. Later entries are what the same key gives on
// another level or layout; each keysym appears once, so the reverse lookup is unique.
std::vector<KeyEntry> buildTable() {
    std::vector<KeyEntry> table = {
        {8, XK_BackSpace},
        {9, XK_Tab},
        {12, XK_Clear},
        {13, XK_Return},
        {16, XK_Shift_L},
        {17, XK_Control_L},
        {18, XK_Alt_L},
        {19, XK_Pause},
        {20, XK_Caps_Lock},
        {27, XK_Escape},
        {32, XK_space},
        {33, XK_Prior},
        {34, XK_Next},
        {35, XK_End},
        {36, XK_Home},
        {37, XK_Left},
        {38, XK_Up},
        {39, XK_Right},
        {40, XK_Down},
        {41, XK_Select},
        {43, XK_Execute},
        {44, XK_Print},
        {45, XK_Insert},
        {46, XK_Delete},
        {47, XK_Help},
        {91, XK_Super_L},
        {92, XK_Super_R},
        {93, XK_Menu},
        {106, XK_KP_Multiply},
        {107, XK_KP_Add},
        {108, XK_KP_Separator},
        {109, XK_KP_Subtract},
        {110, XK_KP_Decimal},
        {111, XK_KP_Divide},
        {144, XK_Num_Lock},
        {145, XK_Scroll_Lock},
        // Punctuation by the US layout, then what the same keys carry shifted or in German.
        {186, XK_semicolon},
        {187, XK_equal},
        {188, XK_comma},
        {189, XK_minus},
        {190, XK_period},
        {191, XK_slash},
        {192, XK_grave},
        {219, XK_bracketleft},
        {220, XK_backslash},
        {221, XK_bracketright},
        {222, XK_apostrophe},
        {226, XK_less},
    };
    for (int32_t i = 0; i < 26; ++i)
        table.push_back({'A' + i, static_cast<uint32_t>(XK_a + i)});
    for (int32_t i = 0; i < 10; ++i)
        table.push_back({'0' + i, static_cast<uint32_t>(XK_0 + i)});
    for (int32_t i = 0; i < 10; ++i)
        table.push_back({96 + i, static_cast<uint32_t>(XK_KP_0 + i)});
    for (int32_t i = 0; i < 24; ++i)
        table.push_back({112 + i, static_cast<uint32_t>(XK_F1 + i)});

    const std::vector<KeyEntry> alternatives = {
        {9, XK_ISO_Left_Tab},
        {12, XK_KP_Begin},
        {13, XK_KP_Enter},
        {16, XK_Shift_R},
        {17, XK_Control_R},
        {18, XK_Alt_R},
        {18, XK_Meta_L},
        {18, XK_Meta_R},
        {18, XK_ISO_Level3_Shift},
        {3, XK_Break},
        {44, XK_Sys_Req},
        {32, XK_KP_Space},
        {9, XK_KP_Tab},
        // The keypad without Num Lock acts as the navigation keys.
        {45, XK_KP_Insert},
        {35, XK_KP_End},
        {40, XK_KP_Down},
        {34, XK_KP_Next},
        {37, XK_KP_Left},
        {39, XK_KP_Right},
        {36, XK_KP_Home},
        {38, XK_KP_Up},
        {33, XK_KP_Prior},
        {46, XK_KP_Delete},
        {187, XK_KP_Equal},
        {186, XK_colon},
        {187, XK_plus},
        {189, XK_underscore},
        {191, XK_question},
        {192, XK_asciitilde},
        {219, XK_braceleft},
        {220, XK_bar},
        {221, XK_braceright},
        {222, XK_quotedbl},
        {226, XK_greater},
        {186, XK_udiaeresis},
        {186, XK_Udiaeresis},
        {191, XK_numbersign},
        {192, XK_odiaeresis},
        {192, XK_Odiaeresis},
        {219, XK_ssharp},
        {220, XK_asciicircum},
        {220, XK_dead_circumflex},
        {221, XK_dead_acute},
        {221, XK_acute},
        {222, XK_adiaeresis},
        {222, XK_Adiaeresis},
    };
    for (int32_t i = 0; i < 26; ++i)
        table.push_back({'A' + i, static_cast<uint32_t>(XK_A + i)});
    table.insert(table.end(), alternatives.begin(), alternatives.end());
    return table;
}

const std::vector<KeyEntry>& table() {
    static const std::vector<KeyEntry> entries = buildTable();
    return entries;
}

} // namespace

std::vector<uint32_t> keysymsForVirtualKey(int32_t virtualKey) {
    std::vector<uint32_t> keysyms;
    for (const KeyEntry& entry : table())
        if (entry.virtualKey == virtualKey)
            keysyms.push_back(entry.keysym);
    return keysyms;
}

int32_t virtualKeyForKeysym(uint32_t keysym) {
    for (const KeyEntry& entry : table())
        if (entry.keysym == keysym)
            return entry.virtualKey;
    return 0;
}

std::vector<int32_t> knownVirtualKeys() {
    std::set<int32_t> codes;
    for (const KeyEntry& entry : table())
        codes.insert(entry.virtualKey);
    return {codes.begin(), codes.end()};
}

} // namespace kapturix

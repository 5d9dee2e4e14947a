// The hotkey registrations per key and key function, the tooltips and the key query's rule.
#include "hotkeys/HotkeyRules.h"

#include "platform/Hotkeys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace kapturix;
using platform::HotkeyAlt;
using platform::HotkeyControl;

namespace {

// Short names for the tables below. A registration is written as identifier, modifiers, key: {W,
// kAlt, 44} is the window's identifier on Alt with key 44.
constexpr unsigned kNone = 0;
constexpr unsigned kCtrl = HotkeyControl;
constexpr unsigned kAlt = HotkeyAlt;
constexpr unsigned kCtrlAlt = HotkeyControl | HotkeyAlt;
constexpr int32_t W = HotkeyIdWindow;
constexpr int32_t D = HotkeyIdDesktop;

// The registrations are compared as vectors, so their order counts as well as their content.
struct RegistrationCase {
    int32_t hotkey;
    int32_t function;
    std::vector<HotkeyRegistration> expected;
};

} // namespace

// Functions 0 and 2 put Alt on the window and leave the desktop without it; 1 and 3 swap the two;
// 4 and 5 register the desktop alone; a value outside 0 to 5 registers nothing. The key decides
// only about Ctrl. For {81, 3} the desktop therefore gets Ctrl+Alt and the window Ctrl, while {44,
// 3} gives Alt and no modifier. The combination with Alt comes first wherever there are two.
TEST(HotkeyRules, RegistrationsFollowKeyAndFunction) {
    const RegistrationCase cases[] = {
        // Print Screen goes without Ctrl.
        {44, 0, {{W, kAlt, 44}, {D, kNone, 44}}},
        {44, 2, {{W, kAlt, 44}, {D, kNone, 44}}},
        {44, 1, {{D, kAlt, 44}, {W, kNone, 44}}},
        {44, 3, {{D, kAlt, 44}, {W, kNone, 44}}},
        {44, 4, {{D, kNone, 44}}},
        {44, 5, {{D, kNone, 44}}},
        {44, 6, {}},
        {44, -1, {}},
        // The presets and every other key go with Ctrl.
        {101, 0, {{W, kCtrlAlt, 101}, {D, kCtrl, 101}}},
        {123, 1, {{D, kCtrlAlt, 123}, {W, kCtrl, 123}}},
        {81, 0, {{W, kCtrlAlt, 81}, {D, kCtrl, 81}}},
        {81, 2, {{W, kCtrlAlt, 81}, {D, kCtrl, 81}}},
        {81, 3, {{D, kCtrlAlt, 81}, {W, kCtrl, 81}}},
        {81, 5, {{D, kCtrl, 81}}},
        {81, 7, {}},
        // A stored code that names no key is registered as it is.
        {0, 4, {{D, kCtrl, 0}}},
    };
    for (const RegistrationCase& c : cases)
        EXPECT_EQ(hotkeyRegistrations(c.hotkey, c.function), c.expected)
            << "key " << c.hotkey << ", function " << c.function;
}

// The presets 44, 101 and 123 have names, and another code is shown as its decimal number, even a
// negative one. "Strg+" is left out for 44, in step with its registration without Ctrl. The blank
// at the end belongs to the text.
TEST(HotkeyRules, TooltipNamesTheKey) {
    const std::pair<int32_t, std::string> cases[] = {
        {44, "Kapturix\u00ae v4.00 ** Druck ** "},
        {101, "Kapturix\u00ae v4.00 ** Strg+Num 5 ** "},
        {123, "Kapturix\u00ae v4.00 ** Strg+F12 ** "},
        {81, "Kapturix\u00ae v4.00 ** Strg+81 ** "},
        {-5, "Kapturix\u00ae v4.00 ** Strg+-5 ** "},
    };
    for (const auto& [key, tooltip] : cases)
        EXPECT_EQ(hotkeyTooltip(key), tooltip) << key;
}

// Up to 63 characters stay whole. A longer text keeps its first 59 and gets three dots, 62 in all.
// In the last row 58 letters and six umlauts make 64 characters, so one umlaut survives before the
// dots.
TEST(HotkeyRules, TrayTooltipKeepsAtMost63Characters) {
    const std::string sixty(60, 'x');
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(64, 'a'), std::string(59, 'a') + "..."},
        {std::string(200, 'b'), std::string(59, 'b') + "..."},
        // Characters count, not bytes: 63 of them with a two-byte one stay whole.
        {"\u00ae" + std::string(62, 'c'), "\u00ae" + std::string(62, 'c')},
        {"\u00ae" + std::string(63, 'c'), "\u00ae" + std::string(58, 'c') + "..."},
        // The cut never splits a character.
        {std::string(58, 'd') + "\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4",
         std::string(58, 'd') + "\u00e4..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitTrayTooltip(c.text), c.shown) << c.text;
}

// The table looks at both sides of each limit: 46 is refused and 47 allowed, 101 is refused
// between 100 and 102, and 123 between 122 and 124. The preset 44 already falls among the low
// codes.
TEST(HotkeyRules, QueryRefusesLowCodesAndThePresets) {
    const std::pair<int32_t, bool> cases[] = {
        {0, false},  {8, false},  {17, false},  {27, false}, {32, false}, {44, false},  {46, false},
        {47, true},  {48, true},  {81, true},   {96, true},  {100, true}, {101, false}, {102, true},
        {112, true}, {122, true}, {123, false}, {124, true}, {186, true}, {226, true},
    };
    for (const auto& [code, allowed] : cases)
        EXPECT_EQ(isAllowedCustomKey(code), allowed) << code;
}

// A preset is no custom key, so the caption shows question marks for it instead of its number.
// Code 81 appears as "( 81 )".
TEST(HotkeyRules, CustomKeyCaptionShowsTheCodeOfAnyButAPreset) {
    const std::pair<int32_t, std::string> cases[] = {
        {44, " Strg + ( ??? ) ..."}, {101, " Strg + ( ??? ) ..."}, {123, " Strg + ( ??? ) ..."},
        {81, " Strg + ( 81 ) ..."},  {226, " Strg + ( 226 ) ..."},
    };
    for (const auto& [key, caption] : cases)
        EXPECT_EQ(customKeyCaption(key), caption) << key;
}

// The second argument of hotkeyIdOfPress is 1 for the press without Alt and 2 for the press with
// it. The answers must mirror the registrations tested above: function 1 registers the window
// without Alt and the desktop with it, so 1 gives W and 2 gives D.
TEST(HotkeyRules, APressFromOutsideCarriesTheIdentifierItsCombinationIsRegisteredWith) {
    const struct {
        int32_t function;
        std::optional<int32_t> alone;
        // Empty where nothing is registered: functions 4 and 5 have no combination with Alt, and 6
        // and -1 have none at all.
        std::optional<int32_t> withAlt;
    } cases[] = {
        {0, D, W},
        {1, W, D},
        {2, D, W},
        {3, W, D},
        {4, D, std::nullopt},
        {5, D, std::nullopt},
        {6, std::nullopt, std::nullopt},
        {-1, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(hotkeyIdOfPress(c.function, 1), c.alone);
        EXPECT_EQ(hotkeyIdOfPress(c.function, 2), c.withAlt);
    }
}

// The notice changes its verb with the number of combinations, "ist" for one and "sind" for two,
// and puts its advice on a second line after a carriage return and line feed.
TEST(HotkeyRules, UnavailableCombinationsAreNamedInTooltipAndNotice) {
    const struct {
        std::vector<HotkeyRegistration> unavailable;
        std::string tooltip;
        std::string notice;
    } cases[] = {
        {{{D, kNone, 44}},
         "Kapturix\u00ae v4.00 ** Druck nicht verf\u00fcgbar ** ",
         "Druck ist nicht frei.\r\nAndere Taste: \u00d6ffnen, Optionen, Definition der Drucktaste "
         "..."},
        // The key alone comes first, in whatever order the registrations were made.
        {{{W, kAlt, 44}, {D, kNone, 44}},
         "Kapturix\u00ae v4.00 ** Druck, Alt+Druck nicht verf\u00fcgbar ** ",
         "Druck, Alt+Druck sind nicht frei.\r\nAndere Taste: \u00d6ffnen, Optionen, Definition der "
         "Drucktaste ..."},
        {{{W, kCtrlAlt, 123}},
         "Kapturix\u00ae v4.00 ** Strg+Alt+F12 nicht verf\u00fcgbar ** ",
         "Strg+Alt+F12 ist nicht frei.\r\nAndere Taste: \u00d6ffnen, Optionen, Definition der "
         "Drucktaste ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tooltip);
        EXPECT_EQ(unavailableHotkeyTooltip(c.unavailable), c.tooltip);
        EXPECT_EQ(unavailableHotkeyNotice(c.unavailable), c.notice);
    }
    // Here the prefix comes from the registration's modifiers, Strg before Alt, and then the key's
    // name or code follows: Ctrl and Alt with 101 give "Strg+Alt+Num 5".
    const std::pair<HotkeyRegistration, std::string> names[] = {
        {{D, kNone, 44}, "Druck"},       {{W, kAlt, 44}, "Alt+Druck"},
        {{D, kCtrl, 101}, "Strg+Num 5"}, {{W, kCtrlAlt, 101}, "Strg+Alt+Num 5"},
        {{D, kCtrl, 81}, "Strg+81"},     {{W, kCtrlAlt, 81}, "Strg+Alt+81"},
    };
    for (const auto& [registration, name] : names)
        EXPECT_EQ(combinationName(registration), name);
}

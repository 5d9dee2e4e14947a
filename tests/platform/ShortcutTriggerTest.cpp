// The desktop shortcut triggers and identifiers that hotkey registrations are bound under.
#include "hotkeys/VirtualKeys.h"
#include "platform/wayland/PortalHotkeys.h"

#include <gtest/gtest.h>

using namespace kapturix::platform;

namespace {

// Checks the mapping from modifiers and a virtual key code to the desktop's trigger text, and from
// a registration id to a shortcut id. A table pins exact strings, a sweep over the known codes
// checks the form of each trigger, and the rest covers codes without a key and the ids. The
// functions get plain values, so the tests share no state.
struct TriggerCase {
    unsigned modifiers;
    int32_t virtualKey;
    const char* trigger;
};

const unsigned kCtrlAlt = HotkeyControl | HotkeyAlt;

} // namespace

TEST(ShortcutTrigger, CombinationsInTheDesktopsTriggerSyntax) {
    const TriggerCase cases[] = {
        {0, 44, "Print"},
        {HotkeyAlt, 44, "ALT+Print"},
        {HotkeyControl, 101, "CTRL+KP_5"},
        {kCtrlAlt, 101, "CTRL+ALT+KP_5"},
        {HotkeyControl, 123, "CTRL+F12"},
        {kCtrlAlt, 123, "CTRL+ALT+F12"},
        {HotkeyControl, 'Q', "CTRL+q"}, // letters by their unshifted keysym
        {kCtrlAlt, '7', "CTRL+ALT+7"},
        {HotkeyControl, 96, "CTRL+KP_0"},
        {HotkeyControl, 124, "CTRL+F13"},
        {HotkeyControl, 135, "CTRL+F24"},
        {HotkeyControl, 186, "CTRL+semicolon"},
        {HotkeyControl, 226, "CTRL+less"},
        {HotkeyControl, 145, "CTRL+Scroll_Lock"},
        {HotkeyControl, 19, "CTRL+Pause"},
        {HotkeyControl, 106, "CTRL+KP_Multiply"},
    };
    for (const TriggerCase& c : cases)
        EXPECT_EQ(shortcutTrigger(c.modifiers, c.virtualKey).toStdString(), c.trigger)
            << "modifiers " << c.modifiers << ", key " << c.virtualKey;
}

TEST(ShortcutTrigger, EveryKnownKeyHasATriggerOfItsKeysymName) {
    for (int32_t code : kapturix::knownVirtualKeys()) {
        const QString trigger = shortcutTrigger(HotkeyControl, code);
        EXPECT_TRUE(trigger.startsWith("CTRL+")) << code;
        // "CTRL+" has five characters, so a longer text means that a key name follows it.
        EXPECT_GT(trigger.size(), 5) << code;
        EXPECT_FALSE(trigger.mid(5).contains('+')) << code; // one key name, no separator
    }
}

TEST(ShortcutTrigger, CodesThatNameNoKeyHaveNoTrigger) {
    // These codes must give an empty string, not a lone "CTRL+".
    for (int32_t code : {0, 1, 7, 255, 256, -1, 100000})
        EXPECT_TRUE(shortcutTrigger(HotkeyControl, code).isEmpty()) << code;
}

TEST(ShortcutTrigger, EachRegistrationIdHasItsOwnShortcutId) {
    EXPECT_EQ(shortcutIdOf(-1), "hotkey1");
    EXPECT_EQ(shortcutIdOf(-2), "hotkey2");
    EXPECT_EQ(shortcutIdOf(7), "hotkey_7");
    // 2147483648 does not fit an int32_t, so the sign has to be dropped in a wider or unsigned
    // type.
    EXPECT_EQ(shortcutIdOf(INT32_MIN), "hotkey2147483648");
    // The underscore for ids such as 7 keeps them apart from the negated ones.
    EXPECT_NE(shortcutIdOf(1), shortcutIdOf(-1));
}

// Arming and disarming the hotkeys through the hotkey service, seen by a recording fake.
#include "app/Tray.h"
#include "platform/Hotkeys.h"
#include "settings/SetupOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kapturix;

namespace {

// Writes each call as a line: "unregister -1", "register -2 2 81".
class RecordingHotkeys : public platform::Hotkeys {
public:
    // Notes the arguments in the order id, modifiers, key, so a whole sequence of calls can be
    // compared as plain strings.
    bool registerHotkey(int32_t id, unsigned modifiers, int32_t key) override {
        calls.push_back("register " + std::to_string(id) + " " + std::to_string(modifiers) + " " +
                        std::to_string(key));
        return false; // refused: the order of the calls stays the same
    }
    void unregisterHotkey(int32_t id) override {
        calls.push_back("unregister " + std::to_string(id));
    }
    void setPressHandler(PressHandler) override {}
    int32_t virtualKeyOfPress(uint32_t, uint32_t) override { return 0; }

    std::vector<std::string> calls;
};

} // namespace

// Each row gives the key, the function number and the registrations expected in order. Function 1
// with key 81 must register -2 with modifiers 3 before -1 with modifiers 2. Function 9 registers
// nothing, yet both ids are still unregistered first.
TEST(ArmHotkeys, StartsCleanThenRegistersInTableOrder) {
    const struct {
        int32_t hotkey;
        int32_t function;
        std::vector<std::string> registrations;
    } cases[] = {
        {44, 0, {"register -1 1 44", "register -2 0 44"}},
        {81, 1, {"register -2 3 81", "register -1 2 81"}},
        {123, 5, {"register -2 2 123"}},
        {44, 9, {}},
    };
    for (const auto& c : cases) {
        RecordingHotkeys hotkeys;
        // Declared after the fake, so it is destroyed before the fake it was given.
        platform::ScopedService<platform::Hotkeys> installed(hotkeys);
        // ArmHotkeys() takes its key and function from the shared record, so both are set before
        // the call.
        setupOptions().Hotkey = c.hotkey;
        setupOptions().Hotkeyfunction = c.function;
        const std::vector<HotkeyRegistration> refused = ArmHotkeys();
        // The fake refuses each registration, so the returned list must be as long as the list of
        // expected registrations: 2, 2, 1 and 0.
        EXPECT_EQ(refused.size(), c.registrations.size()) << "every key was refused";
        std::vector<std::string> expected = {"unregister -1", "unregister -2"};
        expected.insert(expected.end(), c.registrations.begin(), c.registrations.end());
        EXPECT_EQ(hotkeys.calls, expected) << c.hotkey << "/" << c.function;

        // Drops the lines of arming, so that the next check sees the calls of DisarmHotkeys()
        // alone.
        hotkeys.calls.clear();
        DisarmHotkeys();
        EXPECT_EQ(hotkeys.calls, (std::vector<std::string>{"unregister -1", "unregister -2"}));
    }
}

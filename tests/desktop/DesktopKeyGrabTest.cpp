// The window manager of the headless desktop leaves Print and its combinations free to grab.
#include "tests/support/Desktop.h"

#include <xcb/xcb.h>

using namespace kapturix::test;

namespace {

constexpr xcb_keysym_t kPrintKeysym = 0xff61;
constexpr std::uint8_t kBadAccess = 10;

struct Combination {
    const char* name;
    const char* id;
    std::uint16_t modifiers;
};

void PrintTo(const Combination& combination, std::ostream* out) {
    *out << combination.name;
}

class DesktopKeyGrab : public ::testing::TestWithParam<Combination> {};

} // namespace

TEST_P(DesktopKeyGrab, RootGrabSucceedsAndAHeldGrabIsReported) {
    KAPTURIX_REQUIRE_DESKTOP();
    XClient first;
    XClient second;
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(second.connected());
    const xcb_keycode_t print = keycodeFor(kPrintKeysym);
    ASSERT_NE(print, 0) << "the keyboard map has no Print key";

    EXPECT_EQ(first.grabKey(print, GetParam().modifiers), 0)
        << GetParam().name << " is grabbed by someone else, the window manager perhaps";
    // The same check would have seen a conflict: a second client meets the first one's grab.
    EXPECT_EQ(second.grabKey(print, GetParam().modifiers), kBadAccess);
}

INSTANTIATE_TEST_SUITE_P(
    Print, DesktopKeyGrab,
    ::testing::Values(Combination{"Print", "Print", 0},
                      Combination{"Alt+Print", "AltPrint", XCB_MOD_MASK_1},
                      Combination{"Ctrl+Print", "CtrlPrint", XCB_MOD_MASK_CONTROL},
                      Combination{"Shift+Print", "ShiftPrint", XCB_MOD_MASK_SHIFT}),
    [](const auto& info) { return std::string(info.param.id); });

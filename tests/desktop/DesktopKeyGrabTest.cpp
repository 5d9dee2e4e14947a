// The window manager of the headless desktop leaves Print and its combinations free to grab.
#include "tests/support/Desktop.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace kapturix::test;

namespace {

constexpr xcb_keysym_t kPrintKeysym = 0xff61;
constexpr std::uint8_t kBadAccess = 10;

struct Connection {
    Connection() : c(xcb_connect(nullptr, nullptr)) {}
    ~Connection() { xcb_disconnect(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    xcb_connection_t* c;
};

xcb_keycode_t keycodeFor(xcb_connection_t* c, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count),
                                       nullptr),
        &std::free);
    if (!mapping)
        return 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    for (int i = 0; i < count * perKeycode; ++i)
        if (keysyms[i] == keysym)
            return xcb_keycode_t(setup->min_keycode + i / perKeycode);
    return 0;
}

// The X error code of a passive grab on the root window, 0 when it succeeded.
std::uint8_t grab(const Connection& connection, xcb_keycode_t key, std::uint16_t modifiers) {
    xcb_generic_error_t* error = xcb_request_check(
        connection.c, xcb_grab_key_checked(connection.c, 1, connection.root(), modifiers, key,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::uint8_t code = error ? error->error_code : 0;
    std::free(error);
    return code;
}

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
    KAPTURIX_SKIP_WITHOUT_DESKTOP();
    Connection first;
    Connection second;
    ASSERT_EQ(xcb_connection_has_error(first.c), 0);
    ASSERT_EQ(xcb_connection_has_error(second.c), 0);
    const xcb_keycode_t print = keycodeFor(first.c, kPrintKeysym);
    ASSERT_NE(print, 0) << "the keyboard map has no Print key";

    EXPECT_EQ(grab(first, print, GetParam().modifiers), 0)
        << GetParam().name << " is grabbed by someone else, the window manager perhaps";
    // The same check would have seen a conflict: a second client meets the first one's grab.
    EXPECT_EQ(grab(second, print, GetParam().modifiers), kBadAccess);
}

INSTANTIATE_TEST_SUITE_P(
    Print, DesktopKeyGrab,
    ::testing::Values(Combination{"Print", "Print", 0},
                      Combination{"Alt+Print", "AltPrint", XCB_MOD_MASK_1},
                      Combination{"Ctrl+Print", "CtrlPrint", XCB_MOD_MASK_CONTROL},
                      Combination{"Shift+Print", "ShiftPrint", XCB_MOD_MASK_SHIFT}),
    [](const auto& info) { return std::string(info.param.id); });

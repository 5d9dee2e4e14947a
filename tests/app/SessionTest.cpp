// The backend a start chooses from its session's variables.
#include "app/Session.h"

#include <gtest/gtest.h>

namespace kapturix {
namespace {

// A forced platform is looked at first, and if its display is missing the answer is None, not the
// other backend. Without one, a session type of x11 wins as long as DISPLAY is set; then
// WAYLAND_DISPLAY decides, and DISPLAY comes last.
TEST(ChooseSession, FollowsTheSessionAndAForcedPlatform) {
    using B = SessionBackend;
    const struct {
        const char* name;
        // An empty string stands for a variable that is not set.
        SessionEnvironment environment; // WAYLAND_DISPLAY, DISPLAY, XDG_SESSION_TYPE, QT_QPA
        B backend;
        // The display name that belongs to the chosen backend, empty for None. With both wayland-0
        // and :0 given, an x11 session has to yield :0.
        const char* lockDisplay;
        const char* noteMentions; // "" for no note
    } cases[] = {
        {"Wayland session", {"wayland-1", "", "wayland", ""}, B::Wayland, "wayland-1", ""},
        {"Wayland with Xwayland's DISPLAY",
         {"wayland-1", ":1", "wayland", ""},
         B::Wayland,
         "wayland-1",
         ""},
        {"Wayland without a session type",
         {"wayland-0", ":0", "", ""},
         B::Wayland,
         "wayland-0",
         ""},
        {"X11 session", {"", ":0", "x11", ""}, B::X11, ":0", ""},
        {"X11 without a session type", {"", ":3", "", ""}, B::X11, ":3", ""},
        {"X11 session running a nested compositor",
         {"wayland-0", ":0", "x11", ""},
         B::X11,
         ":0",
         ""},
        {"a session type of x11 without DISPLAY",
         {"wayland-0", "", "x11", ""},
         B::Wayland,
         "wayland-0",
         ""},
        {"xcb forced on Wayland",
         {"wayland-1", ":1", "wayland", "xcb"},
         B::X11,
         ":1",
         "black under Xwayland"},
        {"xcb forced on X11", {"", ":0", "x11", "xcb"}, B::X11, ":0", ""},
        {"xcb forced without DISPLAY",
         {"wayland-1", "", "wayland", "xcb"},
         B::None,
         "",
         "DISPLAY is not set"},
        {"wayland forced on X11 with a nested compositor",
         {"wayland-0", ":0", "x11", "wayland"},
         B::Wayland,
         "wayland-0",
         ""},
        {"wayland forced without WAYLAND_DISPLAY",
         {"", ":0", "x11", "wayland"},
         B::None,
         "",
         "WAYLAND_DISPLAY is not set"},
        {"a list of platforms forces its first",
         {"wayland-1", ":1", "wayland", "xcb;wayland"},
         B::X11,
         ":1",
         "Xwayland"},
        {"another platform is not a choice",
         {"wayland-1", ":1", "wayland", "offscreen"},
         B::Wayland,
         "wayland-1",
         ""},
        {"Wayland session type without its display",
         {"", ":1", "wayland", ""},
         B::X11,
         ":1",
         "Xwayland"},
        {"no display", {"", "", "", ""}, B::None, "", "neither WAYLAND_DISPLAY nor DISPLAY"},
        {"no display on a tty", {"", "", "tty", ""}, B::None, "", "neither"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionChoice choice = chooseSession(c.environment);
        EXPECT_EQ(choice.backend, c.backend);
        EXPECT_EQ(choice.displayName, c.lockDisplay);
        // The Qt platform follows the chosen backend, not the text of the forced value:
        // "xcb;wayland" ends as "xcb", and "offscreen" in a Wayland session as "wayland".
        EXPECT_EQ(choice.qtPlatform, c.backend == B::Wayland ? "wayland"
                                     : c.backend == B::X11   ? "xcb"
                                                             : "");
        // A row that expects no note demands an empty one, so a warning in an ordinary session
        // fails the test.
        if (*c.noteMentions) {
            EXPECT_NE(choice.note.find(c.noteMentions), std::string::npos) << choice.note;
        } else {
            EXPECT_EQ(choice.note, "");
        }
        // With no backend the note carries two things: this general sentence, and the row's own
        // reason checked above.
        if (c.backend == B::None) {
            EXPECT_NE(choice.note.find("Kapturix needs a Wayland or an X11 display"),
                      std::string::npos);
        }
        // The note must fit on one line, because a failed start is expected to print exactly one.
        EXPECT_EQ(choice.note.find('\n'), std::string::npos);
    }
}

} // namespace
} // namespace kapturix

// A start without a Wayland or X11 display to reach says so in one line and fails, as the program itself.
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace kapturix::test {
namespace {

// Starts the program without arguments, the case that needs a display. Each row must fail with
// status 1.
TEST(StartWithoutDisplay, SaysWhatIsMissingAndEndsWithOne) {
    const struct {
        const char* name;
        std::optional<std::string> display;
        std::optional<std::string> wayland;
        // For a display that is named but does not answer, the message has to repeat its name,
        // such as :4093.
        const char* mentions;
    } cases[] = {
        {"no display", std::nullopt, std::nullopt, "neither WAYLAND_DISPLAY nor DISPLAY"},
        {"a server that does not answer", ":4093", std::nullopt, ":4093"},
        {"a Wayland display that does not answer", std::nullopt, "kapturix-absent-0",
         "kapturix-absent-0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        // Both display variables are set in each row, so that the desktop on which the tests run
        // cannot lend the program a working display.
        ScopedVariable display("DISPLAY", c.display);
        ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
        ScopedVariable platform("QT_QPA_PLATFORM", std::nullopt); // the session decides
        const CommandResult result = runCommand({KAPTURIX_BINARY}, 10s);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err.rfind("kapturix: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("Kapturix needs a Wayland or an X11 display"), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(c.mentions), std::string::npos) << result.err;
        // Exactly one newline means one complete line: neither a break inside the message nor an
        // extra line from a library is accepted.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(readFile(env.configHome() + "/kapturix/user.reg")) << "settings were written";
    }
}

} // namespace
} // namespace kapturix::test

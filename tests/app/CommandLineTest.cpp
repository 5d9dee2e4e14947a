// The command line: what each argument list asks for, and the program's answers that need no
// display.
#include "app/CommandLine.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kapturix;
using namespace kapturix::test;
using Action = CommandLine::Action;

// The hotkey is compared on each row as well as the action, so its default of 1 is pinned even
// where nothing is captured: {"--quit"} has to give Quit and 1. Later code can therefore read it
// without asking first whether a number was given.
TEST(CommandLine, ArgumentsGiveTheirAction) {
    const struct {
        std::vector<std::string> arguments;
        Action action;
        // Changes only with a number given to --capture: both {"--capture=2"} and {"--capture",
        // "2"} give 2, while {"--capture"} alone gives 1.
        int hotkey;
    } cases[] = {
        {{}, Action::RunResident, 1},
        {{"--help"}, Action::Help, 1},
        {{"-h"}, Action::Help, 1},
        {{"--version"}, Action::Version, 1},
        {{"--capture"}, Action::Capture, 1},
        {{"--capture=1"}, Action::Capture, 1},
        {{"--capture=2"}, Action::Capture, 2},
        {{"--capture", "2"}, Action::Capture, 2},
        {{"--capture", "1"}, Action::Capture, 1},
        {{"--quit"}, Action::Quit, 1},
        // Help and version answer whatever else is given.
        {{"--quit", "--help"}, Action::Help, 1},
        {{"--bogus", "--version"}, Action::Error, 1},
    };
    for (const auto& c : cases) {
        // The whole list goes into the trace because several rows share an action and could not be
        // told apart by it. The empty list gives an empty trace.
        std::string joined;
        for (const std::string& a : c.arguments)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << line.error;
        EXPECT_EQ(line.hotkey, c.hotkey);
    }
}

// The text is compared whole and has no program name in front; the program adds "kapturix: " when
// it prints it, as the next test expects. An unknown option is quoted with its value, '--quit=1',
// but a wrong capture number is quoted alone, '3'.
TEST(CommandLine, WrongArgumentsAreNamedInTheError) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--frob"}, "unknown option '--frob'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--quit=1"}, "unknown option '--quit=1'"},
        {{"picture.bmp"}, "unexpected argument 'picture.bmp'"},
        {{"--capture=3"}, "--capture takes 1 or 2, not '3'"},
        {{"--capture="}, "--capture takes 1 or 2, not ''"},
        // A number other than 1 and 2 after --capture is no value of it.
        {{"--capture", "3"}, "unexpected argument '3'"},
        {{"--capture", "--quit"}, "only one of --capture and --quit may be given"},
        {{"--capture", "--capture=2"}, "only one of --capture and --quit may be given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, Action::Error);
        EXPECT_EQ(line.error, c.error);
    }
}

// Runs the built program instead of the parser, so the exit status and both output streams are
// tested as a shell would see them.
TEST(CommandLine, HelpVersionAndErrorsNeedNoDisplayAndNoSessionBus) {
    TestEnvironment env;
    ScopedVariable noDisplay("DISPLAY", std::nullopt);
    ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const struct {
        std::vector<std::string> arguments;
        int status;
        // Beginnings of the two streams. One of them is empty in each row, and that stream must
        // then stay silent.
        std::string outStart;
        std::string errStart;
    } cases[] = {
        {{"--help"}, kExitOk, "Usage: kapturix [OPTION]\n", ""},
        {{"--version"}, kExitOk, "Kapturix 4.00\n", ""},
        {{"--frob"}, kUsageError, "", "kapturix: unknown option '--frob'\n"},
        {{"--capture=7"}, kUsageError, "", "kapturix: --capture takes 1 or 2, not '7'\n"},
        // Without a bus no resident can be asked; it is said, and no bus is started.
        {{"--capture"}, kNoResident, "", "kapturix: no Kapturix resident can be reached"},
        {{"--quit"}, kNoResident, "", "kapturix: no Kapturix resident can be reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        std::vector<std::string> argv = {KAPTURIX_BINARY};
        // The program's path comes first, then the row's arguments: {"--quit"} runs as
        // {KAPTURIX_BINARY, "--quit"}.
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const CommandResult result = runCommand(argv, 10s);
        EXPECT_EQ(result.exitCode, c.status) << result.err;
        // rfind with position 0 tries the start of the text only, so 0 means "begins with". An
        // empty beginning matches whatever was printed, which is why the silent stream needs its
        // own check below.
        EXPECT_EQ(result.out.rfind(c.outStart, 0), 0u) << result.out;
        EXPECT_EQ(result.err.rfind(c.errStart, 0), 0u) << result.err;
        if (c.outStart.empty())
            EXPECT_EQ(result.out, "");
        else
            EXPECT_EQ(result.err, "");
        EXPECT_FALSE(readFile(env.configHome() + "/kapturix/user.reg")) << "settings were written";
    }
    // The usage names every option and exit status the manual page does.
    const std::string usage = usageText();
    // The statuses are searched with two spaces on both sides, so that a digit elsewhere, such as
    // the one in an example like --capture=2, does not count as documentation.
    for (const char* part : {"--capture[=N]", "--capture N", "--quit", "--help", "--version",
                             "  2  ", "  3  ", "  4  "})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

// The page is searched as roff source, where a hyphen is written \-, so --quit appears as \-\-quit
// and each backslash is doubled again in the C++ string.
TEST(CommandLine, ManualPageDocumentsEveryOptionAndExitStatus) {
    const std::optional<std::string> page = readFile(KAPTURIX_SOURCE_DIR "/resources/kapturix.1");
    // Stops the test here if the page could not be read, since the loop dereferences it.
    ASSERT_TRUE(page);
    for (const char* part : {"\\-\\-capture", "\\-\\-capture \" N", "\\-\\-quit", "\\-\\-help",
                             "\\-\\-version", ".B 0\n", ".B 1\n", ".B 2\n", ".B 3\n", ".B 4\n"})
        EXPECT_NE(page->find(part), std::string::npos) << part;
}

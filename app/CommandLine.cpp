// Parsing the command line and the texts of --help and --version.
#include "app/CommandLine.h"

namespace kapturix {
namespace {

// The exact match, the prefix test and the length arithmetic in parseCommandLine() share this
// spelling; the message texts and usageText() write it out themselves.
constexpr const char* kCaptureOption = "--capture";

// Starts from a fresh CommandLine, so nothing of the options read earlier reaches the caller.
CommandLine error(const std::string& text) {
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.error = text;
    return line;
}

// Compares whole strings, so "", "01" and "12" fail. std::stoi() runs after this test and
// therefore cannot throw.
bool isHotkeyNumber(const std::string& text) {
    return text == "1" || text == "2";
}

} // namespace

// Reads left to right and returns at the first error or help request: "--quit --help" gives Help,
// while "--quit --capture --help" fails at the second option.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool actionGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            line = {};
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (argument == "--version") {
            line = {};
            line.action = CommandLine::Action::Version;
            return line;
        }
        // Each option fills its own result, which replaces `line` once the check for a second
        // action has passed.
        CommandLine next;
        if (argument == "--quit") {
            next.action = CommandLine::Action::Quit;
        } else if (argument == kCaptureOption ||
                   argument.rfind(std::string(kCaptureOption) + "=", 0) == 0) {
            next.action = CommandLine::Action::Capture;
            // A longer argument has "=" after the name, and the + 1 skips it: "--capture=2" gives
            // "2" from position 10. "--capture=" gives an empty number, which is refused.
            if (argument.size() > std::string(kCaptureOption).size()) {
                const std::string number = argument.substr(std::string(kCaptureOption).size() + 1);
                if (!isHotkeyNumber(number))
                    return error("--capture takes 1 or 2, not '" + number + "'");
                next.hotkey = std::stoi(number);
            } else if (i + 1 < arguments.size() && isHotkeyNumber(arguments[i + 1])) {
                // Steps past the number so the loop does not read it as an argument of its own.
                // With "--capture 3" the 3 stays, and the next round reports it as unexpected.
                next.hotkey = std::stoi(arguments[++i]);
            }
        } else if (argument.rfind("-", 0) == 0 && argument.size() > 1) {
            // A lone "-" or an empty argument goes to the next branch instead.
            return error("unknown option '" + argument + "'");
        } else {
            return error("unexpected argument '" + argument + "'");
        }
        // Repeating the same option is refused too, as in "--quit --quit".
        if (actionGiven)
            return error("only one of --capture and --quit may be given");
        actionGiven = true;
        line = next;
    }
    return line;
}

// The exit statuses are written here as digits and must be kept equal to the constants in the
// header.
std::string usageText() {
    return "Usage: kapturix [OPTION]\n"
           "Starts the Kapturix resident: a tray icon and global hotkeys (Print by default)\n"
           "that capture the desktop, the active window or a rectangle. Only one resident runs\n"
           "per user and X display; a second start says so and ends.\n"
           "\n"
           "Options that talk to the running resident over the session bus:\n"
           "  --capture[=N], --capture N\n"
           "                 capture as if hotkey N had been pressed: 1 the key alone\n"
           "                 (the default), 2 the key with Alt; the key function and\n"
           "                 \" Anhalten\" apply as to a key press\n"
           "  --quit         end the resident as its menu's \" Beenden\" does, asking first\n"
           "                 unless \" Beenden ohne Abfrage\" is set\n"
           "\n"
           "  -h, --help     show this help and end\n"
           "      --version  show the version and end\n"
           "\n"
           "Exit status:\n"
           "  0  done\n"
           "  1  failure (no X11 display, the instance lock, the session bus)\n"
           "  2  an unknown option or argument\n"
           "  3  --capture or --quit: no resident is running\n"
           "  4  --capture or --quit: the resident did not capture (paused, busy, no such\n"
           "     key for the key function) or was not ended (the question was answered No),\n"
           "     or it serves another user\n"
           "\n"
           "See kapturix(1).\n";
}

std::string versionText() {
    return "Kapturix 4.00\n";
}

} // namespace kapturix

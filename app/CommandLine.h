// The program's command line: what a start is asked to do, its help and version texts.
#pragma once

#include <string>
#include <vector>

namespace kapturix {

/// What one start of the program does.
struct CommandLine {
    enum class Action {
        RunResident, ///< no option: start the resident (or say that one runs)
        Help,        ///< --help: print the usage on standard output
        Version,     ///< --version: print the version on standard output
        Capture,     ///< --capture[=N]: ask the running resident to capture as key N would
        Quit,        ///< --quit: ask the running resident to end, as its menu's " Beenden"
        Error,       ///< anything else: `error` says what, the exit status is kUsageError
    };
    Action action = Action::RunResident;
    /// For Capture: 1 for the hotkey alone, 2 for the hotkey with Alt.
    int hotkey = 1;
    /// For Error: one line naming the offending argument.
    std::string error;
};

/// Exit statuses of the program, as its usage text and manual page list them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;     ///< no display, no lock, an unexpected bus error
inline constexpr int kUsageError = 2;      ///< an option the program does not know
inline constexpr int kNoResident = 3;      ///< --capture or --quit found no running resident
inline constexpr int kResidentRefused = 4; ///< the resident did not capture, or did not end

/// Reads the arguments after the program's name. `--capture` takes 1 or 2 as `--capture=2`
/// or as the next argument (`--capture 2`); without one it means 1. Options may not be
/// combined; `--help` and `--version` win over anything after them.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

/// The usage text printed by --help, ending with a line feed.
std::string usageText();
/// The line printed by --version, ending with a line feed.
std::string versionText();

} // namespace kapturix

// Program entry of the resident: one instance, no visible window, the message loop.
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Infobox.h"
#include "app/ResidentBus.h"
#include "app/Tray.h"
#include "platform/alsa/AlsaSound.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtPrinting.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtUi.h"
#include "platform/qt/ToolkitTranslation.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11Screen.h"
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "widgets/ToolkitSettings.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

/// Ends the program with one line on standard error.
int fail(const std::string& problem) {
    std::fprintf(stderr, "kapturix: %s\n", problem.c_str());
    return kapturix::kExitFailure;
}

/// Drops the toolkit's debug and warning messages; a fatal one still ends the program.
void dropToolkitNotes(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg)
        return;
    std::fprintf(stderr, "kapturix: %s\n", qPrintable(text));
    std::abort();
}

/// Answers the options that need no resident of this start: help, version, a wrong option
/// (before anything looks for a display), and the requests to a running resident. Empty
/// when this start is to become the resident.
std::optional<int> answerCommandLine(int argc, char** argv) {
    using kapturix::CommandLine;
    const CommandLine line =
        kapturix::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(kapturix::usageText().c_str(), stdout);
        return kapturix::kExitOk;
    case CommandLine::Action::Version:
        std::fputs(kapturix::versionText().c_str(), stdout);
        return kapturix::kExitOk;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "kapturix: %s\nTry 'kapturix --help' for more information.\n",
                     line.error.c_str());
        return kapturix::kUsageError;
    case CommandLine::Action::Capture:
    case CommandLine::Action::Quit: {
        // The caller reads what the command line says, and only that: the bus library's own
        // notes (it may warn about its types while its thread outlives the application at
        // exit) would mix into the one line a script checks.
        qInstallMessageHandler(dropToolkitNotes);
        int qtArgc = 1;
        QCoreApplication app(qtArgc, argv); // the bus needs an application, not a display
        return kapturix::sendToResident(line);
    }
    case CommandLine::Action::RunResident:
        break;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    namespace platform = kapturix::platform;
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;
    // Without a display the toolkit would abort; say what is missing instead.
    if (const std::string problem = platform::x11DisplayProblem(); !problem.empty())
        return fail(problem);
    // The hotkeys and the screen grab are X11's, also where a Wayland session offers Xwayland.
    qputenv("QT_QPA_PLATFORM", "xcb");

    // The lock comes before anything else is read or shown: a second copy ends at once,
    // silently, having read and written nothing.
    const char* display = std::getenv("DISPLAY");
    auto instance = std::make_unique<kapturix::SingleInstance>(
        platform::RegistryFile::defaultFolder(), "Kapturix_v4", display ? display : "");
    switch (instance->state()) {
    case kapturix::SingleInstance::State::AlreadyRunning:
        std::fprintf(stderr,
                     "kapturix: Kapturix is already running on display %s "
                     "('kapturix --quit' ends it)\n",
                     display ? display : "");
        return kapturix::kExitOk;
    case kapturix::SingleInstance::State::Failed:
        return fail(instance->error());
    case kapturix::SingleInstance::State::Acquired:
        break;
    }

    // Every argument has been read: the toolkit gets none to interpret.
    int qtArgc = 1;
    kapturix::Application app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The settings store is the program's only settings file.
    platform::discardToolkitSettings();
    platform::installGermanToolkitTexts(); // without the file the dialogs stay English

    platform::QtUi ui;
    platform::LinuxSystem system;
    platform::RegistryFile settings(platform::RegistryFile::defaultPath());
    platform::X11Hotkeys hotkeys;
    platform::AlsaSound sound;
    platform::X11Screen screen;
    platform::QtClipboard clipboard;
    platform::QtShell shell;
    platform::QtPrinting printing;
    platform::ScopedService<platform::Ui> installedUi(ui);
    platform::ScopedService<platform::System> installedSystem(system);
    platform::ScopedService<platform::SettingsStore> installedSettings(settings);
    platform::ScopedService<platform::Hotkeys> installedHotkeys(hotkeys);
    platform::ScopedService<platform::Sound> installedSound(sound);
    platform::ScopedService<platform::Screen> installedScreen(screen);
    platform::ScopedService<platform::Clipboard> installedClipboard(clipboard);
    platform::ScopedService<platform::Shell> installedShell(shell);
    platform::ScopedService<platform::Printing> installedPrinting(printing);

    // The resident's creation loads the settings (LoadSetupOptions), fills the
    // run-time texts (FillRunTimeTexts), arms the hotkeys and shows the icon.
    TTray1 tray(std::move(instance));
    TInfobox1 infobox;
    // Offered once the resident is ready, so that a request is never answered half-started.
    kapturix::ResidentBus bus(tray);
    if (std::string problem; !bus.publish(problem))
        std::fprintf(stderr,
                     "kapturix: %s; 'kapturix --capture' and '--quit' cannot reach "
                     "this resident\n",
                     problem.c_str());
    return QApplication::exec();
}

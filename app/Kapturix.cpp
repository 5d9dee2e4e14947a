// Program entry of the resident: one instance, no visible window, the message loop.
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Infobox.h"
#include "app/ResidentBus.h"
#include "app/ResidentHost.h"
#include "app/Session.h"
#include "app/Tray.h"
#include "hotkeys/HotkeyRules.h"
#include "platform/alsa/AlsaSound.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtPrinting.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtUi.h"
#include "platform/qt/ToolkitTranslation.h"
#include "platform/wayland/PortalHotkeys.h"
#include "platform/wayland/PortalScreen.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/wayland/WaylandDisplay.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11Screen.h"
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "widgets/ToolkitSettings.h"
#include "widgets/Trace.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <malloc.h>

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

/// The hotkey service of the session; one without keys on a Wayland desktop without global
/// shortcuts.
std::unique_ptr<kapturix::platform::Hotkeys> makeHotkeys(bool onWayland) {
    namespace platform = kapturix::platform;
    namespace settings = kapturix::settings;
    if (!onWayland)
        return std::make_unique<platform::X11Hotkeys>();
    if (!platform::PortalHotkeys::isAvailable())
        return std::make_unique<platform::NoGlobalHotkeys>();
    platform::PortalHotkeys::Options options;
    // What the desktop's shortcut settings show of the two registrations.
    options.descriptions = {
        {kapturix::HotkeyIdWindow, QString::fromUtf8("Kapturix: Aktives Fenster aufnehmen")},
        {kapturix::HotkeyIdDesktop,
         QString::fromUtf8("Kapturix: Arbeitsplatz oder Rechteck aufnehmen")},
    };
    return std::make_unique<platform::PortalHotkeys>(options);
}

std::unique_ptr<kapturix::platform::Screen> makeScreen(bool onWayland) {
    if (onWayland)
        return std::make_unique<kapturix::platform::PortalScreen>();
    return std::make_unique<kapturix::platform::X11Screen>();
}

std::unique_ptr<kapturix::platform::Clipboard> makeClipboard(bool onWayland) {
    if (onWayland)
        return std::make_unique<kapturix::platform::WaylandClipboard>();
    return std::make_unique<kapturix::platform::QtClipboard>();
}

// Said once at start on a Wayland desktop whose portal offers no global shortcuts; three short
// lines, as the notification box has room for.
const char* const kNoGlobalShortcutsNotice = "Der Desktop bietet keine globalen Tasten.\r\n"
                                             "In seinen Tastatur-Einstellungen eine\r\n"
                                             "Taste auf kapturix --capture legen.";
constexpr int kNoGlobalShortcutsSeconds = 8;

// Blocks of a megabyte and more (pictures, their copies and compressed forms) are mapped
// for themselves and given back when freed. The allocator's own rule would raise that bound
// to the size of the first picture freed, and from then on carve pictures out of its heaps,
// where a compressed copy kept after the cycle pins their space: each cycle left a picture's
// worth behind that way.
void giveBackLargeBlocks() {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

} // namespace

int main(int argc, char** argv) {
    namespace platform = kapturix::platform;
    namespace settings = kapturix::settings;
    giveBackLargeBlocks();
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;
    const kapturix::SessionChoice session =
        kapturix::chooseSession(kapturix::currentSessionEnvironment());
    if (session.backend == kapturix::SessionBackend::None)
        return fail(session.note);
    if (!session.note.empty())
        std::fprintf(stderr, "kapturix: %s\n", session.note.c_str());
    const bool onWayland = session.backend == kapturix::SessionBackend::Wayland;
    // Without a display the toolkit would abort; say what is missing instead.
    if (const std::string problem =
            onWayland ? platform::waylandDisplayProblem() : platform::x11DisplayProblem();
        !problem.empty())
        return fail(problem);
    qputenv("QT_QPA_PLATFORM", session.qtPlatform.c_str());

    // The lock comes before anything else is read or shown: a second copy ends at once,
    // silently, having read and written nothing.
    const std::string& display = session.displayName;
    auto instance = std::make_unique<kapturix::SingleInstance>(
        settings::RegistryFile::defaultFolder(), "Kapturix_v4", display);
    switch (instance->state()) {
    case kapturix::SingleInstance::State::AlreadyRunning:
        std::fprintf(stderr,
                     "kapturix: Kapturix is already running on display %s "
                     "('kapturix --quit' ends it)\n",
                     display.c_str());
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
    kapturix::traceEvent(onWayland ? "session wayland" : "session x11");
    // The settings store is the program's only settings file.
    kapturix::discardToolkitSettings();
    platform::installGermanToolkitTexts(); // without the file the dialogs stay English

    platform::QtUi ui;
    platform::LinuxSystem system;
    settings::RegistryFile settingsFile(settings::RegistryFile::defaultPath());
    const std::unique_ptr<platform::Hotkeys> hotkeys = makeHotkeys(onWayland);
    platform::AlsaSound sound;
    const std::unique_ptr<platform::Screen> screen = makeScreen(onWayland);
    const std::unique_ptr<platform::Clipboard> clipboard = makeClipboard(onWayland);
    platform::QtShell shell;
    platform::QtPrinting printing;
    platform::ScopedService<platform::Ui> installedUi(ui);
    platform::ScopedService<platform::System> installedSystem(system);
    platform::ScopedService<settings::SettingsStore> installedSettings(settingsFile);
    platform::ScopedService<platform::Hotkeys> installedHotkeys(*hotkeys);
    platform::ScopedService<platform::Sound> installedSound(sound);
    platform::ScopedService<platform::Screen> installedScreen(*screen);
    platform::ScopedService<platform::Clipboard> installedClipboard(*clipboard);
    platform::ScopedService<platform::Shell> installedShell(shell);
    platform::ScopedService<platform::Printing> installedPrinting(printing);

    // The resident's creation loads the settings (LoadSetupOptions), fills the
    // run-time texts (FillRunTimeTexts), arms the hotkeys and shows the icon.
    // The host outlives the resident: it holds the cycles' state and the notification box.
    kapturix::ResidentHost host;
    TTray1 tray(std::move(instance), host);
    host.makeNotificationBox();
    if (!hotkeys->offersGlobalKeys()) // the command line is the key there
        tray.notify(kNoGlobalShortcutsNotice, kNoGlobalShortcutsSeconds);
    // Offered once the resident is ready, so that a request is never answered half-started.
    kapturix::ResidentBus bus(tray);
    if (std::string problem; !bus.publish(problem))
        std::fprintf(stderr,
                     "kapturix: %s; 'kapturix --capture' and '--quit' cannot reach "
                     "this resident\n",
                     problem.c_str());
    kapturix::traceEvent("ready"); // armed, shown and reachable from the command line
    return QApplication::exec();
}

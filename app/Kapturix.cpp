// Program entry of the resident: one instance, no visible window, the message loop.
#include "app/Application.h"
#include "app/Infobox.h"
#include "app/SetupOptions.h"
#include "app/Tray.h"
#include "platform/LinuxSystem.h"
#include "platform/RegistryFile.h"
#include "platform/alsa/AlsaSound.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtPrinting.h"
#include "platform/qt/QtUi.h"
#include "platform/qt/ToolkitSettings.h"
#include "platform/qt/ToolkitTranslation.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11Screen.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

/// Ends the program with one line on standard error.
int fail(const std::string& problem) {
    std::fprintf(stderr, "kapturix: %s\n", problem.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    namespace platform = kapturix::platform;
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
        return 0;
    case kapturix::SingleInstance::State::Failed:
        return fail(instance->error());
    case kapturix::SingleInstance::State::Acquired:
        break;
    }

    kapturix::Application app(argc, argv);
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
    return QApplication::exec();
}

// Program entry of the resident: one instance, no visible window, the message loop.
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
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11Screen.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    // The lock comes before anything else: a second copy ends at once, silently, having
    // read and written nothing.
    auto instance = std::make_unique<kapturix::SingleInstance>("Kapturix_v4");
    if (!instance->acquired())
        return 0;

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    namespace platform = kapturix::platform;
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

    // The resident's creation loads the settings (LoadSetupOptions), fills the run-time
    // texts (FillRunTimeTexts), arms the hotkeys and shows the icon.
    TTray1 tray(std::move(instance));
    TInfobox1 infobox;
    return QApplication::exec();
}

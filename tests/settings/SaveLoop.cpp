// Saves the settings over and over as a resident does, for tests that kill it in the middle of
// a save or run two of them on two displays at once.
#include "app/SingleInstance.h"
#include "platform/Ui.h"
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// Failed saves are the test's to see, on standard error.
class SilentUi : public kapturix::platform::Ui {
public:
    bool confirm(const std::string&) override { return false; }
    void information(const std::string&) override {}
    void showMessage(const std::string&) override {}
    std::string inputBox(const std::string&, const std::string&, const std::string& d) override {
        return d;
    }
    void showError(const std::string&) override {}
    void beep(kapturix::platform::Beep) override {}

protected:
    void setBusyPointer(bool) override {}
};

} // namespace

// Arguments: the number of saves, and the letter the first save's texts are made of (the
// saves go on through the alphabet from there).
int main(int argc, char** argv) {
    using namespace kapturix;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    const char firstLetter = argc > 2 ? argv[2][0] : 'a';
    // A resident holds its display's instance lock while it runs: residents of one user on
    // two displays both run and save into the same file.
    const char* display = std::getenv("DISPLAY");
    SingleInstance instance(settings::RegistryFile::defaultFolder(), "Kapturix_v4",
                            display ? display : "");
    if (!instance.acquired()) {
        std::cerr << "no instance lock for display " << (display ? display : "") << "\n";
        return 2;
    }
    settings::RegistryFile store(settings::RegistryFile::defaultPath());
    platform::ScopedService<settings::SettingsStore> installed(store);
    SilentUi ui;
    platform::ScopedService<platform::Ui> installedUi(ui);
    for (int i = 0; i < rounds; ++i) {
        // Every save has another size and one letter throughout its texts, so that a file
        // made of two saves shows.
        SetupOptions& options = setupOptions();
        options = defaultSetupOptions();
        const char letter = char(firstLetter + i % 26);
        options.TextInfo.assign(1000 + size_t(i) * 7919 % 60000, letter);
        options.SaveFolder.assign(size_t(i) % 5000, letter);
        options.Copies = i;
        SaveSetupOptions();
        if (i == 0)
            (void)!write(STDOUT_FILENO, "1", 1); // the file exists from now on
    }
    return 0;
}

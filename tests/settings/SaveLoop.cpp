// Saves the settings over and over, for a test that kills it in the middle of a save.
#include "app/SetupOptions.h"
#include "platform/RegistryFile.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace kapturix;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    platform::RegistryFile store(platform::RegistryFile::defaultPath());
    platform::ScopedService<platform::SettingsStore> installed(store);
    for (int i = 0; i < rounds; ++i) {
        // Every save has another size and one letter throughout its texts, so that a file
        // made of two saves shows.
        SetupOptions& options = setupOptions();
        options = defaultSetupOptions();
        const char letter = char('a' + i % 26);
        options.TextInfo.assign(1000 + size_t(i) * 7919 % 60000, letter);
        options.SaveFolder.assign(size_t(i) % 5000, letter);
        options.Copies = i;
        SaveSetupOptions();
        if (i == 0)
            (void)!write(STDOUT_FILENO, "1", 1); // the file exists from now on
    }
    return 0;
}

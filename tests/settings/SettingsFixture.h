// Shared set-up of the settings tests: a private home with the real file store and a scripted UI.
#pragma once

#include "platform/fake/ScriptedUi.h"
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "tests/support/TestEnvironment.h"

#include <string>
#include <vector>

namespace kapturix::test {

/// The section line of this version's key.
inline const std::string kSetupSection =
    "[HKEY_CURRENT_USER\\SOFTWARE\\Ostrowind\\Kapturix_V4_Final\\Setup]";

/// The 43 stored values of a first start, one file line each, in the order they are written.
std::vector<std::string> defaultSetupLines();

/// A REGEDIT4 file of the given sections, each a section line followed by its value lines.
std::string regFile(const std::vector<std::vector<std::string>>& sections);

/// Replaces the line of value `name` in `lines` by `"name"=<data>`.
std::vector<std::string> withValue(std::vector<std::string> lines, const std::string& name,
                                   const std::string& data);
/// Removes the line of value `name`.
std::vector<std::string> withoutValue(std::vector<std::string> lines, const std::string& name);

/// Every field of the record, one "Name=value" line each, for comparisons that show the
/// differing fields.
std::string describe(const SetupOptions& options);

/// A private home whose settings file is the installed store, with a scripted UI installed.
class SettingsFixture {
public:
    SettingsFixture();

    std::string settingsPath() const { return env.configHome() + "/kapturix/user.reg"; }

    TestEnvironment env;
    settings::RegistryFile store{settings::RegistryFile::defaultPath()};
    platform::ScriptedUi ui;

private:
    platform::ScopedService<settings::SettingsStore> installedStore_{store};
    platform::ScopedService<platform::Ui> installedUi_{ui};
};

} // namespace kapturix::test

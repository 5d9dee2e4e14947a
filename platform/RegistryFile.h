// The settings store in one REGEDIT4 file of the user's configuration folder.
#pragma once

#include "platform/RegistryDocument.h"
#include "platform/SettingsStore.h"

#include <string>

namespace kapturix::platform {

/// Keeps the current user's keys as sections "[HKEY_CURRENT_USER\<path>]" of one file.
/// The file is read afresh by keyExists(), openKey() and deleteKey(); closeKey() and
/// deleteKey() replace it atomically (a temporary file beside it, flushed to disk, renamed
/// over it). Sections of other keys are written back as they were read.
///
/// Lines that cannot be read are kept as written and cost only the value they hold. A file
/// with no recognisable structure at all is renamed to "<file>.broken" (or
/// "<file>.broken.N", never over an earlier one) and counts as empty. A file that exists but cannot
/// be read, or cannot be moved aside, makes the store unavailable for that operation: nothing is
/// read or written then, so no settings are lost to a rewrite.
class RegistryFile : public SettingsStore {
public:
    /// The store in the file at `path`; its folder is created (mode 0700) on the first write.
    explicit RegistryFile(std::string path);
    /// `${XDG_CONFIG_HOME:-$HOME/.config}/kapturix/user.reg`; empty when neither is known.
    static std::string defaultPath();

    const std::string& path() const { return path_; }

    bool keyExists(const std::string& path) override;
    bool openKey(const std::string& path, bool create) override;
    ReadResult readFlag(const std::string& name, bool& value) override;
    ReadResult readNumber(const std::string& name, int32_t& value) override;
    ReadResult readText(const std::string& name, std::string& value) override;
    void writeFlag(const std::string& name, bool value) override;
    void writeNumber(const std::string& name, int32_t value) override;
    void writeText(const std::string& name, const std::string& value) override;
    void closeKey() override;
    bool deleteKey(const std::string& path) override;

private:
    bool load();
    bool store();
    const RegistryValue* openValue(const std::string& name) const;
    void setOpenValue(RegistryValue value);

    std::string path_;
    RegistryDocument document_;
    std::string openPath_; ///< full section path of the open key; empty when none is open
    bool dirty_ = false;
};

} // namespace kapturix::platform

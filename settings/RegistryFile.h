// The settings store in one REGEDIT4 file of the user's configuration folder.
#pragma once

#include "settings/RegistryDocument.h"
#include "settings/SettingsStore.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kapturix::settings {

/// Keeps the current user's keys as sections "[HKEY_CURRENT_USER\<path>]" of one file.
/// keyExists(), openKey() and deleteKey() see the file as it is on disk: they parse it
/// when it has changed since this store last read or wrote it (another program may edit
/// it), else they use the copy in memory. closeKey() and deleteKey() replace it
/// atomically (a temporary file of a name of its own beside it, flushed to disk, renamed over
/// it), so that two programs saving at once each leave a whole file and the last one wins. Sections
/// of other keys, and lines that cannot be read, are written back as they were read. Every
/// operation takes time in proportion to the file's size at most.
///
/// A line that cannot be read costs only the value it holds. A file with no recognisable
/// structure at all is renamed to "<file>.broken" (or "<file>.broken.N", never over an
/// earlier one) and counts as empty. A file that exists but cannot be read, or cannot be
/// moved aside, makes the store unavailable for that operation: nothing is read or written
/// then, so no settings are lost to a rewrite.
class RegistryFile : public SettingsStore {
public:
    /// The store in the file at `path`; its folder is created (mode 0700) on the first write.
    explicit RegistryFile(std::string path);
    /// `${XDG_CONFIG_HOME:-$HOME/.config}/kapturix`, the user's private settings folder; empty
    /// when neither is known.
    static std::string defaultFolder();
    /// `user.reg` in defaultFolder(); empty when neither is known.
    static std::string defaultPath();

    const std::string& path() const { return path_; }
    /// How many times the file has been parsed; lets tests see that a load parses it once
    /// and a save not at all.
    int parses() const { return parses_; }

    bool keyExists(const std::string& path) override;
    bool openKey(const std::string& path, bool create) override;
    ReadResult readFlag(const std::string& name, bool& value) override;
    ReadResult readNumber(const std::string& name, int32_t& value) override;
    ReadResult readText(const std::string& name, std::string& value) override;
    void writeFlag(const std::string& name, bool value) override;
    void writeNumber(const std::string& name, int32_t value) override;
    void writeText(const std::string& name, const std::string& value) override;
    bool closeKey() override;
    bool deleteKey(const std::string& path) override;
    std::string lastFailure() const override { return lastFailure_; }

private:
    /// What tells one version of the file from another without reading it.
    struct FileIdentity {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modified = 0; ///< nanoseconds
        int64_t changed = 0;  ///< nanoseconds, of the inode
        bool operator==(const FileIdentity& other) const;
    };

    bool load();
    bool store();
    void forget();
    std::optional<FileIdentity> identityOnDisk() const;
    const RegistryValue* openValue(const std::string& name) const;
    void setOpenValue(RegistryValue value);

    std::string path_;
    RegistryDocument document_;
    std::string openPath_; ///< full section path of the open key; empty when none is open
    bool dirty_ = false;
    /// The file that document_ holds; none when document_ may differ from the file.
    std::optional<FileIdentity> known_;
    int parses_ = 0;
    std::string lastFailure_;
};

} // namespace kapturix::settings

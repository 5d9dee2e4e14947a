// The settings-store service: per-user keys holding named 32-bit integer and string values.
#pragma once

#include "platform/Services.h"

#include <cstdint>
#include <string>

namespace kapturix::settings {

/// Why a read gave no value.
enum class ReadResult {
    Ok,
    Missing,   ///< no value of that name in the open key (or no key open)
    WrongType, ///< the value exists but is not of the type asked for
};

/// Keys below the current user's root, named by paths with "\" between the parts
/// ("SOFTWARE\Ostrowind\Kapturix_V4_Final\Setup"). Key paths and value names compare
/// without regard to ASCII case. One key is open at a time; writes reach the store no
/// later than closeKey(). Only the user-interface thread uses it.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    /// True when the key (or any key below it) exists.
    virtual bool keyExists(const std::string& path) = 0;
    /// Opens the key for reading and writing, creating it and its parents when `create`
    /// is set. False when the key does not exist (and may not be created) or the store
    /// cannot be had; reads then fail as Missing and writes do nothing.
    virtual bool openKey(const std::string& path, bool create) = 0;
    /// A 32-bit integer value read as a flag: any non-zero value is set.
    virtual ReadResult readFlag(const std::string& name, bool& value) = 0;
    virtual ReadResult readNumber(const std::string& name, int32_t& value) = 0;
    /// A string value.
    virtual ReadResult readText(const std::string& name, std::string& value) = 0;
    /// Writes a flag as the 32-bit integer 1 or 0.
    virtual void writeFlag(const std::string& name, bool value) = 0;
    virtual void writeNumber(const std::string& name, int32_t value) = 0;
    virtual void writeText(const std::string& name, const std::string& value) = 0;
    /// Closes the open key and makes its writes durable. False when they could not be
    /// stored; lastFailure() then says why.
    virtual bool closeKey() = 0;
    /// Deletes the key with everything below it. False when nothing could be deleted.
    virtual bool deleteKey(const std::string& path) = 0;
    /// Why the store could last not be read or written, naming the file and the system's
    /// reason ("/home/u/.config/kapturix/user.reg: Read-only file system"); empty when
    /// nothing has failed.
    virtual std::string lastFailure() const = 0;
};

/// The installed settings store.
inline SettingsStore& settingsStore() {
    return platform::service<SettingsStore>();
}

} // namespace kapturix::settings

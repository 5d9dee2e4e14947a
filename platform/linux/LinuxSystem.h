// The system service on Linux: password database, host name, uname, /proc/meminfo.
#pragma once

#include "platform/System.h"

#include <string_view>

namespace kapturix::platform {

/// Reads the names and the memory status from the running system each time it is asked.
class LinuxSystem : public System {
public:
    /// The login name of the effective user in the password database.
    std::string userName() override;
    /// The full host name; names longer than the 15 characters of other systems are kept.
    std::string computerName() override;
    /// uname's system name with the major and minor number of its release.
    std::string systemText() override;
    std::optional<MemoryStatus> memoryStatus() override;
    void sleep(int milliseconds) override;
};

/// "Name (major.minor)" from a system name and a release such as "6.1.0-13-amd64";
/// a part of the release that is not a number counts as 0. Empty for an empty name.
std::string formatSystemText(std::string_view sysname, std::string_view release);

/// MemTotal and MemAvailable of a /proc/meminfo text, in bytes (MemFree where the kernel
/// gives no MemAvailable). Nothing when MemTotal is missing.
std::optional<MemoryStatus> parseMemInfo(std::string_view text);

} // namespace kapturix::platform

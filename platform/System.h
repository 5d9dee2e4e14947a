// The system service: user, computer and system names, memory status, waits.
#pragma once

#include "platform/Services.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kapturix::platform {

/// Physical memory in bytes.
struct MemoryStatus {
    uint64_t total = 0;
    uint64_t available = 0;
};

/// What the program asks of the operating system. Display-free.
class System {
public:
    virtual ~System() = default;

    /// The current user's login name; empty when it cannot be had.
    virtual std::string userName() = 0;
    /// The computer's host name; empty when it cannot be had.
    virtual std::string computerName() = 0;
    /// The system's name and version as "Name (major.minor)", e.g. "Linux (6.1)";
    /// empty when it cannot be had.
    virtual std::string systemText() = 0;
    /// Total and available physical memory; nothing when it cannot be read.
    virtual std::optional<MemoryStatus> memoryStatus() = 0;
    /// Blocks the calling thread for `milliseconds`.
    virtual void sleep(int milliseconds) = 0;
};

/// The installed system service.
inline System& systemService() {
    return service<System>();
}

} // namespace kapturix::platform

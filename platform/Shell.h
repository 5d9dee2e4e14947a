// The shell service: opening files and links with the programs the desktop associates.
#pragma once

#include "platform/Services.h"

#include <string>

namespace kapturix::platform {

/// Opens documents as the desktop's file manager would. Runs on the user-interface thread.
class Shell {
public:
    virtual ~Shell() = default;

    /// Opens `target` (a file name or a link such as "mailto:…" or "https://…") with the
    /// program associated with it. The target is handed over as one argument, never through
    /// a command interpreter. False when no program could be found or started.
    virtual bool open(const std::string& target) = 0;
};

/// The installed shell service.
inline Shell& shell() {
    return service<Shell>();
}

} // namespace kapturix::platform

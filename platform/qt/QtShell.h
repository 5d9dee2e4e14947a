// The shell service on a Linux desktop: xdg-open.
#pragma once

#include "platform/Shell.h"

namespace kapturix::platform {

/// Opens targets with `xdg-open`, whose exit status tells whether a program was found. A
/// program that xdg-open runs in the foreground and that is still running after a short
/// wait counts as started; it goes on after the call returns.
class QtShell : public Shell {
public:
    bool open(const std::string& target) override;
};

} // namespace kapturix::platform

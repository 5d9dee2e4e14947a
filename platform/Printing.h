// The printing service: the installed printers and their set-up dialog.
#pragma once

#include "platform/Services.h"

#include <string>
#include <vector>

namespace kapturix::platform {

/// The print system as the program sees it. Runs on the user-interface thread.
class Printing {
public:
    virtual ~Printing() = default;

    /// Names of the installed printers, in the print system's own order; empty when there is
    /// none or the print system cannot be reached.
    virtual std::vector<std::string> printerNames() = 0;
    /// Shows the platform's printer set-up dialog for `printer` (the default printer when the
    /// name is empty or unknown); the choices made there (paper, quality) apply to the
    /// following jobs on that printer.
    virtual void showPrinterSetup(const std::string& printer) = 0;
};

/// The installed printing service.
inline Printing& printing() {
    return service<Printing>();
}

} // namespace kapturix::platform

// The printing service: the installed printers, their set-up dialog and one-page print jobs.
#pragma once

#include "platform/Screen.h"
#include "platform/Services.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kapturix {
class Picture;
}

namespace kapturix::platform {

/// A failure of the print system: no printer, a printer that is gone, disabled or refuses
/// jobs, a job that cannot start or is not accepted. The message is plain English and names
/// the printer.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PageOrientation { Portrait, Landscape };

/// A size in device pixels.
struct DeviceSize {
    int width = 0;
    int height = 0;
};

/// One open print job of one page on the printer selected when it began. Coordinates are
/// printer pixels from the top-left corner of the printable area.
class PrintJob {
public:
    /// A job destroyed while still open is abandoned: nothing of it is printed.
    virtual ~PrintJob() = default;

    /// `PrintBitmap`: the whole picture stretched into (x, y, width, height) with smooth
    /// scaling; 24-bit colour, or 8 bits with its colour table for a palette picture. The
    /// picture is only read.
    virtual void printBitmap(int x, int y, int width, int height, const Picture& picture) = 0;
    /// Writes `text` (UTF-8) with its top-left corner at (x, y) in the printing font.
    virtual void drawText(int x, int y, const std::string& text) = 0;
    /// The height of `text` in the printing font, in printer pixels.
    virtual int textHeight(const std::string& text) = 0;
    /// True until end().
    virtual bool isOpen() const = 0;
    /// Ends the job and hands it to the print system. Throws PrintError when the printer
    /// cannot print it or the print system does not take it.
    virtual void end() = 0;
};

/// The print system as the program sees it. Runs on the user-interface thread. The printer
/// selected last and its orientation stay set for the following jobs and set-up dialogs.
class Printing {
public:
    virtual ~Printing() = default;

    /// Names of the installed printers, in the print system's own order; empty when there is
    /// none or the print system cannot be reached.
    virtual std::vector<std::string> printerNames() = 0;
    /// printerNames() without waiting for the print system: `answer` gets the names later,
    /// on the user-interface thread, unless the service has gone by then. A service that can
    /// ask only on that thread answers before it returns.
    virtual void askPrinterNames(std::function<void(std::vector<std::string>)> answer) {
        answer(printerNames());
    }
    /// The system's default printer; empty when there is none.
    virtual std::string defaultPrinterName() = 0;
    /// Shows the platform's printer set-up dialog for `printer` (the default printer when the
    /// name is empty or unknown); the choices made there (paper, quality) apply to the
    /// following jobs on that printer, except the printer and the orientation, which
    /// selectPrinter() and setOrientation() set. Throws PrintError when no printer is
    /// installed.
    virtual void showPrinterSetup(const std::string& printer) = 0;

    /// Selects `printer` for the following jobs, the default printer when the name is empty.
    /// Throws PrintError when no printer is installed, there is no default, or the printer is
    /// not installed (any more).
    virtual void selectPrinter(const std::string& printer) = 0;
    /// The name of the selected printer, as printerNames() gives it.
    virtual std::string selectedPrinter() = 0;
    virtual void setOrientation(PageOrientation orientation) = 0;
    /// The selected printer's resolution.
    virtual Resolution resolution() = 0;
    /// The printable area of the selected printer's page in its orientation, in printer pixels.
    virtual DeviceSize printableArea() = 0;
    /// The font of the jobs' text: a family and a size in points (at the printer's resolution).
    virtual void setFont(const std::string& family, int points) = 0;
    /// The height of one line of text in that font on the selected printer, in printer
    /// pixels: what a job's textHeight() gives for a line.
    virtual int lineHeight() = 0;
    /// Starts a one-page job titled `title` on the selected printer. Throws PrintError when the
    /// printer is gone, disabled or refuses jobs.
    virtual std::unique_ptr<PrintJob> beginJob(const std::string& title) = 0;
};

/// The installed printing service.
inline Printing& printing() {
    return service<Printing>();
}

} // namespace kapturix::platform
